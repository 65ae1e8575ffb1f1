// --all: the report of every interface of the network namespace that answers the generic
// HDLC request, in the order in which the kernel lists them (by index).
//
// The list comes from one netlink dump of the links. The kernel hands a dump out in pieces
// of at most 32 KiB, each produced as the one before is read, so one recvmmsg() call takes
// them all, up to the number of buffers here: about 200 interfaces. The interface-name
// functions of the C library would take the heap for the same list.
#include "all.h"

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "exits.h"
#include "printer.h"
#include "report.h"

namespace {

constexpr const char* program_name = "wanmode";
constexpr unsigned piece_count = 8;
constexpr size_t piece_size = 32768; // the largest piece of a dump the kernel makes

struct Piece {
    alignas(nlmsghdr) char bytes[piece_size];
};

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

// The name in a link's message, or null when it has none.
const char* link_name(const nlmsghdr* message) {
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    int length = static_cast<int>(IFLA_PAYLOAD(message));
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const auto* text = static_cast<const char*>(RTA_DATA(attribute));
        const size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == IFLA_IFNAME && size > 0 && size <= IFNAMSIZ &&
            text[size - 1] == '\0') {
            return text;
        }
    }
    return nullptr;
}

bool refused_with(const QueryResult& query, int error) {
    return !query.answered && query.error == error;
}

// One interface of the list: 0, or 1 when its report failed.
int report_link(Printer& out, int sock, const char* name) {
    ifreq block;
    memset(&block, 0, sizeof block);
    memcpy(block.ifr_name, name, strlen(name)); // the kernel's names fit
    const LinkSettings settings = read_settings(sock, block);
    // Not a generic HDLC interface (lo, Ethernet), or gone since the list was read.
    const QueryResult& interface = settings.interface_query;
    if (refused_with(interface, EOPNOTSUPP) || refused_with(interface, ENODEV) ||
        refused_with(settings.protocol_query, ENODEV)) {
        return 0;
    }
    const int failed = print_settings(out, name, settings);
    // A report is far shorter than the stream's buffer, which a failed write leaves empty:
    // after this check the stream cannot write again before the next one.
    check_output(program_name);
    return failed;
}

[[noreturn]] void list_failed(int error) {
    // The list is not whole: drop what of it the buffer holds, such as the "[" of JSON.
    __fpurge(stdout);
    fail_exit(program_name, "Unable to list interfaces: %s\n", strerror(error));
}

// Reports the links in one piece of the dump, setting `status` to 1 when a report fails.
// True once the piece holds the end of the dump.
bool report_piece(Printer& out, int sock, const char* bytes, size_t length, int& status) {
    for (size_t offset = 0; offset + sizeof(nlmsghdr) <= length;) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(bytes + offset);
        if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) {
            list_failed(EPROTO); // the kernel's own messages are whole
        }
        if (message->nlmsg_type == NLMSG_DONE) {
            return true;
        }
        if (message->nlmsg_type == NLMSG_ERROR) {
            list_failed(-static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error);
        }
        const char* name = message->nlmsg_type == RTM_NEWLINK ? link_name(message) : nullptr;
        if (name != nullptr && report_link(out, sock, name) != 0) {
            status = 1;
        }
        offset += NLMSG_ALIGN(message->nlmsg_len);
    }
    return false;
}

} // namespace

void report_all(const Options& options) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        fail_exit(program_name, "Unable to create socket: %s\n", strerror(errno));
    }
    const int netlink = open_link_dump();
    if (netlink < 0) {
        list_failed(errno);
    }

    // The pieces of the dump get a private mapping of their own, not the heap: its pages are
    // touched only as the kernel fills them. On the stack, the stack-clash probes would fault
    // in all 256 KiB at every run. The exit releases it.
    constexpr size_t mapping_size = sizeof(Piece) * piece_count;
    constexpr int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
    // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes -1, as mmap(2) asks
    void* mapping = mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, anonymous, -1, 0);
    if (mapping == MAP_FAILED) {
        list_failed(errno);
    }
    auto* pieces = static_cast<Piece*>(mapping);

    iovec vectors[piece_count];
    mmsghdr messages[piece_count];
    memset(messages, 0, sizeof messages);
    for (unsigned i = 0; i < piece_count; ++i) {
        vectors[i] = {pieces[i].bytes, piece_size};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }

    Printer out(stdout, options.json, options.pretty);
    out.begin_list();
    int status = 0;
    bool done = false;
    while (!done) {
        // The first piece waits; the rest are there already, or the dump is over.
        const int received = recvmmsg(netlink, messages, piece_count, MSG_WAITFORONE, nullptr);
        if (received <= 0) {
            list_failed(received < 0 ? errno : EPROTO);
        }
        for (int i = 0; i < received && !done; ++i) {
            if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) {
                list_failed(EMSGSIZE);
            }
            done = report_piece(out, sock, pieces[i].bytes, messages[i].msg_len, status);
        }
    }
    close(netlink);
    out.end_list();
    close(sock);
    finish_output(program_name, status);
}
