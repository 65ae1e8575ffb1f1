#pragma once

#include "kernel.h"
#include "report_format.h"
#include "streams.h"

// Reports every interface that answers the generic HDLC request: status 0, or 1 when one
// of them could not be reported or the list could not be had.
int report_all(const Kernel& kernel, ReportFormat format, const Streams& streams);
