// What to do about a kernel refusal whose system text alone leaves the user without a clue:
// one more line after the refusal's message, on the messages' stream. Nothing is asked of
// the kernel for it: the request and its errno tell enough.
#pragma once

#include <stdio.h>

#include <cstdint>

struct Refusal {
    unsigned long code; // SIOCWANDEV or SIOCDEVPRIVATE
    uint32_t kind;      // if_settings.type of the request
    uint32_t dlci;      // of a PVC request
    int error;
};

// Writes "NAME: hint: ..." on `err` when `refusal` has a hint; nothing otherwise.
void print_hint(FILE* err, const char* name, const Refusal& refusal);
