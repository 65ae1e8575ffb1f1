// The kernel hands a dump out in pieces of at most 32 KiB, each produced as the one before
// is read, so one recvmmsg() call takes them all, up to the number of buffers here: about
// 200 interfaces. The interface-name functions of the C library would take the heap for the
// same list.
#include "link_dump.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

constexpr unsigned piece_count = 8;
constexpr size_t piece_size = 32768; // the largest piece of a dump the kernel makes

struct LinkPiece {
    alignas(nlmsghdr) char bytes[piece_size];
};

namespace {

struct LinkDumpRequest {
    nlmsghdr header;
    ifinfomsg link;
    rtattr mask_attribute;
    uint32_t mask;
};

int open_link_dump() {
    const int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) {
        return -1;
    }
    LinkDumpRequest request;
    memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.link.ifi_family = AF_UNSPEC;
    // Without the statistics each link's message is a quarter smaller.
    request.mask_attribute.rta_type = IFLA_EXT_MASK;
    request.mask_attribute.rta_len = RTA_LENGTH(sizeof request.mask);
    request.mask = RTEXT_FILTER_SKIP_STATS;
    if (send(netlink, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        const int error = errno;
        close(netlink);
        errno = error;
        return -1;
    }
    return netlink;
}

// The pieces get a private mapping of their own, not the heap: its pages are touched only as
// the kernel fills them. On the stack, the stack-clash probes would fault in all 256 KiB at
// every run. The exit releases it.
LinkPiece* map_pieces() {
    constexpr size_t mapping_size = sizeof(LinkPiece) * piece_count;
    constexpr int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes -1, as mmap(2) asks
    void* mapping = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, anonymous, -1, 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<LinkPiece*>(mapping);
}

int receive_all(int netlink, LinkPiece* pieces, LinkVisit visit, void* context) {
    iovec vectors[piece_count];
    mmsghdr messages[piece_count];
    memset(messages, 0, sizeof messages);
    for (unsigned i = 0; i < piece_count; ++i) {
        vectors[i] = {pieces[i].bytes, piece_size};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        // The first piece waits; the rest are there already, or the dump is over.
        const int received = recvmmsg(netlink, messages, piece_count, MSG_WAITFORONE, nullptr);
        if (received <= 0) {
            return received < 0 ? errno : EPROTO;
        }
        for (int i = 0; i < received; ++i) {
            if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) {
                return EMSGSIZE;
            }
            const PieceEnd end =
                walk_link_piece(pieces[i].bytes, messages[i].msg_len, visit, context);
            if (end.done) {
                return end.error;
            }
        }
    }
}

} // namespace

PieceEnd walk_link_piece(const char* bytes, size_t length, LinkVisit visit, void* context) {
    for (size_t offset = 0; offset + sizeof(nlmsghdr) <= length;) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(bytes + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) {
            return {true, EPROTO}; // the kernel's own messages are whole
        }
        if (message->nlmsg_type == NLMSG_DONE) {
            return {true, 0};
        }
        if (message->nlmsg_type == NLMSG_ERROR) {
            return {true, -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error};
        }
        LinkEntry link;
        if (message->nlmsg_type == RTM_NEWLINK && read_link_message(message, link) &&
            !visit(context, link)) {
            return {true, 0};
        }
        offset += NLMSG_ALIGN(message->nlmsg_len);
    }
    return {false, 0};
}

int LinkDump::walk(LinkVisit visit, void* context) {
    const int netlink = open_link_dump();
    if (netlink < 0) {
        return errno;
    }
    if (pieces_ == nullptr) {
        pieces_ = map_pieces();
    }
    const int error = pieces_ != nullptr ? receive_all(netlink, pieces_, visit, context) : errno;
    close(netlink);
    return error;
}
