// The ways in which wanmode ends a run on its own account.
#pragma once

#include <stdio.h>

#include "rejection.h"
#include "standard_options.h" // check_output, finish_output

// Writes `name`, ": " and the formatted message to standard error; status 1.
[[noreturn]] void fail_exit(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The message of a rejected command line, with fail_exit's prefix and status.
[[noreturn]] void reject_exit(const char* name, const Rejection& why);
// The message alone.
void print_rejection(FILE* out, const Rejection& why);

// The version and usage text.
void write_usage(FILE* out);
// Writes the version and usage text to standard error and exits with `status`.
[[noreturn]] void usage_exit(int status);
