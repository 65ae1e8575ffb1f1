// The physical layer: interface type, clock source and rate, loopback.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <linux/sockios.h>

#include "commands.h"
#include "cursor.h"
#include "exits.h"
#include "link_request.h"

namespace {

constexpr uint32_t default_clock_rate = 64000;

bool clock_is_internal(uint32_t clock_type) {
    return clock_type == CLOCK_INT || clock_type == CLOCK_TXINT;
}

// Tries each rule that is still open on the current token; true when one took it.
// A field that is still 0 (or the kind still IF_IFACE_SYNC_SERIAL) has not been given.
bool take_physical_word(te1_settings& line, uint32_t& kind) {
    if (kind == IF_IFACE_SYNC_SERIAL && take_choice(interface_kinds, &kind) == 0) {
        return true;
    }
    if (line.clock_type == 0 && take_keyword("clock") == 0) {
        if (take_choice(clock_kinds, &line.clock_type) != 0) {
            fail_exit("Invalid clock type\n");
        }
        return true;
    }
    if (line.clock_rate == 0 && clock_is_internal(line.clock_type) &&
        take_number("rate", &line.clock_rate, 1, UINT32_MAX) == 0) {
        return true;
    }
    if (line.loopback == 0 && (take_keyword("loopback") == 0 || take_keyword("lb") == 0)) {
        line.loopback = 1;
        return true;
    }
    return false;
}

static_assert(sizeof(sync_serial_settings) == 12 && sizeof(te1_settings) == 16);

} // namespace

void apply_physical() {
    te1_settings line;
    memset(&line, 0, sizeof line); // padding too: every byte sent is defined
    uint32_t& kind = link_request.ifr_settings.type;
    kind = IF_IFACE_SYNC_SERIAL;
    const int entry_count = tokens_left;

    while (tokens_left > 0) {
        if (take_physical_word(line, kind)) {
            continue;
        }
        if (tokens_left != entry_count) {
            fail_exit("Invalid parameter: %s\n", *next_token);
        }
        // The first token is no physical word: the command is some other one.
        apply_protocol();
    }

    if (line.clock_rate == 0 && clock_is_internal(line.clock_type)) {
        line.clock_rate = default_clock_rate;
    }
    const bool te1 = kind == IF_IFACE_T1 || kind == IF_IFACE_E1;
    attach_record(&line, te1 ? sizeof(te1_settings) : sizeof(sync_serial_settings));
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to set interface information: %s\n", strerror(errno));
    }
    exit(0);
}
