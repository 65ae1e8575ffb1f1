// One fuzz input of wanmode: how the fake kernel answers, and the command line.
//
// Layout of the bytes:
//   byte 0   the refusal: bits 0-1 pick what is refused (0 nothing, 1 the first request,
//            2 the second request, 3 the socket), bits 2-4 the errno (errno_choices), and
//            bit 5 makes a refused request return 1 and leave errno alone instead of -1
//   byte 1   the answer to the first query (answer_kinds, modulo its size)
//   byte 2   the answer to the second query
//   byte 3   the seed of the record bytes that an answer copies back; 0 copies zeros
//   byte 4-  the arguments after the program name, each ended by a NUL byte; a last one
//            without its NUL counts too. The first is the interface name.
// An input shorter than four bytes reads as zeros for the missing header bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Refusal : uint8_t { none, first_request, second_request, socket };

struct KernelScript {
    Refusal refusal = Refusal::none;
    int error = 0;                    // the errno of a refusal
    bool returns_one = false;         // a refused request returns 1 and leaves errno as it is
    uint32_t answer_kind[2] = {0, 0}; // 0: the query's buffer is left as it is
    uint8_t fill_seed = 0;
};

struct FuzzInput {
    uint8_t header[4] = {0, 0, 0, 0};
    std::vector<std::string> args; // after the program name: the interface name, then tokens
};

constexpr size_t header_size = 4;

// Calls f(text, length) for each argument of the input, in order; allocates nothing.
template <typename F>
void for_each_argument(const uint8_t* data, size_t size, F&& f) {
    size_t start = header_size;
    for (size_t i = header_size; i < size; ++i) {
        if (data[i] == 0) {
            f(data + start, i - start);
            start = i + 1;
        }
    }
    if (start < size) {
        f(data + start, size - start);
    }
}

FuzzInput decode_input(const uint8_t* data, size_t size);
std::vector<uint8_t> encode_input(const FuzzInput& input);
KernelScript kernel_script(const FuzzInput& input);

// Fills `size` bytes of an answered record from the seed: mostly small numbers, so that
// the report meets the codes it knows, now and then any 32-bit value.
void fill_record(uint8_t seed, uint8_t* out, size_t size);

// Changes an input at the level of whole arguments, drawing mostly from the command
// language's own words, numbers at and around its bounds, and near misses of both; now
// and then it changes the interface name or a header byte instead.
void mutate_arguments(FuzzInput& input, uint32_t seed);
