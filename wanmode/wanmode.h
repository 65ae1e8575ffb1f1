// The entry of wanmode: the whole run for an argument vector.
#pragma once

#include "kernel.h"
#include "streams.h"

// Runs wanmode with `argv` on `kernel`, writing to `streams`: the status the run ends with.
int wanmode_run(int argc, char** argv, const Kernel& kernel, const Streams& streams);
