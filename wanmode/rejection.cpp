/*
 * Turns a Rejection into one line on the given stream, with the reason deciding which of its other
 * fields are read. The parser must therefore fill the fields that belong to the reason it gives.
 */
#include "rejection.h"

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
        // Here the token may be null, when no word was given; the other messages print theirs
        // unchecked.
        fprintf(out, "Invalid LMI type: %s\n", why.token != nullptr ? why.token : "(missing)");
        break;
    case Reason::out_of_range:
        fprintf(out, "Parameter out of range [%u - %u]: %u\n", why.min, why.max, why.value);
        break;
    case Reason::too_large:
        fprintf(out, "Parameter out of range [%u - %u]: %s\n", why.min, why.max, why.token);
        break;
    }
}
