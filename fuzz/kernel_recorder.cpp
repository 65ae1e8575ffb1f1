/*
 * Plays the kernel for one run of the program: the wrapped system calls take their answers from a
 * KernelScript and note in a KernelLog what the program asked. All of them share the one static
 * log, so runs cannot overlap. A run goes reset_kernel_log(), begin_run(), the program, end_run();
 * the last must precede the next reset, which forgets the descriptors still to be closed. During a
 * run the descriptor decides who answers: netlink_fd leads to the link dump or the state of one
 * link, events_fd to the watch's announcements, signal_fd to its end. Outside a run calls go to
 * the real functions, except ioctl(), which is refused.
 */
#include "kernel_recorder.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/hdlc/ioctl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#include <algorithm>
#include <string>

#include "kernel_script.h"

// The real functions, reached through the linker's --wrap.
extern "C" int __real_socket(int domain, int type, int protocol);
extern "C" ssize_t __real_send(int fd, const void* buffer, size_t length, int flags);
extern "C" int __real_recvmmsg(int fd, mmsghdr* messages, unsigned int count, int flags,
                               timespec* timeout);
extern "C" ssize_t __real_recv(int fd, void* buffer, size_t length, int flags);
extern "C" int __real_bind(int fd, const sockaddr* address, socklen_t length);
extern "C" int __real_poll(pollfd* fds, nfds_t count, int timeout);
extern "C" int __real_signalfd(int fd, const sigset_t* mask, int flags);
extern "C" int __real_sigprocmask(int how, const sigset_t* set, sigset_t* old);

namespace {

// Answers one ioctl in three steps: record the request as it came, choose a reply from the script,
// then apply it and record what the program gets back.
int answer(KernelLog& log, int fd, unsigned long code, ifreq* request) {
    // Requests beyond the log's capacity are still counted and answered, but recorded in the
    // scratch entry, which is dropped on return. An unknown code takes a place in the count too,
    // which matters for refusals that go by the index.
    const int index = log.request_count++;
    RecordedRequest scratch;
    RecordedRequest& seen = index < KernelLog::max_requests ? log.requests[index] : scratch;
    seen.code = code;
    seen.fd = fd;
    if (code != SIOCWANDEV && code != SIOCDEVPRIVATE) {
        errno = ENOTTY; // not a request of this fake: the checks of the harness say so
        return -1;
    }
    // A reference into the caller's request, not a copy: type_after below reads whatever type the
    // reply left there.
    if_settings& settings = request->ifr_settings;
    seen.type = settings.type;
    seen.size = settings.size;
    void* record = settings.ifs_ifsu.raw_hdlc;
    seen.record_null = record == nullptr;
    seen.block_clean = block_is_clean(*request);
    memcpy(seen.name, request->ifr_name, IFNAMSIZ);
    const LinkScript* link =
        link_named(log.script, request->ifr_name, strnlen(request->ifr_name, IFNAMSIZ));

    // Every record, a query's buffer too, is read to its stated size, as the kernel's
    // copy would, so that a record smaller than its size shows up as an out-of-bounds
    // access; an answer writes the buffer to that size.
    auto* bytes = static_cast<uint8_t*>(record);
    // The cap is the size of answer_bytes, which fill_record() fills to this length. A stated size
    // of 100000 is thus read and answered for 4096 bytes.
    const size_t size = settings.size < 4096 ? settings.size : 4096;
    const bool query = code == SIOCWANDEV && is_link_query(settings.type);
    if (bytes != nullptr) {
        // The sum is not used; volatile keeps the compiler from dropping the reads, which are the
        // point of the loop.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < size; ++i) {
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        // Anything but a query carries its data in, so it is saved now. A query's buffer is saved
        // after the reply, when it holds what the program will see.
        if (!query) {
            memcpy(seen.record, bytes, size < sizeof seen.record ? size : sizeof seen.record);
        }
    }

    // The header's refusal goes by the request's place in the run, a link's by the query.
    const KernelScript& script = log.script;
    const bool refuse = (script.refusal == Refusal::first_request && index == 0) ||
                        (script.refusal == Refusal::second_request && index == 1);
    // The value plus one matches LinkScript::refusal: a query other than IF_GET_IFACE gives 1, so
    // a link whose refusal is 2 refuses it. With -1, for a request that is no query, neither the
    // link's refusal nor its answers apply.
    const int link_query = !query ? -1 : settings.type == IF_GET_IFACE ? 0 : 1;
    const bool link_refuses =
        link != nullptr && link_query >= 0 && link->refusal == static_cast<uint8_t>(link_query + 1);
    Reply reply;
    uint8_t answer_bytes[4096];
    // The order sets the precedence: the header's refusal beats the link's own, and returning 1 is
    // a form that the header's refusal alone can take.
    if (refuse && script.returns_one) {
        reply.kind = Reply::ret;
        reply.number = 1;
    } else if (refuse || link_refuses) {
        reply.kind = Reply::fail;
        reply.number = refuse ? script.error : link->error;
    } else if (link != nullptr && link_query >= 0) {
        // A listed link answers by the kind of query, wherever it comes in the run. For other
        // names the request's index picks the answer, and there are two of those, hence the bound
        // below.
        reply.kind_code = link->answer_kind[link_query];
    } else if (query && index < 2) {
        reply.kind_code = script.answer_kind[index];
    }
    // A kind code of 0 skips this, so no record bytes are supplied. For other codes the reply
    // points into answer_bytes, a local array, so it must be applied before this function returns.
    if (reply.kind == Reply::ok && reply.kind_code != 0) {
        reply.kind = Reply::answer;
        fill_record(script.fill_seed, answer_bytes, size);
        reply.bytes = answer_bytes;
        reply.length = size;
    }
    seen.refused = reply.kind == Reply::fail || reply.kind == Reply::ret;
    const int result = return_answer(apply_reply(reply, code, *request));
    // errno is read right after the reply is applied, before another call can change it.
    seen.error = seen.refused ? errno : 0;
    seen.type_after = settings.type;
    if (query && bytes != nullptr) {
        memcpy(seen.record, bytes, size < sizeof seen.record ? size : sizeof seen.record);
    }
    return result;
}

// The link dump: each piece is laid out in this buffer, then copied to the program's.
alignas(nlmsghdr) uint8_t piece_buffer[16384];

// Lays out one piece from the start of the shared piece_buffer, so a new writer overwrites the
// previous piece. take() does not check for room; the buffer has to hold the largest piece. A link
// with a 32-byte name takes 104 bytes, so 48 links take 4992, and an error message at the end adds
// 36.
struct PieceWriter {
    uint8_t* out = piece_buffer;
    size_t used = 0;

