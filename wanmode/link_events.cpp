/*
 * Turns the kernel's link announcements into single events. next_link_event() first hands out what
 * is left of the last datagram through take_link_message(), and polls and receives another only
 * when that is used up. The pending datagram and the names in events point into the caller's
 * buffer, which must stay unchanged between calls. close_link_events() also suits an
 * open_link_events() that failed halfway.
 */
#include "link_events.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/rtnetlink.h>

namespace {

LinkEvent event_of(LinkEvent::Kind kind, int error = 0) {
    return {kind, error, {nullptr, 0, 0, {0, 0, false}}};
}

} // namespace

bool take_link_message(LinkDatagram& datagram, LinkEvent& event) {
    while (datagram.length >= sizeof(nlmsghdr)) {
        const auto* message = reinterpret_cast<const nlmsghdr*>(datagram.rest);
        const size_t length = message->nlmsg_len;
        if (length < sizeof(nlmsghdr) || length > datagram.length) {
            break; // the kernel's own messages are whole
        }
        // The last message may lack its padding: with 33 bytes left and a length of 33,
        // NLMSG_ALIGN gives 36, and subtracting that would wrap the unsigned length around.
        const size_t step =
            NLMSG_ALIGN(length) < datagram.length ? NLMSG_ALIGN(length) : datagram.length;
        datagram.rest += step;
        datagram.length -= step;
        const uint16_t type = message->nlmsg_type;
        if ((type == RTM_NEWLINK || type == RTM_DELLINK) &&
            read_link_message(message, event.link)) {
            event.kind = type == RTM_NEWLINK ? LinkEvent::Kind::link : LinkEvent::Kind::removed;
            return true;
        }
    }
    // A malformed message ends up here too: without a sound length the next header cannot be
    // found.
    datagram.length = 0;
    return false;
}

int open_link_events(LinkEvents& events) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    // Blocked first, since an unblocked signal would take its usual action instead of waiting for
    // the signalfd.
    if (sigprocmask(SIG_BLOCK, &ending, nullptr) != 0) {
        return errno;
    }
    events.signals = signalfd(-1, &ending, SFD_CLOEXEC);
    if (events.signals < 0) {
        return errno;
    }
    events.netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (events.netlink < 0) {
        return errno;
    }
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (bind(events.netlink, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    return 0;
}

LinkEvent take_received(LinkDatagram& pending, const char* buffer, size_t size, long got,
                        int error) {
    if (got < 0) {
        return error == ENOBUFS ? event_of(LinkEvent::Kind::lost)
                                : event_of(LinkEvent::Kind::failed, error);
    }
    // MSG_TRUNC makes the receive return the full length: 9000 with a buffer of 8192 means 808
    // bytes are gone, and the whole datagram is given up.
    if (static_cast<size_t>(got) > size) {
        return event_of(LinkEvent::Kind::lost);
    }
    pending = {buffer, static_cast<size_t>(got)};
    return event_of(LinkEvent::Kind::link);
}

LinkEvent next_link_event(LinkEvents& events, char* buffer, size_t size) {
    LinkEvent event = event_of(LinkEvent::Kind::link);
    for (;;) {
        if (take_link_message(events.pending, event)) {
            return event;
        }
        pollfd waited[2] = {{events.signals, POLLIN, 0}, {events.netlink, POLLIN, 0}};
        if (poll(waited, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return event_of(LinkEvent::Kind::failed, errno);
        }
        // Checked before the netlink socket, so that steady announcements cannot put off the end.
        // The signal is not read, so later polls report it again.
        if (waited[0].revents != 0) {
            return event_of(LinkEvent::Kind::ended);
        }
        const ssize_t got = recv(events.netlink, buffer, size, MSG_TRUNC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Kind link only means that a datagram is pending: the loop takes its first link message,
        // or waits again if it holds none.
        if (event = take_received(events.pending, buffer, size, got, errno);
            event.kind != LinkEvent::Kind::link) {
            return event;
        }
    }
}

void drop_link_events(LinkEvents& events, char* buffer, size_t size) {
    // The old datagram lies in a buffer that the receives below overwrite.
    events.pending = {};
    // Bounded by what the socket's buffer holds: those that come meanwhile are dropped too,
    // and the list read after covers them.
    while (recv(events.netlink, buffer, size, MSG_DONTWAIT | MSG_TRUNC) >= 0 || errno == EINTR) {
    }
}

OutputWait wait_for_output(const LinkEvents& events, int output) {
    // A closed or broken output is ready too: its write tells what is wrong with it.
    pollfd waited[2] = {{events.signals, POLLIN, 0}, {output, POLLOUT, 0}};
    for (;;) {
        if (poll(waited, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {OutputWait::Kind::failed, errno};
        }
        if (waited[0].revents != 0) {
            return {OutputWait::Kind::ended, 0};
        }
        return {OutputWait::Kind::ready, 0};
    }
}

void close_link_events(LinkEvents& events) {
    if (events.netlink >= 0) {
        close(events.netlink);
    }
    if (events.signals >= 0) {
        close(events.signals);
    }
    // Both descriptors return to -1, so a second call closes nothing.
    events = LinkEvents();
}
