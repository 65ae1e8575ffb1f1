#include "fuzz_input.h"

#include <errno.h>

#include <linux/if.h>

#include <random>

#include "keywords.h"

namespace {

constexpr int errno_choices[] = {EINVAL, EPERM,   ENODEV, EOPNOTSUPP,
                                 EBUSY,  ENOBUFS, EFAULT, EPROTONOSUPPORT};

// What a query may be answered with: every kind that the report knows, some it does not,
// and 0 for an answer that leaves the buffer untouched.
constexpr uint32_t answer_kinds[] = {
    0,
    IF_IFACE_V35,
    IF_IFACE_V24,
    IF_IFACE_X21,
    IF_IFACE_T1,
    IF_IFACE_E1,
    IF_IFACE_SYNC_SERIAL,
    IF_IFACE_X21D,
    IF_PROTO_HDLC,
    IF_PROTO_HDLC_ETH,
    IF_PROTO_CISCO,
    IF_PROTO_FR,
    IF_PROTO_PPP,
    IF_PROTO_X25,
    IF_PROTO_FR_PVC,
    IF_PROTO_FR_ETH_PVC,
    IF_PROTO_RAW,
    IF_GET_IFACE,
    IF_GET_PROTO,
    0xffffffffu,
};

// The words that the parsers compare with, beside those of the keyword tables.
constexpr const char* parser_words[] = {
    "clock", "rate", "loopback", "lb",       "lmi",     "dce",   "t391",    "t392",
    "n391",  "n392", "n393",     "interval", "timeout", "ether", "private", "slotmap",
};

// Numbers at and around the bounds of every parameter, and texts that are nearly numbers.
constexpr const char* number_words[] = {
    "0",
    "1",
    "2",
    "7",
    "10",
    "15",
    "64000",
    "99",
    "100",
    "101",
    "999",
    "1000",
    "1001",
    "1022",
    "1023",
    "1024",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "4294967297",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999999999",
    "-1",
    "-0",
    "+1",
    "+0",
    "-4294967295",
    "-4294967296",
    "007",
    " 7",
    "\t7",
    "\n7",
    "7 ",
    "7\n",
    "7x",
    "0x10",
    "1.5",
    "1e3",
    "",
    "-",
    "+",
    " ",
    "--1",
    "+-1",
};

// Interface names: ordinary, empty, odd characters, and around the 15-character limit.
constexpr const char* name_words[] = {
    "hdlc0",
    "wan1",
    "",
    "-x",
    "a b",
    "%s%n%x",
    "fifteen-chars-1",
    "sixteen-chars-12",
    "a-name-of-twenty-char",
};

void add_table(std::vector<std::string>& words, const KeywordEntry* table) {
    for (; table->word != nullptr; ++table) {
        words.emplace_back(table->word);
    }
}

const std::vector<std::string>& command_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        for (const KeywordEntry* table : {interface_kinds, clock_kinds, lmi_kinds, parity_kinds,
                                          encoding_kinds, protocol_kinds, pvc_operations}) {
            add_table(all, table);
        }
        for (const char* word : parser_words) {
            all.emplace_back(word);
        }
        return all;
    }();
    return words;
}

using Random = std::minstd_rand;

size_t pick(Random& rng, size_t count) {
    return count == 0 ? 0 : static_cast<size_t>(rng() % count);
}

template <typename T, size_t N>
const T& pick_from(Random& rng, const T (&items)[N]) {
    return items[pick(rng, N)];
}

// A token from the language: a command word most of the time, else a number.
std::string language_token(Random& rng) {
    if (rng() % 4 != 0) {
        const auto& words = command_words();
        return words[pick(rng, words.size())];
    }
    return pick_from(rng, number_words);
}

