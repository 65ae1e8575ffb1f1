// The exits of wanmode.
#include "exits.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

void fail_exit(const char* name, const char* format, ...) {
    // The prefix and the message are separate writes to one stream; exit then flushes whatever
    // stdio still holds for standard output.
    fprintf(stderr, "%s: ", name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}

void print_rejection(FILE* out, const Rejection& why) {
    switch (why.reason) {
    case Reason::missing_parameter:
        fputs("Missing parameter\n", out);
        break;
    case Reason::invalid_parameter:
        fprintf(out, "Invalid parameter: %s\n", why.token);
        break;
    case Reason::unexpected_parameter:
        fprintf(out, "Unexpected parameter: %s\n", why.token);
        break;
    case Reason::invalid_clock_type:
        fputs("Invalid clock type\n", out);
        break;
    case Reason::invalid_lmi_type:
        // The token is null when the line ends right after the word lmi, and %s must not be given
        // a null pointer.
        fprintf(out, "Invalid LMI type: %s\n", why.token != nullptr ? why.token : "(missing)");
        break;
    case Reason::out_of_range:
        // The number is shown as converted, so -1 against a maximum of 1023 prints as 4294967295.
        fprintf(out, "Parameter out of range [%u - %u]: %u\n", why.min, why.max, why.value);
        break;
    case Reason::too_large:
        // No 32-bit value exists here, so the digits are printed as typed, for example 4294967296.
        fprintf(out, "Parameter out of range [%u - %u]: %s\n", why.min, why.max, why.token);
        break;
    }
}

void reject_exit(const char* name, const Rejection& why) {
    fprintf(stderr, "%s: ", name);
    print_rejection(stderr, why);
    exit(1);
}

void usage_exit(int status) {
    write_usage(stderr);
    exit(status);
}
