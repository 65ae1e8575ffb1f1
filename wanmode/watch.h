// -w, --watch: the state of every generic HDLC interface, then one line for each that
// appears, goes or changes, for as long as the watch runs.
#pragma once

#include "kernel.h"
#include "streams.h"

// The most interfaces a watch remembers. A link beyond them is left out, with a message,
// until a place is free: its next announcement then reports it as new.
inline constexpr int watch_capacity = 256;

// Watches until a signal (SIGINT, SIGTERM, SIGHUP) ends it: status 0, or 1 when the output
// cannot be written or the watch cannot start or go on. `json`: each line a JSON object.
int run_watch(const Kernel& kernel, bool json, const Streams& streams);
