#include "fuzz_input.h"

#include <errno.h>
#include <string.h>

#include <linux/if.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>

#include "keywords.h"

namespace {

constexpr int errno_choices[] = {EINVAL, EPERM,   ENODEV, EOPNOTSUPP,
                                 EBUSY,  ENOBUFS, EFAULT, EPROTONOSUPPORT};

// What a query may be answered with: every kind that the report knows, some it does not,
// and 0 for an answer that leaves the buffer untouched. The seeds of the corpus pick these
// by their place; kinds that rows of the tables add and that are missing here follow them.
constexpr uint32_t listed_answer_kinds[] = {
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

// Calls `add` with each kind of the tables' rows that the list above lacks.
template <class Add>
constexpr void each_unlisted_kind(Add add) {
    auto listed = [](uint32_t kind) {
        for (uint32_t known : listed_answer_kinds) {
            if (known == kind) {
                return true;
            }
        }
        return false;
    };
    for (const InterfaceKind* row = interface_kinds; row->word != nullptr; ++row) {
        if (!listed(row->value)) {
            add(row->value);
        }
    }
    for (const ProtocolKind* row = protocol_kinds; row->word != nullptr; ++row) {
        if (!listed(row->value)) {
            add(row->value);
        }
    }
}

consteval size_t answer_kind_count() {
    size_t count = std::size(listed_answer_kinds);
    each_unlisted_kind([&count](uint32_t) { ++count; });
    return count;
}

constexpr std::array<uint32_t, answer_kind_count()> answer_kinds = [] {
    std::array<uint32_t, answer_kind_count()> kinds{};
    size_t count = 0;
    for (uint32_t kind : listed_answer_kinds) {
        kinds[count++] = kind;
    }
    each_unlisted_kind([&](uint32_t kind) { kinds[count++] = kind; });
    return kinds;
}();

// The words that the parsers compare with, beside those of the keyword tables.
constexpr const char* parser_words[] = {
    "clock", "rate", "lmi", "dce", "ether", "private", "slotmap", "name",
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

// Interface names: ordinary, empty, odd characters, around the 15-character limit, and
// what a JSON string must escape or keep: quotes, backslashes, control characters, UTF-8
// of every length, and bytes that are no UTF-8 (a lone lead or continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF), with the sequences on each
// side of every bound of UTF-8.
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
    "a\"b",
    "back\\slash",
    "\"",
    "\\",
    "tab\there",
    "new\nline",
    "\x1f\x7f",
    "\x02",
    "/",
    "caf\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "\xc2\x80",
    "\xff",
    "\xc3",
    "\x80x",
    "\xc0\xaf",
    "\xe0\x80\xaf",
    "\xf0\x80\x80\xaf",
    "\xc1\xbf",
    "\xdf\xbf",
    "\xe0\x9f\xbf",
    "\xe0\xa0\x80",
    "\xed\x9f\xbf",
    "\xed\xbf\xbf",
    "\xee\x80\x80",
    "\xef\xbf\xbf",
    "\xf0\x8f\xbf\xbf",
    "\xf0\x90\x80\x80",
    "\xf4\x8f\xbf\xbf",
    "\xf5\x80\x80\x80",
    "\xed\xa0\x80",
    "\xf4\x90\x80\x80",
    "\xe2\x82",
    "[]{},:",
};

// The options, and near misses of them that are interface names.
constexpr const char* option_words[] = {
    "-h",    "--help", "-V",      "--version", "-j",      "--json", "-p",      "--pretty", "-a",
    "--all", "-s",     "--state", "-w",        "--watch", "-c",     "--check", "--",
};
constexpr const char* option_misses[] = {
    "-J",    "--jsonx", "-jp",  "---",       "-",       "--JSON", "-json", "--j",
    "-pj",   "-aj",     "--al", "--prett",   "--all=1", " -j",    "-j ",   "-H",
    "-help", "--Help",  "-v",   "--versio",  "-\xff",   "--\x01", "-- ",   "—",
    "-C",    "--chek",  "-cj",  "--check=1", "-S",      "--stat", "-sj",
};

template <class Row>
void add_table(std::vector<std::string>& words, const Row* table) {
    for (; table->word != nullptr; ++table) {
        words.emplace_back(table->word);
    }
}

template <class Record, size_t count>
void add_values(std::vector<std::string>& words, const NamedValue<Record> (&values)[count]) {
    for (const NamedValue<Record>& value : values) {
        words.emplace_back(value.word);
    }
}

const std::vector<std::string>& command_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        add_table(all, interface_kinds);
        add_table(all, clock_kinds);
        add_table(all, lmi_kinds);
        add_table(all, parity_kinds);
        add_table(all, encoding_kinds);
        add_table(all, protocol_kinds);
        add_table(all, pvc_operations);
        add_table(all, loopback_words);
        add_values(all, lmi_values);
        add_values(all, keepalive_values);
        for (const char* word : parser_words) {
            all.emplace_back(word);
        }
        return all;
    }();
    return words;
}

