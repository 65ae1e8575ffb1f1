// The physical layer: interface type, clock source and rate, loopback.
#include "command.h"

namespace {

constexpr uint32_t default_clock_rate = 64000;

// Tries each rule that is still open on the current token.
// A field that is still 0 (or the kind still IF_IFACE_SYNC_SERIAL) has not been given.
Take take_physical_word(Cursor& cursor, te1_settings& line, uint32_t& kind, Rejection& why) {
    if (kind == IF_IFACE_SYNC_SERIAL && cursor.take_choice(interface_kinds, kind)) {
        return Take::taken;
    }
    if (line.clock_type == 0 && cursor.take_keyword("clock")) {
        if (!cursor.take_choice(clock_kinds, line.clock_type)) {
            why = {Reason::invalid_clock_type};
            return Take::rejected;
        }
        return Take::taken;
    }
    if (line.clock_rate == 0 && clock_takes_rate(line.clock_type)) {
        Take took = cursor.take_number("rate", line.clock_rate, 1, UINT32_MAX, why);
        if (took != Take::absent) {
            return took;
        }
    }
    if (line.loopback == 0 && cursor.take_row(loopback_words) != nullptr) {
        line.loopback = 1;
        return Take::taken;
    }
    return Take::absent;
}

static_assert(sizeof(sync_serial_settings) == 12 && sizeof(te1_settings) == 16);

} // namespace

Parsed parse_physical(Cursor cursor) {
    Request request = settings_request(IF_IFACE_SYNC_SERIAL, "Unable to set interface information");
    te1_settings& line = request.record.te1;
    const int entry_count = cursor.left();

    while (!cursor.at_end()) {
        Rejection why;
        switch (take_physical_word(cursor, line, request.kind, why)) {
        case Take::taken:
            continue;
        case Take::rejected:
            return rejected(why);
        case Take::absent:
            break;
        }
        // A first token that is no physical word makes the line some other command's.
        return cursor.left() == entry_count ? not_this_command() : rejected(cursor.invalid_here());
    }

    if (line.clock_rate == 0 && clock_takes_rate(line.clock_type)) {
        line.clock_rate = default_clock_rate;
    }
    request.size =
        interface_has_slot_map(request.kind) ? sizeof(te1_settings) : sizeof(sync_serial_settings);
    return accepted(request);
}
