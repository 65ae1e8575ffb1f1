// The line protocol: the protocol word, raw HDLC, Cisco HDLC, PPP and X.25, and the
// ending common to every protocol command. Each handler sends its request only once it has
// taken every token after the protocol word.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "commands.h"
#include "cursor.h"
#include "exits.h"
#include "link_request.h"

namespace {

constexpr uint32_t default_interval = 10;
constexpr uint32_t default_timeout = 25;
constexpr uint32_t keepalive_min = 1;
constexpr uint32_t keepalive_max = 100;

// PPP and X.25 take no parameters: anything after the word is refused before the request,
// so that a rejected command line leaves the interface as it was.
void apply_bare(const char* protocol_name) {
    if (tokens_left > 0) {
        fail_exit("Unexpected parameter: %s\n", *next_token);
    }
    attach_record(nullptr, 0);
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to set %s protocol information: %s\n", protocol_name, strerror(errno));
    }
}

} // namespace

void apply_raw_hdlc(int ethernet_emulation) {
    uint32_t encoding = 0;
    uint32_t parity = 0;
    while (tokens_left > 0) {
        if (encoding == 0 && take_choice(encoding_kinds, &encoding) == 0) {
            continue;
        }
        if (parity == 0 && take_choice(parity_kinds, &parity) == 0) {
            continue;
        }
        fail_exit("Invalid parameter: %s\n", *next_token);
    }
    raw_hdlc_proto hdlc;
    memset(&hdlc, 0, sizeof hdlc);
    // The tables' codes are at most 7, so the 16-bit fields hold them whole.
    hdlc.encoding = static_cast<unsigned short>(encoding);
    hdlc.parity = static_cast<unsigned short>(parity);
    attach_record(&hdlc, sizeof hdlc);
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to set HDLC%s protocol information: %s\n",
                  ethernet_emulation != 0 ? "-ETH" : "", strerror(errno));
    }
}

void apply_cisco() {
    cisco_proto cisco;
    memset(&cisco, 0, sizeof cisco);
    while (tokens_left > 0) {
        if (cisco.interval == 0 &&
            take_number("interval", &cisco.interval, keepalive_min, keepalive_max) == 0) {
            continue;
        }
        if (cisco.timeout == 0 &&
            take_number("timeout", &cisco.timeout, keepalive_min, keepalive_max) == 0) {
            continue;
        }
        fail_exit("Invalid parameter: %s\n", *next_token);
    }
    if (cisco.interval == 0) {
        cisco.interval = default_interval;
    }
    if (cisco.timeout == 0) {
        cisco.timeout = default_timeout;
    }
    attach_record(&cisco, sizeof cisco);
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to set Cisco HDLC protocol information: %s\n", strerror(errno));
    }
}

void apply_protocol() {
    uint32_t& kind = link_request.ifr_settings.type;
    if (take_choice(protocol_kinds, &kind) != 0) {
        apply_pvc();
    }
    switch (kind) {
    case IF_PROTO_HDLC:
        apply_raw_hdlc(0);
        break;
    case IF_PROTO_HDLC_ETH:
        apply_raw_hdlc(1);
        break;
    case IF_PROTO_CISCO:
        apply_cisco();
        break;
    case IF_PROTO_FR:
        apply_frame_relay();
        break;
    case IF_PROTO_PPP:
        apply_bare("PPP");
        break;
    default: // IF_PROTO_X25, the last word of the table
        apply_bare("X.25");
        break;
    }
    // Every handler has taken all the tokens by now: the command is done.
    close(sock);
    exit(0);
}