    // Space for `size` bytes at the next aligned place, zeroed.
    void* take(size_t size) {
        // Aligning before writing leaves `used` at the exact end of the data: take(5) at 0 gives
        // used = 5, and the next item starts at 8. The padding is zeroed as well, since the buffer
        // still holds bytes of earlier pieces.
        used = NLMSG_ALIGN(used);
        void* at = out + used;
        memset(at, 0, NLMSG_ALIGN(size));
        used += size;
        return at;
    }
};

// Copies `size` bytes but writes `stated_size` into the attribute's length, so that a caller can
// make an attribute that lies about its length. Equal values give a well-formed one.
void add_attribute(PieceWriter& piece, uint16_t type, const void* data, size_t size,
                   size_t stated_size) {
    auto* attribute = static_cast<rtattr*>(piece.take(RTA_LENGTH(size)));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(stated_size));
    memcpy(RTA_DATA(attribute), data, size);
    // Counts the padding as used, so that the message length taken from it covers whole aligned
    // attributes. One byte of data gives rta_len 5 but moves `used` by 8.
    piece.used = NLMSG_ALIGN(piece.used);
}

// Appends one link message. The name's oddity shapes just the name attribute or the message type;
// the other attributes are written in all cases, so a parser has to step over a bad name to reach
// them.
void add_link(PieceWriter& piece, const LinkScript& link, int index, uint32_t sequence) {
    const size_t start = NLMSG_ALIGN(piece.used);
    auto* header = static_cast<nlmsghdr*>(piece.take(NLMSG_HDRLEN));
    auto* info = static_cast<ifinfomsg*>(piece.take(sizeof(ifinfomsg)));
    header->nlmsg_type = link.oddity == LinkOddity::not_a_link ? RTM_DELLINK : RTM_NEWLINK;
    header->nlmsg_flags = NLM_F_MULTI;
    header->nlmsg_seq = sequence;
    info->ifi_family = AF_UNSPEC;
    info->ifi_type = ARPHRD_RAWHDLC;
    // Interface indexes start at 1, the list's at 0.
    info->ifi_index = index + 1;
    info->ifi_flags = link.state.flags;
    const uint32_t mtu = 1500;
    add_attribute(piece, IFLA_MTU, &mtu, sizeof mtu, sizeof mtu);
    // One byte more than the script's field, so that a name filling all 32 bytes still has a NUL
    // after it.
    char name[sizeof link.name + 1] = {};
    memcpy(name, link.name, link.name_length);
    const size_t with_nul = link.name_length + 1u;
    switch (link.oddity) {
    case LinkOddity::no_name:
        break;
    case LinkOddity::name_unterminated:
        add_attribute(piece, IFLA_IFNAME, name, link.name_length, link.name_length);
        break;
    case LinkOddity::attribute_too_long:
        // The extra 64 exceeds what follows the name. For "eth0" the attribute claims 73 bytes,
        // while 36 are left in the message: 12 of its own and 24 for the three attributes after
        // it.
        add_attribute(piece, IFLA_IFNAME, name, with_nul, with_nul + 64);
        break;
    default:
        // This also serves not_a_link, whose name is well formed: its message differs in type
        // alone.
        add_attribute(piece, IFLA_IFNAME, name, with_nul, with_nul);
        break;
    }
    const uint32_t queue = 1000;
    add_attribute(piece, IFLA_TXQLEN, &queue, sizeof queue, sizeof queue);
    add_attribute(piece, IFLA_OPERSTATE, &link.state.operstate, 1, 1);
    const uint8_t carrier = link.state.carrier ? 1 : 0;
    add_attribute(piece, IFLA_CARRIER, &carrier, 1, 1);
    // The length is known once all attributes are in, so it is filled in last. It counts from the
    // aligned start, not from the end of the message before.
    header->nlmsg_len = static_cast<uint32_t>(piece.used - start);
}