// The refusal bytes of a link (fuzz_input.h): nothing, each query refused with each of
// EINVAL, EPERM, ENODEV and EOPNOTSUPP, and the four malformed messages.
constexpr char link_refusals[] = "@@@AEIMBFJNCGKO";

bool is_option_word(const std::string& word) {
    for (const char* option : option_words) {
        if (word == option) {
            return true;
        }
    }
    return false;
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

// The answer byte of a link for answer_kinds[index]: never 0, which an argument cannot hold.
char answer_byte(size_t index) {
    return static_cast<char>(index + answer_kinds.size());
}

std::string random_link(Random& rng, const std::vector<std::string>& args) {
    constexpr size_t kinds = answer_kinds.size();
    std::string link;
    link += link_refusals[pick(rng, sizeof link_refusals - 1)];
    link += answer_byte(pick(rng, kinds));
    link += answer_byte(pick(rng, kinds));
    // Now and then the name of an argument, so that a report of one interface meets the
    // answers of its link.
    if (!args.empty() && rng() % 4 == 0) {
        link += args[pick(rng, args.size())];
    } else {
        link += pick_from(rng, name_words);
    }
    return link;
}

// Changes the link list: a link added, dropped, copied, renamed or answered otherwise,
// the dump's shape, or the list made or dropped.
// An announcement of the watch's stream: mostly a link's, now and then one of the others,
// now and then with a new name.
std::string random_event(Random& rng, const std::vector<std::string>& args) {
    std::string event(1, static_cast<char>(event_mark));
    // Modulo 5: A, F and K a link's, B and G a removal, C lost ones, D a signal, T a failure
    // with ENODEV.
    constexpr char kinds[] = {'A', 'A', 'A', 'F', 'K', 'B', 'G', 'C', 'C', 'D', 'T'};
    event += pick_from(rng, kinds);
    event += static_cast<char>('@' + rng() % 8);
    event += static_cast<char>('@' + rng() % 64);
    if (rng() % 6 == 0) {
        event += rng() % 2 == 0 && !args.empty() ? args[pick(rng, args.size())]
                                                 : pick_from(rng, name_words);
    }
    return event;
}

void mutate_links(Random& rng, FuzzInput& input) {
    auto& links = input.links;
    if (!input.has_links) {
        input.has_links = true;
        input.dump_shape.clear();
        links.clear();
        for (size_t n = 1 + pick(rng, 3); n > 0; --n) {
            links.push_back(random_link(rng, input.args));
        }
        return;
    }
    auto any_link = [&] { return pick(rng, links.size()); };
    switch (rng() % 9) {
    case 0:
        links.insert(links.begin() + static_cast<long>(pick(rng, links.size() + 1)),
                     random_link(rng, input.args));
        break;
    case 1:
        // An announcement, mostly after the links.
        links.insert(links.begin() + static_cast<long>(rng() % 4 == 0 ? pick(rng, links.size() + 1)
                                                                      : links.size()),
                     random_event(rng, input.args));
        break;
    case 2:
        if (!links.empty()) {
            links.erase(links.begin() + static_cast<long>(any_link()));
        }
        break;
    case 3:
        if (!links.empty()) {
            std::string copy = links[any_link()];
            links.insert(links.begin() + static_cast<long>(pick(rng, links.size() + 1)), copy);
        } else {
            links.push_back(random_event(rng, input.args));
        }
        break;
    case 4:
        if (!links.empty()) {
            std::string& link = links[any_link()];
            link.resize(std::max<size_t>(link.size(), 3), '@');
            const size_t at = pick(rng, 3);
            link[at] = at == 0 ? link_refusals[pick(rng, sizeof link_refusals - 1)]
                               : answer_byte(pick(rng, answer_kinds.size()));
        }
        break;
    case 5:
        if (!links.empty()) {
            std::string& link = links[any_link()];
            link.resize(std::max<size_t>(link.size(), 3), '@');
            std::string name = link.substr(3);
            name = rng() % 2 == 0 ? near_miss(rng, name) : pick_from(rng, name_words);
            link = link.substr(0, 3) + name;
        }
        break;
    case 6: {
        // Links to a piece: one, a few, or all in one; then the variant.
        constexpr char shapes[] = {'@', '\x01', '\x02', '\x03', '\x07'};
        input.dump_shape.resize(2, '@');
        if (rng() % 2 == 0) {
            input.dump_shape[0] = pick_from(rng, shapes);
        } else {
            input.dump_shape[1] = static_cast<char>('@' + rng() % 8);
        }
        break;
    }
    case 7:
        if (!links.empty() && !input.args.empty()) {
            std::string& link = links[any_link()];
            link.resize(std::max<size_t>(link.size(), 3), '@');
            link = link.substr(0, 3) + input.args[pick(rng, input.args.size())];
        }
        break;
    default:
        input.has_links = false;
        input.dump_shape.clear();
        links.clear();
        break;
    }
}

std::string option_or_miss(Random& rng) {
    switch (rng() % 4) {
    case 0:
        return pick_from(rng, option_misses);
    case 1:
        return near_miss(rng, pick_from(rng, option_words));
    default:
        return pick_from(rng, option_words);
    }
}

// A line of --all has no name: it changes in its link list mostly, else in its options or
// the header.
void mutate_all_line(Random& rng, FuzzInput& input) {
    auto& args = input.args;
    const unsigned operations = 1 + static_cast<unsigned>(rng() % 3);
    for (unsigned n = 0; n < operations; ++n) {
        switch (rng() % 7) {
        case 0:
            args.insert(args.begin() + static_cast<long>(pick(rng, args.size() + 1)),
                        option_or_miss(rng));
            break;
        case 1:
            if (!args.empty()) {
                args.erase(args.begin() + static_cast<long>(pick(rng, args.size())));
            }
            break;
        case 2:
            input.header[pick(rng, 4)] = static_cast<uint8_t>(rng());
            break;
        default:
            mutate_links(rng, input);
            break;
        }
    }
}

} // namespace

