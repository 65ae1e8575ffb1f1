// The streams a run writes to: the report and the answers to --help and --version on
// `out`, the messages and the usage text on `err`.
#pragma once

#include <stdio.h>

struct Streams {
    FILE* out;
    FILE* err;
};
