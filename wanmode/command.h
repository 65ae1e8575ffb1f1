// The settings commands. Each is a function of the tokens after the interface name that
// returns what it makes of them (request.h): another command's line, rejected, or a request.
#pragma once

#include "cursor.h"
#include "request.h"

// Physical layer: interface type, clock, rate and loopback.
Parsed parse_physical(Cursor cursor);
// Line protocol: hdlc, hdlc-eth, cisco, fr, ppp, x25.
Parsed parse_protocol(Cursor cursor);
// Frame Relay's LMI settings: the tokens after the word fr.
Parsed parse_frame_relay(Cursor cursor, const ProtocolKind& protocol);
// PVC creation and deletion, optionally followed by the private request or by a name.
Parsed parse_pvc(Cursor cursor);
// The driver-private request alone.
Parsed parse_private(Cursor cursor);

// The commands in the order they are tried; the first that takes the line decides it.
// Not this command's from all of them: no command takes the line.
Parsed parse_command(Cursor cursor);

// Takes one of `values` whose field in `record` is still 0, with its number.
template <class Record, size_t count>
Take take_named_value(Cursor& cursor, const NamedValue<Record> (&values)[count], Record& record,
                      Rejection& why) {
    for (const NamedValue<Record>& value : values) {
        unsigned int& field = record.*value.field;
        if (field != 0) {
            continue;
        }
        Take took = cursor.take_number(value.word, field, value.min, value.max, why);
        if (took != Take::absent) {
            return took;
        }
    }
    return Take::absent;
}

// Sets the fields of `values` not given to their defaults.
template <class Record, size_t count>
void fill_named_values(const NamedValue<Record> (&values)[count], Record& record) {
    for (const NamedValue<Record>& value : values) {
        if (record.*value.field == 0) {
            record.*value.field = value.fallback;
        }
    }
}
