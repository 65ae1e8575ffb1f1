// The line protocol: the protocol word, raw HDLC, Cisco HDLC and the protocols without
// parameters. Each takes every token after the protocol word before it makes its request,
// so that a rejected command line leaves the interface as it was.
#include "command.h"

namespace {

Parsed parse_raw_hdlc(Cursor cursor, const ProtocolKind& protocol) {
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
    Request request = settings_request(protocol.value, protocol.refusal);
    // The tables' codes fit the 16-bit fields (keywords.h).
    request.record.raw_hdlc.encoding = static_cast<unsigned short>(encoding);
    request.record.raw_hdlc.parity = static_cast<unsigned short>(parity);
    request.size = sizeof(raw_hdlc_proto);
    return accepted(request);
}

Parsed parse_cisco(Cursor cursor, const ProtocolKind& protocol) {
    Request request = settings_request(protocol.value, protocol.refusal);
    cisco_proto& cisco = request.record.cisco;
    while (!cursor.at_end()) {
        Rejection why = cursor.invalid_here(); // kept unless a number is what fails
        Take took = take_named_value(cursor, keepalive_values, cisco, why);
        if (took != Take::taken) {
            return rejected(why);
        }
    }
    fill_named_values(keepalive_values, cisco);
    request.size = sizeof(cisco_proto);
    return accepted(request);
}

// Takes no parameters and sends no record.
Parsed parse_bare(Cursor cursor, const ProtocolKind& protocol) {
    if (!cursor.at_end()) {
        return rejected({Reason::unexpected_parameter, cursor.current()});
    }
    return accepted(settings_request(protocol.value, protocol.refusal));
}

Parsed parse_protocol_words(Cursor cursor, const ProtocolKind& protocol) {
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc:
        return parse_raw_hdlc(cursor, protocol);
    case ProtocolShape::cisco:
        return parse_cisco(cursor, protocol);
    case ProtocolShape::frame_relay:
        return parse_frame_relay(cursor, protocol);
    case ProtocolShape::bare:
        break;
    }
    return parse_bare(cursor, protocol);
}

} // namespace

Parsed parse_protocol(Cursor cursor) {
    const ProtocolKind* protocol = cursor.take_row(protocol_kinds);
    if (protocol == nullptr) {
        return not_this_command();
    }
    Parsed parsed = parse_protocol_words(cursor, *protocol);
    parsed.request.closes_socket = true; // a protocol command ends with its socket closed
    return parsed;
}