// Closes the dump with NLMSG_DONE, whose int payload stays zero from take(), or with NLMSG_ERROR.
void add_end(PieceWriter& piece, const KernelScript& script, uint32_t sequence) {
    const bool error = script.dump == DumpVariant::ends_in_error;
    const size_t size = NLMSG_LENGTH(error ? sizeof(nlmsgerr) : sizeof(int));
    auto* header = static_cast<nlmsghdr*>(piece.take(size));
    header->nlmsg_len = static_cast<uint32_t>(size);
    header->nlmsg_type = error ? NLMSG_ERROR : NLMSG_DONE;
    header->nlmsg_flags = NLM_F_MULTI;
    header->nlmsg_seq = sequence;
    if (error) {
        // Netlink carries an error as a negative errno.
        static_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -script.error;
    }
}

// Builds the piece in piece_buffer and returns its length. The bytes must be delivered before the
// next piece is built. A piece may hold links, the end message or both.
size_t build_piece(const KernelScript& script, int piece_index, uint32_t sequence) {
    PieceWriter piece;
    int begin = 0;
    int end = 0;
    dump_piece_links(script, piece_index, begin, end);
    for (int i = begin; i < end; ++i) {
        add_link(piece, script.links[i], i, sequence);
    }
    if (dump_piece_ends(script, piece_index)) {
        add_end(piece, script, sequence);
    }
    return piece.used;
}