size_t program_arguments_end(const uint8_t* data, size_t size) {
    size_t end = size;
    bool found = false;
    for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
        if (!found && length > 0 && text[0] == link_list_mark) {
            end = static_cast<size_t>(text - data);
            found = true;
        }
    });
    return end;
}

FuzzInput decode_input(const uint8_t* data, size_t size) {
    FuzzInput input;
    for (size_t i = 0; i < header_size && i < size; ++i) {
        input.header[i] = data[i];
    }
    for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
        std::string arg(reinterpret_cast<const char*>(text), length);
        if (input.has_links) {
            input.links.push_back(std::move(arg));
        } else if (length > 0 && text[0] == link_list_mark) {
            input.has_links = true;
            input.dump_shape = arg.substr(1);
        } else {
            input.args.push_back(std::move(arg));
        }
    });
    return input;
}

std::vector<uint8_t> encode_input(const FuzzInput& input) {
    std::vector<uint8_t> bytes(input.header, input.header + header_size);
    auto add = [&](const std::string& arg) {
        bytes.insert(bytes.end(), arg.begin(), arg.end());
        bytes.push_back(0);
    };
    for (const std::string& arg : input.args) {
        add(arg);
    }
    if (input.has_links) {
        add(static_cast<char>(link_list_mark) + input.dump_shape);
        for (const std::string& link : input.links) {
            add(link);
        }
    }
    return bytes;
}

namespace {

// The state of the link at `index` of the list, or of the one interface: from the seed's
// record bytes, so that the flags are mostly small numbers (IFF_UP is the lowest bit) and the
// operational state mostly one the program has a word for.
StateScript drawn_state(uint8_t seed, int index) {
    uint8_t bytes[8];
    fill_record(static_cast<uint8_t>(seed == 0 ? 0 : seed + 37 * index), bytes, sizeof bytes);
    StateScript state;
    memcpy(&state.flags, bytes, sizeof state.flags);
    state.operstate = bytes[4];
    state.carrier = (bytes[5] & 1) != 0;
    return state;
}

} // namespace

