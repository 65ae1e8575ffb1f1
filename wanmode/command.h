// The settings commands. Each is a function of the tokens after the interface name that
// returns what it makes of them (request.h): not its own, rejected, or a request.
#pragma once

#include "cursor.h"
#include "request.h"

// Physical layer: interface type, clock, rate and loopback.
Parsed parse_physical(Cursor cursor);
// Line protocol: hdlc, hdlc-eth, cisco, fr, ppp, x25.
Parsed parse_protocol(Cursor cursor);
// Frame Relay's LMI settings: the tokens after the word fr.
Parsed parse_frame_relay(Cursor cursor);
// PVC creation and deletion, optionally followed by the private request or by a name.
Parsed parse_pvc(Cursor cursor);
// The driver-private request alone.
Parsed parse_private(Cursor cursor);

// The commands in the order they are tried; the first that takes the line decides it.
// Not mine from all of them: no command takes the line.
Parsed parse_command(Cursor cursor);
