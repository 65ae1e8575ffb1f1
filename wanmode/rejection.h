// Why a command line was rejected. Each reason has one message, printed by print_rejection.
#pragma once

#include <stdio.h>

#include <cstdint>

enum class Reason : uint8_t {
    missing_parameter,    // "Missing parameter"
    invalid_parameter,    // "Invalid parameter: TOKEN"
    unexpected_parameter, // "Unexpected parameter: TOKEN"
    invalid_clock_type,   // "Invalid clock type"
    invalid_lmi_type,     // "Invalid LMI type: TOKEN", or "(missing)" without one
    out_of_range,         // "Parameter out of range [MIN - MAX]: VALUE"
    too_large,            // the same with TOKEN as given: its digits stand for 2^32 or more
};

struct Rejection {
    Reason reason = Reason::invalid_parameter;
    const char* token = nullptr; // the word that failed; null where there is none
    uint32_t min = 0;            // the bounds and the value of an out-of-range number
    uint32_t max = 0;
    uint32_t value = 0;
};

// The message of `why`, a line of its own.
void print_rejection(FILE* out, const Rejection& why);
