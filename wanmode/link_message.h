// A link as the kernel's netlink messages describe it (RTM_NEWLINK, RTM_DELLINK): in a dump,
// in the answer to a request for one link, and in the announcements of changes.
#pragma once

#include <stddef.h>

#include <cstdint>

#include <linux/netlink.h>

// What the kernel says of a link's state: the flags of its message (IFF_UP as set, and
// IFF_LOWER_UP and IFF_DORMANT while it is up), IFLA_OPERSTATE and IFLA_CARRIER.
struct LinkState {
    uint32_t flags;
    uint8_t operstate; // IF_OPER_*
    bool carrier;      // the driver's carrier, whether the link is up or not
};

// One link: its name, its hardware type (ARPHRD_*), its index and its state.
struct LinkEntry {
    const char* name; // within the message it was read from
    uint16_t type;
    int index;
    LinkState state;
};

// What the watch gets from the kernel, one at a time: a link announced (new, or changed,
// or renamed) or removed, the news that announcements were lost (the socket's buffer ran
// over), a signal that ends the watch, or a failure of the wait.
struct LinkEvent {
    enum class Kind : uint8_t { link, removed, lost, ended, failed };
    Kind kind;
    int error;      // failed: the errno
    LinkEntry link; // link, removed: its name within the caller's buffer
};

// Reads the link of a message of RTM_NEWLINK or RTM_DELLINK whose length the caller has
// checked: false when it holds no name of at most IFNAMSIZ bytes with its NUL.
bool read_link_message(const nlmsghdr* message, LinkEntry& link);

// The state in the answer of `length` bytes to the request for one link: 0, or the errno
// the kernel answered with. The running system's reading, which a fake kernel's bytes go
// through too.
int read_link_state_answer(const char* bytes, size_t length, LinkState& state);

// Asks the kernel for the state of the link `name` with one RTM_GETLINK request on a
// netlink socket of its own: 0, or the errno of the request or of its answer.
int query_link_state(const char* name, LinkState& state);
