// One fuzz input of wanmode: how the fake kernel answers, and the command line.
//
// Layout of the bytes:
//   byte 0   the refusal: bits 0-1 pick what is refused (0 nothing, 1 the first request,
//            2 the second request, 3 the AF_INET socket), bits 2-4 the errno
//            (errno_choices), and bit 5 makes a refused request return 1 and leave errno
//            alone instead of -1. The errno serves the link dump's failures too.
//   byte 1   the answer to the first query (answer_kinds, modulo its size)
//   byte 2   the answer to the second query
//   byte 3   the seed of the record bytes that an answer copies back; 0 copies zeros
//   byte 4-  the arguments after the program name, each ended by a NUL byte; a last one
//            without its NUL counts too. The options come first, then the interface name.
//            An argument that starts with the byte 0x01 is not the program's: it and all
//            that follow it are the link list.
// An input shorter than four bytes reads as zeros for the missing header bytes.
//
// The link list: the links that the netlink link dump of --all lists, in order, and the
// answers that the queries naming one of them get, in any mode; a query for a name that
// no link has gets the header's answers. Its first argument, the one that starts with
// 0x01, shapes the dump:
//   byte 1   links in one piece of the dump, modulo 16; 0 or missing: all in one piece
//   byte 2   the dump's variant (DumpVariant, modulo 8); missing: plain
// Each argument after it is one link:
//   byte 0   its refusal: bits 0-1 pick 0 nothing, 1 the interface query, 2 the protocol
//            query, 3 a malformed message (LinkOddity: bits 2-4); bits 2-4 the errno
//   byte 1   the answer to its interface query (answer_kinds)
//   byte 2   the answer to its protocol query
//   byte 3-  its name; missing bytes read as zeros
// An argument of the link list that starts with the byte 0x02 is no link but an
// announcement of the stream that a watch (-w) gets, in order; after the last one a signal
// ends the watch:
//   byte 1   its kind (EventKind, modulo 5); bits 3-5 the errno of a failure
//   byte 2   the link it announces, of the list's links (modulo their number)
//   byte 3   the variant of that link's state in it
//   byte 4-  a new name for the link (a rename), if any
// No byte of an argument can be 0, so every field is read modulo its range: '@' (0x40)
// is nothing refused, 'E' the interface query refused with EPERM, 'I' with ENODEV, 'M'
// with EOPNOTSUPP, 'F' the protocol query refused with EPERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Refusal : uint8_t { none, first_request, second_request, socket };

// How the netlink dump goes. Those that fail use the header's errno. The failures of a
// system call reach wanmode as the errno that the running system's walk returns for them.
enum class DumpVariant : uint8_t {
    plain,
    no_socket,        // the AF_NETLINK socket is refused: the errno
    send_fails,       // the dump request cannot be sent: the errno
    receive_fails,    // the first receive fails: the errno
    ends_in_error,    // an NLMSG_ERROR with the errno takes the place of NLMSG_DONE
    truncated,        // the last piece does not fit its buffer: EMSGSIZE after the others
    receives_nothing, // the first receive gets nothing: EPROTO
    done_apart,       // NLMSG_DONE in a piece of its own
};

// A link's state as its message tells it (link_message.h), drawn from the header's seed: in
// the dump of --all for each link, and in the answer to the request of -s for the one
// interface.
struct StateScript {
    uint32_t flags = 0; // ifi_flags: IFF_UP, IFF_DORMANT and the rest
    uint8_t operstate = 0;
    bool carrier = false;
};

// A link's message that carries no usable name; the link is not listed.
enum class LinkOddity : uint8_t {
    none,
    no_name,            // no IFLA_IFNAME attribute
    name_unterminated,  // the name's attribute lacks the NUL
    not_a_link,         // a message of type RTM_DELLINK
    attribute_too_long, // the name's attribute runs past the end of the message
};

struct LinkScript {
    uint8_t refusal = 0; // 0 nothing, 1 the interface query, 2 the protocol query
    LinkOddity oddity = LinkOddity::none;
    int error = 0;
    uint32_t answer_kind[2] = {0, 0};
    uint8_t name_length = 0;
    char name[32] = {}; // a longer name is cut here; the program skips it all the same
    StateScript state;
};