KernelScript kernel_script(const FuzzInput& input) {
    KernelScript script;
    const uint8_t* h = input.header;
    script.refusal = static_cast<Refusal>(h[0] & 3);
    script.error = errno_choices[(h[0] >> 2) & 7];
    script.returns_one = (h[0] & 0x20) != 0;
    constexpr size_t kinds = answer_kinds.size();
    script.answer_kind[0] = answer_kinds[h[1] % kinds];
    script.answer_kind[1] = answer_kinds[h[2] % kinds];
    script.fill_seed = h[3];
    script.state = drawn_state(h[3], KernelScript::max_links);

    auto byte = [](const std::string& text, size_t i) {
        return i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{0};
    };
    script.links_per_piece = byte(input.dump_shape, 0) % 16;
    script.dump = static_cast<DumpVariant>(byte(input.dump_shape, 1) % 8);
    for (const std::string& text : input.links) {
        if (!text.empty() && static_cast<uint8_t>(text[0]) == event_mark) {
            continue; // an announcement, below
        }
        if (script.link_count == KernelScript::max_links) {
            break;
        }
        LinkScript& link = script.links[script.link_count++];
        const uint8_t refusal = byte(text, 0);
        link.error = errno_choices[(refusal >> 2) & 7];
        if ((refusal & 3) == 3) {
            link.oddity = static_cast<LinkOddity>(1 + ((refusal >> 2) & 7) % 4);
        } else {
            link.refusal = refusal & 3;
        }
        link.answer_kind[0] = answer_kinds[byte(text, 1) % kinds];
        link.answer_kind[1] = answer_kinds[byte(text, 2) % kinds];
        const size_t length = text.size() > 3 ? text.size() - 3 : 0;
        link.name_length = static_cast<uint8_t>(std::min(length, sizeof link.name - 1));
        memcpy(link.name, text.data() + 3, link.name_length);
        link.state = drawn_state(h[3], script.link_count - 1);
    }
    for (const std::string& text : input.links) {
        if (text.empty() || static_cast<uint8_t>(text[0]) != event_mark ||
            script.event_count == KernelScript::max_events) {
            continue;
        }
        EventScript& event = script.events[script.event_count++];
        event.kind = static_cast<EventKind>(byte(text, 1) % 5);
        event.error = errno_choices[(byte(text, 1) >> 3) & 7];
        event.link = script.link_count == 0 ? 0 : byte(text, 2) % script.link_count;
        event.state = drawn_state(static_cast<uint8_t>(h[3] + byte(text, 3)), event.link);
        const size_t length = text.size() > 4 ? text.size() - 4 : 0;
        event.name_length = static_cast<uint8_t>(std::min(length, sizeof event.name - 1));
        memcpy(event.name, text.data() + 4, event.name_length);
        if (script.link_count == 0 && event.kind <= EventKind::removed) {
            event.kind = EventKind::signal; // no link to announce
        }
        if (event.kind == EventKind::failure && event.error == ENOBUFS) {
            event.kind = EventKind::lost; // what a receive that fails so tells the watch
        }
    }
    return script;
}

const LinkScript* link_named(const KernelScript& script, const char* name, size_t length) {
    for (int i = 0; i < script.link_count; ++i) {
        const LinkScript& link = script.links[i];
        if (link.name_length == length && memcmp(link.name, name, length) == 0) {
            return &link;
        }
    }
    return nullptr;
}

LinkScript event_link(const KernelScript& script, const EventScript& event) {
    LinkScript link = script.links[event.link];
    const bool renamed = event.name_length > 0;
    if (renamed) {
        link.name_length = event.name_length;
        memcpy(link.name, event.name, sizeof link.name);
    }
    if (renamed || link.oddity == LinkOddity::not_a_link) {
        link.oddity = LinkOddity::none;
    }
    if (event.kind == EventKind::removed) {
        link.oddity = LinkOddity::not_a_link; // an RTM_DELLINK
    }
    link.state = event.state;
    return link;
}

namespace {

int links_in_a_piece(const KernelScript& script) {
    return script.links_per_piece == 0 ? script.link_count : script.links_per_piece;
}

int link_piece_count(const KernelScript& script) {
    const int per_piece = links_in_a_piece(script);
    return script.link_count == 0 ? 0 : (script.link_count + per_piece - 1) / per_piece;
}

} // namespace

int dump_piece_count(const KernelScript& script) {
    const bool apart = script.dump == DumpVariant::done_apart || script.link_count == 0;
    return link_piece_count(script) + (apart ? 1 : 0);
}

void dump_piece_links(const KernelScript& script, int piece, int& begin, int& end) {
    const int per_piece = links_in_a_piece(script);
    begin = std::min(piece * per_piece, script.link_count);
    end = std::min(begin + per_piece, script.link_count);
}

bool dump_piece_ends(const KernelScript& script, int piece) {
    return piece == dump_piece_count(script) - 1;
}

