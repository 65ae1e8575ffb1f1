// The ways in which wanmode ends a run on its own account.
#pragma once

// Writes the interface name, ": " and the formatted message to standard error; status 1.
[[noreturn]] void fail_exit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the version and usage text to standard error and exits with `status`.
[[noreturn]] void usage_exit(int status);
