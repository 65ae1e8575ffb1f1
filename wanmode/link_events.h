// The announcements of the links of the network namespace (RTNLGRP_LINK) and the signals
// that end a watch, on two descriptors that one poll() waits on: no handler, no global.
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

// Closes both descriptors; the signals stay blocked, so that one that ended the watch
// cannot end the process before it has closed its output.
void close_link_events(LinkEvents& events);