CommandLine read_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "-a" || arg == "--all") {
            line.all = true;
        } else if (arg == "-c" || arg == "--check") {
            line.check = true;
        } else if (arg == "-j" || arg == "--json") {
            line.json = true;
        } else if (arg == "-p" || arg == "--pretty") {
            line.pretty = true;
        } else if (arg == "-s" || arg == "--state") {
            line.state = true;
        } else if (arg == "-w" || arg == "--watch") {
            line.watch = true;
        } else if (arg == "-h" || arg == "--help") {
            line.ends = CommandLine::Ends::help;
            break;
        } else if (arg == "-V" || arg == "--version") {
            line.ends = CommandLine::Ends::version;
            break;
        } else {
            break;
        }
    }
    line.first = i;
    return line;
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
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
            word %= 8;
            break;
        case 3:
        case 4:
        case 5:
            // Small in each half: the records hold 16-bit fields in pairs, such as the
            // encoding and parity, or the LMI and the DCE flag.
            word = (word % 8) | ((word >> 16) % 8) << 16;
            break;
        default:
            break;
        }
        for (size_t j = 0; j < 4 && i + j < size; ++j) {
            out[i + j] = static_cast<uint8_t>(word >> (8 * j));
        }
    }
}

void mutate_arguments(FuzzInput& input, uint32_t seed) {
    Random rng(seed == 0 ? 1 : seed);
    auto& args = input.args;
    // The options before the name; `--` counts among them.
    auto name_index = [&] {
        size_t i = 0;
        while (i < args.size() && is_option_word(args[i])) {
            if (args[i++] == "--") {
                break;
            }
        }
        return i;
    };
    auto given = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    // A line of --all or of a watch names no interface.
    const bool all_line = name_index() >= args.size() &&
                          (given("-a") || given("--all") || given("-w") || given("--watch"));
    if (all_line && rng() % 16 != 0) {
        mutate_all_line(rng, input);
        return;
    }
    if (name_index() >= args.size()) {
        args.emplace_back(pick_from(rng, name_words));
    }
    // Positions after the interface name; the name and the options are changed on their
    // own, less often.
    auto token_position = [&](bool past_end) {
        const size_t first = name_index() + 1;
        return first + pick(rng, args.size() - first + (past_end ? 1 : 0));
    };
    auto has_tokens = [&] { return args.size() > name_index() + 1; };
    const unsigned operations = 1 + static_cast<unsigned>(rng() % 3);
    for (unsigned n = 0; n < operations; ++n) {
        if (name_index() >= args.size()) {
            args.emplace_back(pick_from(rng, name_words));
        }
        switch (rng() % 14) {
        case 0:
        case 1:
            args.insert(args.begin() + static_cast<long>(token_position(true)),
                        language_token(rng));
            break;
        case 2:
        case 3:
            if (has_tokens()) {
                args[token_position(false)] = language_token(rng);
            } else {
                args.push_back(language_token(rng));
            }
            break;
        case 4:
            if (has_tokens()) {
                args.erase(args.begin() + static_cast<long>(token_position(false)));
            }
            break;
        case 5:
            if (has_tokens()) {
                std::string& token = args[token_position(false)];
                token = near_miss(rng, token);
            }
            break;
        case 6:
            if (args.size() > name_index() + 2) {
                std::swap(args[token_position(false)], args[token_position(false)]);
            }
            break;
        case 7:
            if (has_tokens()) {
                std::string copy = args[token_position(false)];
                args.insert(args.begin() + static_cast<long>(token_position(true)), copy);
            }
            break;
        case 8: {
            std::string& name = args[name_index()];
            name = rng() % 3 == 0 ? near_miss(rng, name) : pick_from(rng, name_words);
            break;
        }
        case 9:
            // An option, or a near miss of one, before the name.
            args.insert(args.begin() + static_cast<long>(pick(rng, name_index() + 1)),
                        option_or_miss(rng));
            break;
        case 10:
            if (name_index() > 0) {
                args.erase(args.begin() + static_cast<long>(pick(rng, name_index())));
            } else {
                // The name itself may be a word that is nearly an option.
                args[0] = pick_from(rng, option_misses);
            }
            break;
        case 11:
            mutate_links(rng, input);
            break;
        case 12: {
            // The line becomes one of --all: its options, -a among them, and no name.
            args.resize(name_index());
            if (std::find(args.begin(), args.end(), "-a") == args.end() &&
                std::find(args.begin(), args.end(), "--all") == args.end()) {
                args.insert(args.begin() + static_cast<long>(pick(rng, args.size() + 1)),
                            rng() % 2 == 0 ? "-a" : "--all");
            }
            if (!input.has_links || input.links.empty()) {
                input.has_links = false;
                mutate_links(rng, input);
            }
            return;
        }
        default:
            input.header[pick(rng, 4)] = static_cast<uint8_t>(rng());
            break;
        }
    }
}
