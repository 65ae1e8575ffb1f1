// What the programs of wantools share: the answers to --help and --version, and the end of
// a run that wrote to standard output.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>

// The --version text of the program `name`, a string literal.
#define WANTOOLS_VERSION_TEXT(name)                                                                \
    name " (wantools) " WANTOOLS_VERSION "\n"                                                      \
         "Copyright (C) 2026 wantools developers\n"                                                \
         "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>.\n"       \
         "This is free software: you are free to change and redistribute it.\n"                    \
         "There is NO WARRANTY, to the extent permitted by law.\n"

// The options paragraph of the --help text of a program that has no other options.
#define WANTOOLS_HELP_OPTIONS                                                                      \
    "\n"                                                                                           \
    "Options:\n"                                                                                   \
    "  -h, --help     show this help and exit\n"                                                   \
    "  -V, --version  show the version and exit\n"

// Ends the run because standard output lost what it was given, for the reason `error`:
// "NAME: Unable to write output: REASON" and status 1.
[[noreturn]] inline void output_failed(const char* name, int error) {
    // Drop what is left of the output, or exit would try to write it again.
    __fpurge(stdout);
    fprintf(stderr, "%s: Unable to write output: %s\n", name, strerror(error));
    exit(1);
}

// Ends the run when a write of standard output has failed. stdio drops a buffer it could
// not write and goes on, so a later write could succeed and leave a hole in the output, or
// the last one hide the loss. Called where the stream may have written, before it can write
// again: errno still holds the reason of the write that failed.
inline void check_output(const char* name) {
    if (ferror(stdout) != 0) {
        output_failed(name, errno);
    }
}

// Ends a run that wrote to standard output: what the stream holds must reach its file, or
// the run fails as output_failed() says.
[[noreturn]] inline void finish_output(const char* name, int status) {
    check_output(name);
    if (fflush(stdout) != 0) {
        output_failed(name, errno);
    }
    exit(status);
}

// When `argument` is -h or --help, writes `help` to standard output and ends the run; when
// it is -V or --version, the same with `version`. Any other argument returns.
inline void answer_standard_option(const char* name, const char* argument, const char* help,
                                   const char* version) {
    const char* text = nullptr;
    if (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0) {
        text = help;
    } else if (strcmp(argument, "-V") == 0 || strcmp(argument, "--version") == 0) {
        text = version;
    } else {
        return;
    }
    fputs(text, stdout);
    finish_output(name, 0);
}
