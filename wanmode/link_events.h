// The announcements of the links of the network namespace (RTNLGRP_LINK) and the signals
// that end a watch, on two descriptors that one poll() waits on: no handler, no global. The
// watch's output is waited for beside the signals too, so that a reader that reads nothing
// cannot hold the watch past its signal.
#pragma once

#include <stddef.h>

#include "link_message.h"

// The messages of an announcement datagram not handed out yet.
struct LinkDatagram {
    const char* rest = nullptr;
    size_t length = 0;
};

// Takes the next message of a link announced or removed from `datagram`: false when it has
// none left. The running system's reading, which a fake kernel's bytes go through too.
bool take_link_message(LinkDatagram& datagram, LinkEvent& event);

// What a receive of the announcements gave, as the watch takes it: `got` bytes of a
// datagram in `buffer` of `size` (more than `size`: the datagram was cut short) or, when
// `got` is negative, the failure `error`. A datagram whole goes to `pending`, whose
// messages take_link_message() hands out, and the event's kind is `link`; ENOBUFS and a
// datagram cut short are announcements lost. The running system's reading, which a fake
// kernel's receives go through too.
LinkEvent take_received(LinkDatagram& pending, const char* buffer, size_t size, long got,
                        int error);

// Whether the output can take a line: ready (a failure of the write itself included, which
// the write then tells), a signal ended the watch first, or the wait failed with `error`.
struct OutputWait {
    enum class Kind : uint8_t { ready, ended, failed };
    Kind kind;
    int error;
};

struct LinkEvents {
    int netlink = -1;     // bound to the group of the links' announcements
    int signals = -1;     // a signalfd of SIGINT, SIGTERM and SIGHUP, which are blocked
    LinkDatagram pending; // of the last datagram read
};

// Blocks the signals and opens both descriptors: 0, or the errno of the failure.
int open_link_events(LinkEvents& events);

// The next link message, read into `buffer`, or what else ended the wait: one poll() and at
// most one recv() for each announcement.
LinkEvent next_link_event(LinkEvents& events, char* buffer, size_t size);

// Drops the announcements that wait to be read, the rest of the last datagram too: after
// a loss they are older than the list that is read next, and one of them could name a link
// that has gone meanwhile, or whose name another link has taken.
void drop_link_events(LinkEvents& events, char* buffer, size_t size);

// Waits until the descriptor `output` can take a write, or until a signal ends the watch.
OutputWait wait_for_output(const LinkEvents& events, int output);

// Closes both descriptors; the signals stay blocked, so that one that ended the watch
// cannot end the process before it has closed its output.
void close_link_events(LinkEvents& events);
