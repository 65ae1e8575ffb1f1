// The entry of wanmode: the whole run for an argument vector.
#pragma once

#include "kernel.h"
#include "streams.h"

// Runs wanmode with `argv` on `kernel`, writing to `streams`: the status the run ends with.
int wanmode_run(int argc, char** argv, const Kernel& kernel, const Streams& streams);

// The run of the installed program: the standard streams, buffered, and the running
// system's kernel. Here rather than in main.cpp, so that the program's own object, built as
// a position-independent executable, does not copy the C library's stream pointers into
// itself.
int wanmode_main(int argc, char** argv);