// Copies a piece into a message's buffers, as much as fits; returns the bytes copied.
size_t deliver(const uint8_t* piece, size_t size, msghdr& message) {
    size_t copied = 0;
    for (size_t i = 0; i < message.msg_iovlen && copied < size; ++i) {
        const iovec& vector = message.msg_iov[i];
        // The piece is spread over the buffers in order. With buffers of 100 and 50 bytes, a piece
        // of 180 gives 100, then 50, and the missing 30 show as MSG_TRUNC below.
        const size_t part = vector.iov_len < size - copied ? vector.iov_len : size - copied;
        memcpy(vector.iov_base, piece + copied, part);
        copied += part;
    }
    // The zeroed address has port id 0, which in netlink stands for the kernel as sender. It is
    // written only when the caller left room for the whole structure.
    if (message.msg_name != nullptr && message.msg_namelen >= sizeof(sockaddr_nl)) {
        sockaddr_nl from;
        memset(&from, 0, sizeof from);
        from.nl_family = AF_NETLINK;
        memcpy(message.msg_name, &from, sizeof from);
        message.msg_namelen = sizeof from;
    }
    message.msg_controllen = 0;
    message.msg_flags = copied < size ? MSG_TRUNC : 0;
    return copied;
}

// Gives up to `count` pieces a call and keeps its place in pieces_given. Five pieces read two at a
// time come as 2, 2 and 1, and the third call marks the dump as over.
int receive_dump(KernelLog& log, mmsghdr* messages, unsigned int count) {
    const KernelScript& script = log.script;
    if (log.receive_calls++ == 0) {
        log.first_vlen = count;
    }
    // Asking again after the end is recorded as a mistake of the program, and fails with EAGAIN
    // rather than blocking the fuzzer.
    if (log.dump_over) {
        log.read_past_end = true;
        errno = EAGAIN;
        return -1;
    }
    if (script.dump == DumpVariant::receive_fails || script.dump == DumpVariant::receives_nothing) {
        log.dump_over = true;
        errno = script.error;
        return script.dump == DumpVariant::receive_fails ? -1 : 0;
    }
    uint32_t sequence = 0;
    // The answers echo the sequence number of the saved request. If less than a header was sent,
    // it stays 0.
    if (log.sent_length >= sizeof(nlmsghdr)) {
        memcpy(&sequence, log.sent + offsetof(nlmsghdr, nlmsg_seq), sizeof sequence);
    }
    const int pieces = dump_piece_count(script);
    unsigned int given = 0;
    while (given < count && log.pieces_given < pieces) {
        const int index = log.pieces_given++;
        const size_t size = build_piece(script, index, sequence);
        msghdr& message = messages[given].msg_hdr;
        size_t copied = deliver(piece_buffer, size, message);
        // The last piece is reported as half its length and flagged as truncated even when the
        // program's buffer had room, so the variant does not depend on the buffer's size.
        if (script.dump == DumpVariant::truncated && index == pieces - 1) {
            copied = size / 2;
            message.msg_flags |= MSG_TRUNC;
        }
        messages[given].msg_len = static_cast<unsigned int>(copied);
        ++given;
    }
    log.dump_over = log.pieces_given == pieces;
    return static_cast<int>(given);
}

// The name that the request for one link's state asks for, from the first bytes sent.
std::string requested_name(const KernelLog& log) {
    // sent_length is the full length of the request, which may exceed what log.sent kept; the
    // parsing must stay within the kept bytes.
    const size_t length = log.sent_length < sizeof log.sent ? log.sent_length : sizeof log.sent;
    if (length < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return {};
    }
    const auto* message = reinterpret_cast<const nlmsghdr*>(log.sent);
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    int rest = static_cast<int>(length - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, rest);
         attribute = RTA_NEXT(attribute, rest)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            const auto* text = static_cast<const char*>(RTA_DATA(attribute));
            // The payload bounds the search, so a name without a NUL is taken whole instead of
            // being read past its attribute.
            return std::string(text, strnlen(text, RTA_PAYLOAD(attribute)));
        }
    }
    return {};
}

