#include "link_message.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/if.h>
#include <linux/rtnetlink.h>

namespace {

// The answer for one link is a single message of a few KiB: the attributes of the link
// without the statistics of its virtual functions, far less than this.
constexpr size_t answer_size = 16384;

// A request for one link by name; the name's attribute is the whole field, padded with NULs,
// so that the request has one size whatever the name.
struct LinkStateRequest {
    nlmsghdr header;
    ifinfomsg link;
    rtattr mask_attribute;
    uint32_t mask;
    rtattr name_attribute;
    char name[IFNAMSIZ];
};

LinkStateRequest state_request(const char* name) {
    LinkStateRequest request;
    memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.link.ifi_family = AF_UNSPEC;
    request.mask_attribute.rta_type = IFLA_EXT_MASK;
    request.mask_attribute.rta_len = RTA_LENGTH(sizeof request.mask);
    request.mask = RTEXT_FILTER_SKIP_STATS;
    request.name_attribute.rta_type = IFLA_IFNAME;
    request.name_attribute.rta_len = RTA_LENGTH(sizeof request.name);
    memcpy(request.name, name, strnlen(name, IFNAMSIZ - 1));
    return request;
}

// Sends the request for the link `name` on `netlink` and reads its answer: 0, or the errno.
int ask_state(int netlink, const char* name, LinkState& state) {
    const LinkStateRequest request = state_request(name);
    if (const ssize_t sent = send(netlink, &request, sizeof request, 0);
        sent != static_cast<ssize_t>(sizeof request)) {
        return sent < 0 ? errno : EPROTO;
    }
    alignas(nlmsghdr) char answer[answer_size];
    const ssize_t got = recv(netlink, answer, sizeof answer, MSG_TRUNC);
    if (got < 0) {
        return errno;
    }
    if (static_cast<size_t>(got) > sizeof answer) {
        return EMSGSIZE; // MSG_TRUNC: the length of the whole answer
    }
    return read_link_state_answer(answer, static_cast<size_t>(got), state);
}

} // namespace

int read_link_state_answer(const char* bytes, size_t length, LinkState& state) {
    const auto* message = reinterpret_cast<const nlmsghdr*>(bytes);
    if (length < sizeof(nlmsghdr) || message->nlmsg_len < sizeof(nlmsghdr) ||
        message->nlmsg_len > length) {
        return EPROTO;
    }
    if (message->nlmsg_type == NLMSG_ERROR &&
        message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
        return error != 0 ? error : EPROTO; // an acknowledgement without the link
    }
    LinkEntry link;
    if (message->nlmsg_type != RTM_NEWLINK || !read_link_message(message, link)) {
        return EPROTO;
    }
    state = link.state;
    return 0;
}

bool read_link_message(const nlmsghdr* message, LinkEntry& link) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return false;
    }
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    link = {nullptr, info->ifi_type, info->ifi_index, {info->ifi_flags, IF_OPER_UNKNOWN, false}};
    // A kernel without IFLA_CARRIER says it in the flags, as far as a link that is up goes.
    link.state.carrier = (info->ifi_flags & IFF_LOWER_UP) != 0;
    int length = static_cast<int>(IFLA_PAYLOAD(message));
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const auto* data = static_cast<const char*>(RTA_DATA(attribute));
        const size_t size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == IFLA_IFNAME && size > 0 && size <= IFNAMSIZ &&
            data[size - 1] == '\0') {
            link.name = data;
        } else if (attribute->rta_type == IFLA_OPERSTATE && size >= 1) {
            link.state.operstate = static_cast<uint8_t>(data[0]);
        } else if (attribute->rta_type == IFLA_CARRIER && size >= 1) {
            link.state.carrier = data[0] != 0;
        }
    }
    return link.name != nullptr;
}

int query_link_state(const char* name, LinkState& state) {
    const int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) {
        return errno;
    }
    const int error = ask_state(netlink, name, state);
    close(netlink);
    return error;
}
