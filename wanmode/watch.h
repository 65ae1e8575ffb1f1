// -w, --watch: the state of every generic HDLC interface, then one line for each that
// appears, goes or changes, for as long as the watch runs.
#pragma once

#include "kernel.h"
#include "streams.h"

// Watches until a signal (SIGINT, SIGTERM, SIGHUP) ends it: status 0, or 1 when the output
// cannot be written or the watch cannot start or go on. `json`: each line a JSON object. A
// signal ends it at once, even while its output cannot take a line.
int run_watch(const Kernel& kernel, bool json, const Streams& streams);