// The answer to the request for one link's state, as the dump's variant says: the link of
// the list with the name asked for, else the script's own state under that name.
ssize_t answer_state(KernelLog& log, void* buffer, size_t length, int flags) {
    const KernelScript& script = log.script;
    if (log.state_receives++ != 0 || log.dump_over) {
        log.read_past_end = true; // one request, one answer: a real socket would block
        errno = EAGAIN;
        return -1;
    }
    // Set before the outcome is chosen, so that a failure or an empty receive also uses up the one
    // answer.
    log.dump_over = true;
    if (script.dump == DumpVariant::receive_fails) {
        errno = script.error;
        return -1;
    }
    if (script.dump == DumpVariant::receives_nothing) {
        return 0;
    }
    PieceWriter piece;
    if (script.dump == DumpVariant::ends_in_error) {
        const size_t size = NLMSG_LENGTH(sizeof(nlmsgerr));
        auto* header = static_cast<nlmsghdr*>(piece.take(size));
        header->nlmsg_len = static_cast<uint32_t>(size);
        header->nlmsg_type = NLMSG_ERROR;
        static_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -script.error;
    } else {
        const std::string name = requested_name(log);
        const LinkScript* listed = link_named(script, name.data(), name.size());
        LinkScript link;
        // Only the state is taken from the listed link. Its oddity is not, so this answer has a
        // well-formed name even if the link's message in a dump would not.
        link.state = listed != nullptr ? listed->state : script.state;
        // Cut to 31 bytes, which leaves a NUL at the end of the 32-byte field. An empty name, as
        // from a request without one, gives an empty name in the answer.
        link.name_length = static_cast<uint8_t>(std::min(name.size(), sizeof link.name - 1));
        memcpy(link.name, name.data(), link.name_length);
        add_link(piece, link, 0, 0);
    }
    // A truncated answer is more than the buffer holds, which MSG_TRUNC makes recv() tell.
    const size_t whole = script.dump == DumpVariant::truncated ? length + 1 : piece.used;
    memcpy(buffer, piece_buffer, std::min(piece.used, length));
    // With MSG_TRUNC the return value is the full length, even beyond the buffer: a truncated
    // answer to a 4096-byte buffer returns 4097. Without the flag it is at most 4096.
    return static_cast<ssize_t>((flags & MSG_TRUNC) != 0 ? whole : std::min(whole, length));
}

// The announcement that the watch's recv() gets: a link's message, as the script's event
// says, or the news of lost ones.
ssize_t answer_event(KernelLog& log, void* buffer, size_t length, int flags) {
    ++log.event_receives;
    const KernelScript& script = log.script;
    if (log.events_given >= script.event_count) {
        log.read_past_end = true; // no announcement is due: a real socket would block
        errno = EAGAIN;
        return -1;
    }
    // Taking the event moves the script on, also when it turns out to be a failure. poll() merely
    // looks at the events that are read here.
    const EventScript& event = script.events[log.events_given++];
    if (event.kind == EventKind::lost) {
        errno = ENOBUFS;
        return -1;
    }
    if (event.kind != EventKind::link && event.kind != EventKind::removed) {
        log.read_past_end = true; // poll() said the signal, or failed
        errno = EAGAIN;
        return -1;
    }
    PieceWriter piece;
    // The index comes from the list, not the name, so a renamed link keeps its ifi_index and can
    // be recognised as the same interface.
    add_link(piece, event_link(script, event), event.link, 0);
    memcpy(buffer, piece_buffer, std::min(piece.used, length));
    const size_t whole = piece.used;
    return static_cast<ssize_t>((flags & MSG_TRUNC) != 0 ? whole : std::min(whole, length));
}

} // namespace

// Works on a copy, so the script's link stays as it was and a rename does not carry over to later
// events. event.link has to be a valid index into the links.
LinkScript event_link(const KernelScript& script, const EventScript& event) {
    LinkScript link = script.links[event.link];
    const bool renamed = event.name_length > 0;
    if (renamed) {
        link.name_length = event.name_length;
        memcpy(link.name, event.name, sizeof link.name);
    }
    // A new name is a usable one, so it clears any oddity. Without a rename not_a_link is still
    // cleared, since here the event's kind decides the message type, while a missing or malformed
    // name stays.
    if (renamed || link.oddity == LinkOddity::not_a_link) {
        link.oddity = LinkOddity::none;
    }
    // Must follow the clearing above, or a removal would turn back into RTM_NEWLINK. It also
    // replaces an oddity of the name, so a removal carries a well-formed one.
    if (event.kind == EventKind::removed) {
        link.oddity = LinkOddity::not_a_link; // an RTM_DELLINK
    }
    link.state = event.state;
    return link;
}

// The wrapped functions have fixed C signatures with no room for a context, so they find their
// state here.
KernelLog& kernel_log() {
    static KernelLog log;
    return log;
}

