#pragma once

#include "options.h"

// Reports every interface that answers the generic HDLC request and ends the run: status
// 0, or 1 when one of them could not be reported.
[[noreturn]] void report_all(const Options& options);