// A near miss of `token`: one character changed in case, dropped, added or doubled,
// white space around it, or a number moved by one.
std::string near_miss(Random& rng, std::string token) {
    constexpr char extra_chars[] = {'x', '0', '9', '-', ' ', '\t', 'A', '\xff'};
    switch (rng() % 7) {
    case 0:
        if (!token.empty()) {
            char& c = token[pick(rng, token.size())];
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            } else {
                c = static_cast<char>(c ^ 1);
            }
        }
        break;
    case 1:
        if (!token.empty()) {
            token.erase(pick(rng, token.size()), 1);
        }
        break;
    case 2:
        token.insert(pick(rng, token.size() + 1), 1, pick_from(rng, extra_chars));
        break;
    case 3:
        token = (rng() % 2 == 0 ? " " : "") + token + (rng() % 2 == 0 ? " " : "");
        break;
    case 4:
        token += token;
        break;
    case 5: {
        // A number one above or below; a word gets a digit instead.
        uint64_t value = 0;
        bool digits = !token.empty();
        for (char c : token) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (digits && token.size() < 19) {
            value = rng() % 2 == 0 ? value + 1 : value - 1;
            token = std::to_string(value);
        } else {
            token += static_cast<char>('0' + rng() % 10);
        }
        break;
    }
    default:
        token = token.substr(0, pick(rng, token.size() + 1));
        break;
    }
    return token;
}

} // namespace

FuzzInput decode_input(const uint8_t* data, size_t size) {
    FuzzInput input;
    for (size_t i = 0; i < header_size && i < size; ++i) {
        input.header[i] = data[i];
    }
    for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
        input.args.emplace_back(reinterpret_cast<const char*>(text), length);
    });
    return input;
}

std::vector<uint8_t> encode_input(const FuzzInput& input) {
    std::vector<uint8_t> bytes(input.header, input.header + header_size);
    for (const std::string& arg : input.args) {
        bytes.insert(bytes.end(), arg.begin(), arg.end());
        bytes.push_back(0);
    }
    return bytes;
}

KernelScript kernel_script(const FuzzInput& input) {
    KernelScript script;
    const uint8_t* h = input.header;
    script.refusal = static_cast<Refusal>(h[0] & 3);
    script.error = errno_choices[(h[0] >> 2) & 7];
    script.returns_one = (h[0] & 0x20) != 0;
    constexpr size_t kinds = sizeof answer_kinds / sizeof answer_kinds[0];
    script.answer_kind[0] = answer_kinds[h[1] % kinds];
    script.answer_kind[1] = answer_kinds[h[2] % kinds];
    script.fill_seed = h[3];
    return script;
}

void fill_record(uint8_t seed, uint8_t* out, size_t size) {
    if (seed == 0) {
        for (size_t i = 0; i < size; ++i) {
            out[i] = 0;
        }
        return;
    }
    Random rng(seed);
    for (size_t i = 0; i < size; i += 4) {
        uint32_t word = static_cast<uint32_t>(rng());
        if (rng() % 4 != 0) {
            word %= 8;
        }
        for (size_t j = 0; j < 4 && i + j < size; ++j) {
            out[i + j] = static_cast<uint8_t>(word >> (8 * j));
        }
    }
}

void mutate_arguments(FuzzInput& input, uint32_t seed) {
    Random rng(seed == 0 ? 1 : seed);
    auto& args = input.args;
    if (args.empty()) {
        args.emplace_back(pick_from(rng, name_words));
    }
    // Positions after the interface name; the name is changed on its own, less often.
    auto token_position = [&](bool past_end) {
        return 1 + pick(rng, args.size() - 1 + (past_end ? 1 : 0));
    };
    const unsigned operations = 1 + static_cast<unsigned>(rng() % 3);
    for (unsigned n = 0; n < operations; ++n) {
        switch (rng() % 10) {
        case 0:
        case 1:
            args.insert(args.begin() + static_cast<long>(token_position(true)),
                        language_token(rng));
            break;
        case 2:
        case 3:
            if (args.size() > 1) {
                args[token_position(false)] = language_token(rng);
            } else {
                args.push_back(language_token(rng));
            }
            break;
        case 4:
            if (args.size() > 1) {
                args.erase(args.begin() + static_cast<long>(token_position(false)));
            }
            break;
        case 5:
            if (args.size() > 1) {
                std::string& token = args[token_position(false)];
                token = near_miss(rng, token);
            }
            break;
        case 6:
            if (args.size() > 2) {
                std::swap(args[token_position(false)], args[token_position(false)]);
            }
            break;
        case 7:
            if (args.size() > 1) {
                std::string copy = args[token_position(false)];
                args.insert(args.begin() + static_cast<long>(token_position(true)), copy);
            }
            break;
        case 8:
            args[0] = rng() % 3 == 0 ? near_miss(rng, args[0]) : pick_from(rng, name_words);
            break;
        default:
            input.header[pick(rng, 4)] = static_cast<uint8_t>(rng());
            break;
        }
    }
}