// Starts from a fresh log, so no counter or descriptor of the last run remains, and then installs
// the script. The order matters: the assignment overwrites the script too.
void reset_kernel_log(const KernelScript& script) {
    KernelLog& log = kernel_log();
    log = KernelLog();
    log.script = script;
}

void begin_run() {
    kernel_log().in_run = true;
}

void end_run() {
    KernelLog& log = kernel_log();
    log.in_run = false;
    // The process exit would close what the run left open; here the next run must not
    // find it. A descriptor that the run closed itself is closed again in vain.
    for (int i = 0; i < log.socket_calls && i < KernelLog::max_sockets; ++i) {
        const int fd = log.sockets[i].fd;
        bool seen_before = false;
        // The system reuses numbers, so several recorded sockets can share one descriptor if the
        // program closed it in between. It is closed here once.
        for (int j = 0; j < i; ++j) {
            seen_before = seen_before || log.sockets[j].fd == fd;
        }
        if (fd >= 0 && !seen_before) {
            close(fd);
        }
    }
    // Kept apart from the recorded sockets, because __wrap_signalfd() makes it with the real
    // function.
    if (log.signal_fd >= 0) {
        close(log.signal_fd);
    }
}

extern "C" int __wrap_socket(int domain, int type, int protocol) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_socket(domain, type, protocol);
    }
    RecordedSocket scratch;
    const int index = log.socket_calls++;
    RecordedSocket& seen = index < KernelLog::max_sockets ? log.sockets[index] : scratch;
    seen.domain = domain;
    seen.type = type;
    seen.protocol = protocol;
    const bool netlink = domain == AF_NETLINK;
    // Netlink sockets fail by the dump's variant, all others by the header's refusal, so one can
    // be refused while the other works.
    if ((netlink && log.script.dump == DumpVariant::no_socket) ||
        (!netlink && log.script.refusal == Refusal::socket)) {
        seen.refused = true;
        errno = log.script.error;
        return -1;
    }
    if (netlink) {
        // A UNIX socket gives the program a real descriptor that it can close, without any netlink
        // traffic behind it. Non-blocking, so that a call which does reach it cannot hang the run.
        // Of the caller's flags, close-on-exec is kept.
        seen.fd = __real_socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | (type & SOCK_CLOEXEC), 0);
        log.netlink_fd = seen.fd; // the latest: a watch lists the links on sockets of their own
        return seen.fd;
    }
    seen.fd = __real_socket(domain, type, protocol);
    // Keeps the first AF_INET socket that opened; later ones do not replace it.
    if (domain == AF_INET && log.inet_fd < 0) {
        log.inet_fd = seen.fd;
    }
    return seen.fd;
}

extern "C" ssize_t __wrap_send(int fd, const void* buffer, size_t length, int flags) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_send(fd, buffer, length, flags);
    }
    if (fd < 0 || fd != log.netlink_fd) {
        ++log.stray_sends;
        return __real_send(fd, buffer, length, flags);
    }
    // The first request is the one kept for the checks and for the answers that depend on it;
    // later ones are just counted. It is saved before a scripted failure is returned, so a failed
    // send is on record too.
    if (log.send_calls++ == 0) {
        log.sent_length = length;
        memcpy(log.sent, buffer, length < sizeof log.sent ? length : sizeof log.sent);
    }
    // Starts as zeros, so a buffer shorter than a header reads as having no dump flag.
    nlmsghdr header = {};
    memcpy(&header, buffer, std::min(length, sizeof header));
    if ((header.nlmsg_flags & NLM_F_DUMP) != 0 && log.dump_requests++ > 0) {
        // A watch lists the links again: the dump starts anew.
        log.pieces_given = 0;
        log.dump_over = false;
    }
    if (log.script.dump == DumpVariant::send_fails) {
        errno = log.script.error;
        return -1;
    }
    return static_cast<ssize_t>(length);
}

extern "C" int __wrap_recvmmsg(int fd, mmsghdr* messages, unsigned int count, int flags,
                               timespec* timeout) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_recvmmsg(fd, messages, count, flags, timeout);
    }
    if (fd < 0 || fd != log.netlink_fd) {
        ++log.stray_receives;
        return __real_recvmmsg(fd, messages, count, flags, timeout);
    }
    return receive_dump(log, messages, count);
}

