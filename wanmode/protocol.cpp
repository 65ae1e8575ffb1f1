// The line protocol: the protocol word, raw HDLC, Cisco HDLC, PPP and X.25. Each takes
// every token after the protocol word before it makes its request, so that a rejected
// command line leaves the interface as it was.
#include "command.h"

namespace {

constexpr uint32_t default_interval = 10;
constexpr uint32_t default_timeout = 25;
constexpr uint32_t keepalive_min = 1;
constexpr uint32_t keepalive_max = 100;

Parsed parse_raw_hdlc(Cursor cursor, uint32_t kind, const char* refusal) {
    uint32_t encoding = 0;
    uint32_t parity = 0;
    while (!cursor.at_end()) {
        if (encoding == 0 && cursor.take_choice(encoding_kinds, encoding)) {
            continue;
        }
        if (parity == 0 && cursor.take_choice(parity_kinds, parity)) {
            continue;
        }
        return rejected(cursor.invalid_here());
    }
    Request request = settings_request(kind, refusal);
    // The tables' codes are at most 7, so the 16-bit fields hold them whole.
    request.record.raw_hdlc.encoding = static_cast<unsigned short>(encoding);
    request.record.raw_hdlc.parity = static_cast<unsigned short>(parity);
    request.size = sizeof(raw_hdlc_proto);
    return accepted(request);
}

Parsed parse_cisco(Cursor cursor) {
    Request request =
        settings_request(IF_PROTO_CISCO, "Unable to set Cisco HDLC protocol information");
    cisco_proto& cisco = request.record.cisco;
    while (!cursor.at_end()) {
        Rejection why = cursor.invalid_here(); // kept unless a number is what fails
        Take took = Take::not_mine;
        if (cisco.interval == 0) {
            took =
                cursor.take_number("interval", cisco.interval, keepalive_min, keepalive_max, why);
        }
        if (took == Take::not_mine && cisco.timeout == 0) {
            took = cursor.take_number("timeout", cisco.timeout, keepalive_min, keepalive_max, why);
        }
        if (took != Take::taken) {
            return rejected(why);
        }
    }
    if (cisco.interval == 0) {
        cisco.interval = default_interval;
    }
    if (cisco.timeout == 0) {
        cisco.timeout = default_timeout;
    }
    request.size = sizeof(cisco_proto);
    return accepted(request);
}

// PPP and X.25 take no parameters and send no record.
Parsed parse_bare(Cursor cursor, uint32_t kind, const char* refusal) {
    if (!cursor.at_end()) {
        return rejected({Reason::unexpected_parameter, cursor.current()});
    }
    return accepted(settings_request(kind, refusal));
}

Parsed parse_protocol_words(Cursor cursor, uint32_t kind) {
    switch (kind) {
    case IF_PROTO_HDLC:
        return parse_raw_hdlc(cursor, kind, "Unable to set HDLC protocol information");
    case IF_PROTO_HDLC_ETH:
        return parse_raw_hdlc(cursor, kind, "Unable to set HDLC-ETH protocol information");
    case IF_PROTO_CISCO:
        return parse_cisco(cursor);
    case IF_PROTO_FR:
        return parse_frame_relay(cursor);
    case IF_PROTO_PPP:
        return parse_bare(cursor, kind, "Unable to set PPP protocol information");
    default: // IF_PROTO_X25, the last word of the table
        return parse_bare(cursor, kind, "Unable to set X.25 protocol information");
    }
}

} // namespace

Parsed parse_protocol(Cursor cursor) {
    uint32_t kind = 0;
    if (!cursor.take_choice(protocol_kinds, kind)) {
        return not_mine();
    }
    Parsed parsed = parse_protocol_words(cursor, kind);
    parsed.request.closes_socket = true; // a protocol command ends with its socket closed
    return parsed;
}
