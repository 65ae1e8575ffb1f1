// What the programs of wantools share: the answers to --help and --version, and the end of
// a run that wrote to standard output.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>

// Gives standard output and standard error buffers of their own, up front: a message then
// leaves in one write, and stdio never takes the heap for a buffer. Static, so that the
// buffers are the program's own local objects, not symbols shared across objects.
static inline void buffer_standard_streams() {
    // Zero-filled at load time, like any static array of char, whatever clang-tidy fears.
    static char out_buffer[BUFSIZ]; // NOLINT(bugprone-dynamic-static-initializers)
    static char err_buffer[BUFSIZ]; // NOLINT(bugprone-dynamic-static-initializers)
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
}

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

// Standard output `out` lost what it was given, for the reason `error`: drops what is left
// of it, writes "NAME: Unable to write output: REASON" to `err` and returns status 1.
inline int output_failed(FILE* out, FILE* err, const char* name, int error) {
    // Drop what is left of the output, or the exit would try to write it again.
    __fpurge(out);
    fprintf(err, "%s: Unable to write output: %s\n", name, strerror(error));
    return 1;
}

// 0, or output_failed()'s status when a write of `out` has failed. stdio drops a buffer it
// could not write and goes on, so a later write could succeed and leave a hole in the
// output, or the last one hide the loss. Called where the stream may have written, before
// it can write again: errno still holds the reason of the write that failed.
inline int check_output(FILE* out, FILE* err, const char* name) {
    return ferror(out) != 0 ? output_failed(out, err, name, errno) : 0;
}

// The end of a run that wrote to `out`: what the stream holds must reach its file. Returns
// `status`, or output_failed()'s status when it could not.
inline int finish_output(FILE* out, FILE* err, const char* name, int status) {
    if (check_output(out, err, name) != 0) {
        return 1;
    }
    if (fflush(out) != 0) {
        return output_failed(out, err, name, errno);
    }
    return status;
}

// When `argument` is -h or --help, writes `help` to standard output and returns the status
// that ends the run; when it is -V or --version, the same with `version`. Any other
// argument returns -1: the run goes on.
inline int answer_standard_option(const char* name, const char* argument, const char* help,
                                  const char* version) {
    const char* text = nullptr;
    if (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0) {
        text = help;
    } else if (strcmp(argument, "-V") == 0 || strcmp(argument, "--version") == 0) {
        text = version;
    } else {
        return -1;
    }
    fputs(text, stdout);
    return finish_output(stdout, stderr, name, 0);
}