extern "C" ssize_t __wrap_recv(int fd, void* buffer, size_t length, int flags) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_recv(fd, buffer, length, flags);
    }
    // Tested before netlink_fd, because a watch has both kinds of socket: the bound one for
    // announcements and a separate one for requests.
    if (fd >= 0 && fd == log.events_fd) {
        return answer_event(log, buffer, length, flags);
    }
    if (fd < 0 || fd != log.netlink_fd) {
        ++log.stray_state_receives;
        return __real_recv(fd, buffer, length, flags);
    }
    return answer_state(log, buffer, length, flags);
}

extern "C" int __wrap_bind(int fd, const sockaddr* address, socklen_t length) {
    KernelLog& log = kernel_log();
    if (!log.in_run || fd < 0 || fd != log.netlink_fd) {
        return __real_bind(fd, address, length);
    }
    // Binding turns the netlink socket into the watch's event socket. From then on its recv() gets
    // announcements, and netlink_fd is free for the next netlink socket, which will carry
    // requests.
    ++log.binds;
    sockaddr_nl bound = {};
    memcpy(&bound, address, std::min<size_t>(length, sizeof bound));
    log.bound_groups = bound.nl_groups;
    log.events_fd = fd;
    log.netlink_fd = -1;
    return 0;
}

extern "C" int __wrap_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_sigprocmask(how, set, old);
    }
    if (how == SIG_BLOCK && set != nullptr && sigismember(set, SIGINT) == 1 &&
        sigismember(set, SIGTERM) == 1 && sigismember(set, SIGHUP) == 1) {
        ++log.signals_blocked;
    }
    return 0; // the fuzzer's own signals stay as they are
}

extern "C" int __wrap_signalfd(int fd, const sigset_t* mask, int flags) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_signalfd(fd, mask, flags);
    }
    ++log.signalfd_calls;
    // Nothing is ever sent to this socket; it serves as a distinct descriptor that __wrap_poll()
    // can report as ready.
    log.signal_fd = __real_socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return log.signal_fd;
}

// Decides from the next event which descriptor is ready. It consumes failures and signals itself
// and leaves the rest for recv(). With a link event and then a signal, the first poll reports
// events_fd and consumes nothing, recv() takes the link, and the second poll reports signal_fd.
extern "C" int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        return __real_poll(fds, count, timeout);
    }
    ++log.polls;
    const KernelScript& script = log.script;
    const EventScript* next =
        log.events_given < script.event_count ? &script.events[log.events_given] : nullptr;
    if (next != nullptr && next->kind == EventKind::failure) {
        ++log.events_given;
        errno = next->error;
        return -1;
    }
    // Past the script's end, a signal.
    const bool signal = next == nullptr || next->kind == EventKind::signal;
    if (signal && next != nullptr) {
        ++log.events_given;
    }
    const int ready = signal ? log.signal_fd : log.events_fd;
    int found = 0;
    for (nfds_t i = 0; i < count; ++i) {
        // One descriptor at most is ready, and revents is written for all entries, so no result of
        // an earlier poll survives. The test of `ready` keeps an unopened descriptor of -1 from
        // matching an entry that is switched off with -1.
        fds[i].revents = fds[i].fd == ready && ready >= 0 ? POLLIN : 0;
        found += fds[i].revents != 0 ? 1 : 0;
    }
    if (found == 0) {
        log.read_past_end = true; // nothing it waits on would ever be ready
        errno = EINVAL;
        return -1;
    }
    return found;
}

// Variadic like the C library's ioctl(), so the third argument has to be fetched as a pointer.
// Both requests that answer() knows pass an ifreq there.
extern "C" int __wrap_ioctl(int fd, unsigned long code, ...) {
    va_list args;
    va_start(args, code);
    void* argument = va_arg(args, void*);
    va_end(args);
    KernelLog& log = kernel_log();
    if (!log.in_run) {
        // Nothing but the program is expected to ask; refuse rather than reach a device.
        errno = ENOTTY;
        return -1;
    }
    return answer(log, fd, code, static_cast<ifreq*>(argument));
}
