#include "program_run.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include <vector>

#include "fuzz_input.h"
#include "kernel_recorder.h"
#include "wanmode.h"

namespace {

[[noreturn]] void die(const char* what) {
    fprintf(stderr, "wanmode_fuzz: %s: %s\n", what, strerror(errno));
    abort();
}

// One of the run's output streams, in memory.
class OutputStream {
  public:
    OutputStream() : file_(open_memstream(&data_, &size_)) {
        if (file_ == nullptr) {
            die("open_memstream");
        }
    }
    ~OutputStream() { free(data_); }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    FILE* file() const { return file_; }
    std::string text() {
        fclose(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

// The argument vector of a run lives in one arena, kept from run to run. The pointer array
// and every string begin on an 8-byte boundary and are followed by poisoned bytes, as a
// heap block is by its redzone: a read one byte past any of them is reported.
class ArgumentArena {
  public:
    // Makes room for the arguments of an input, and clears what the last run laid out.
    // Both take the program's arguments alone, without the link list (fuzz_input.h).
    void reserve(const uint8_t* data, size_t size) {
        ASAN_UNPOISON_MEMORY_REGION(memory_.data(), memory_.size());
        used_ = 0;
        size = program_arguments_end(data, size);
        size_t need = block_size(sizeof program_name);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t length) {
            need += block_size(length + 1);
            ++count;
        });
        need += block_size(sizeof(char*) * (count + 1));
        if (need > memory_.size()) {
            memory_.assign(need, 0);
        }
    }

    // Lays out the vector; gives argv and sets argc.
    char** build(const uint8_t* data, size_t size, int* argc) {
        size = program_arguments_end(data, size);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t) { ++count; });
        auto** argv = static_cast<char**>(take(sizeof(char*) * (count + 1)));
        argv[0] = copy(reinterpret_cast<const uint8_t*>(program_name), sizeof program_name - 1);
        size_t next = 1;
        for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
            argv[next++] = copy(text, length);
        });
        argv[count] = nullptr;
        *argc = static_cast<int>(count);
        return argv;
    }

  private:
    static constexpr char program_name[] = "wanmode";
    static constexpr size_t redzone = 16;

    static size_t block_size(size_t size) { return (size + 7) / 8 * 8 + redzone; }
    void* take(size_t size) {
        uint8_t* block = memory_.data() + used_;
        const size_t whole = block_size(size);
        ASAN_POISON_MEMORY_REGION(block + size, whole - size);
        used_ += whole;
        return block;
    }
    char* copy(const uint8_t* text, size_t length) {
        auto* block = static_cast<char*>(take(length + 1));
        memcpy(block, text, length);
        block[length] = '\0';
        return block;
    }

    std::vector<uint8_t> memory_;
    size_t used_ = 0;
};

ArgumentArena arena;

// The running system's kernel, whose calls the recorder answers. One for all runs: its
// link dump maps its buffers once, where the process exit would release them.
SystemKernel running_system;

} // namespace

RunOutcome run_input(const uint8_t* data, size_t size) {
    arena.reserve(data, size);
    int argc = 0;
    char** argv = arena.build(data, size, &argc);
    OutputStream out;
    OutputStream err;
    begin_run();
    RunOutcome outcome;
    outcome.status =
        wanmode_run(argc, argv, system_kernel(running_system), {out.file(), err.file()});
    end_run();
    outcome.out = out.text();
    outcome.err = err.text();
    return outcome;
}
