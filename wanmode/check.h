// --check: whether a settings command would change what the interface holds, found out
// without sending it.
#pragma once

#include <linux/if.h>

#include "kernel.h"
#include "report_format.h"
#include "request.h"
#include "streams.h"

// Reads what the interface `name` holds now (the report's queries, and for a PVC command
// where the PVC is), compares it with what the accepted command `parsed` would leave there
// and sends nothing. Returns 0 when the command would change nothing and 2 when it would,
// with what there is now and what there would be then on `streams.out` (in text only when
// something would change); 1 with the usual message on `streams.err` when the interface
// cannot be read, the command would be refused before it reached the kernel, or it is the
// private request, whose effect is the driver's alone.
int check_command(const Kernel& kernel, ifreq& block, const char* name, const Parsed& parsed,
                  ReportFormat format, const Streams& streams);
