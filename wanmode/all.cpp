// --all: the report of every interface of the network namespace that answers the generic
// HDLC request, in the order in which the kernel lists them (by index).
#include "all.h"

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>

#include "link_dump.h"
#include "printer.h"
#include "report.h"
#include "standard_options.h"

namespace {

constexpr const char* program_name = "wanmode";

struct Listing {
    const Kernel& kernel;
    Printer& out;
    bool state; // -s: the state that the dump gives with each link
    const Streams& streams;
    int status; // 1 once a report has failed
    bool output_lost;
};

// One interface of the list: 0, or 1 when its report failed.
int report_link(Listing& listing, const LinkEntry& link) {
    const char* name = link.name;
    ifreq block = request_block(name);
    LinkSettings settings = read_settings(listing.kernel, block);
    settings.state_shown = listing.state;
    settings.state = link.state;
    // Not a generic HDLC interface (lo, Ethernet), or gone since the list was read.
    if (!answers_generic_hdlc(settings)) {
        return 0;
    }
    return print_settings(listing.out, listing.streams, name, settings);
}

bool report_listed(void* context, const LinkEntry& link) {
    auto& listing = *static_cast<Listing*>(context);
    if (report_link(listing, link) != 0) {
        listing.status = 1;
    }
    // A report is far shorter than the stream's buffer, which a failed write leaves empty:
    // after this check the stream cannot write again before the next one.
    const Streams& streams = listing.streams;
    listing.output_lost = check_output(streams.out, streams.err, program_name) != 0;
    return !listing.output_lost;
}

} // namespace

int report_all(const Kernel& kernel, ReportFormat format, const Streams& streams) {
    FILE* err = streams.err;
    if (const int error = kernel.open(); error != 0) {
        fprintf(err, "%s: Unable to create socket: %s\n", program_name, strerror(error));
        return 1;
    }
    Printer out(streams.out, format.json, format.pretty);
    out.begin_list();
    Listing listing{kernel, out, format.state, streams, 0, false};
    const int error = kernel.walk_links(report_listed, &listing);
    if (listing.output_lost) {
        return 1;
    }
    if (error != 0) {
        // The list is not whole: drop what of it the buffer holds, such as the "[" of JSON.
        __fpurge(streams.out);
        fprintf(err, "%s: Unable to list interfaces: %s\n", program_name, strerror(error));
        return 1;
    }
    out.end_list();
    kernel.close();
    return finish_output(streams.out, streams.err, program_name, listing.status);
}