// What an announcement of the watch's stream is.
enum class EventKind : uint8_t {
    link,    // RTM_NEWLINK of the link, as it is now
    removed, // RTM_DELLINK
    lost,    // the socket's buffer ran over: recv() fails with ENOBUFS
    signal,  // a signal that ends the watch
    failure, // the wait fails
};

struct EventScript {
    EventKind kind = EventKind::signal;
    int error = 0;
    int link = 0; // its index in the list
    StateScript state;
    uint8_t name_length = 0; // of the new name; 0: the link's own
    char name[32] = {};
};

struct KernelScript {
    static constexpr int max_links = 48;
    static constexpr int max_events = 32;

    Refusal refusal = Refusal::none;
    int error = 0;                    // the errno of a refusal or a failing dump
    bool returns_one = false;         // a refused request returns 1 and leaves errno as it is
    uint32_t answer_kind[2] = {0, 0}; // 0: the query's buffer is left as it is
    uint8_t fill_seed = 0;
    // The state that the request of -s gets for a name that no link of the list has. That
    // request goes as the dump's variant says: refused socket, failed send or receive, an
    // error in place of the link, more than its buffer holds (truncated) or nothing.
    StateScript state;

    uint8_t links_per_piece = 0; // 0: all in one piece
    DumpVariant dump = DumpVariant::plain;
    int link_count = 0;
    LinkScript links[max_links];
    int event_count = 0;
    EventScript events[max_events];
};

struct FuzzInput {
    uint8_t header[4] = {0, 0, 0, 0};
    std::vector<std::string> args; // after the program name: options, interface name, tokens
    bool has_links = false;        // the link list is there, perhaps empty
    std::string dump_shape;        // the bytes after 0x01 in its first argument
    std::vector<std::string> links;
};

constexpr size_t header_size = 4;
constexpr uint8_t link_list_mark = 0x01;
constexpr uint8_t event_mark = 0x02;

// Calls f(text, length) for each argument of data[0, size), in order; allocates nothing.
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

// Where the program's arguments end: the offset of the link list's first argument, or
// `size` without one.
size_t program_arguments_end(const uint8_t* data, size_t size);

FuzzInput decode_input(const uint8_t* data, size_t size);
std::vector<uint8_t> encode_input(const FuzzInput& input);
KernelScript kernel_script(const FuzzInput& input);

// The link of the script with this name (the first one), or null.
const LinkScript* link_named(const KernelScript& script, const char* name, size_t length);

// The link that the message of an announcement describes: the list's link, under its new
// name if the announcement gives one, with the announcement's state.
LinkScript event_link(const KernelScript& script, const EventScript& event);

// The dump as pieces: how many, and which links and whether the end message each holds.
int dump_piece_count(const KernelScript& script);
void dump_piece_links(const KernelScript& script, int piece, int& begin, int& end);
bool dump_piece_ends(const KernelScript& script, int piece);

// What the options before the interface name ask for: only the exact option words are
// options, `--` ends them, and -h and -V end the run where they stand.
struct CommandLine {
    enum class Ends : uint8_t { run, help, version };
    Ends ends = Ends::run;
    bool all = false;
    bool check = false;
    bool json = false;
    bool pretty = false;
    bool state = false;
    bool watch = false;
    size_t first = 0; // the index of the interface name in args; args.size() when none
};
CommandLine read_command_line(const std::vector<std::string>& args);

// Fills `size` bytes of an answered record from the seed: mostly small numbers, in a whole
// 32-bit word or in each of its halves, so that the report meets the codes it knows; now
// and then any 32-bit value.
void fill_record(uint8_t seed, uint8_t* out, size_t size);

// Changes an input at the level of whole arguments, drawing mostly from the command
// language's own words, the options, numbers at and around its bounds, and near misses of
// all these; now and then it changes the interface name, a header byte or the link list
// instead, or makes the line one of --all. A line of --all changes mostly in its links.
void mutate_arguments(FuzzInput& input, uint32_t seed);
