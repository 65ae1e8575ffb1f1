// --all: the report of every interface of the network namespace that answers the generic
// HDLC request, in the order in which the kernel lists them (by index).
#include "all.h"

#include <errno.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "exits.h"
#include "link_dump.h"
#include "printer.h"
#include "report.h"

namespace {

constexpr const char* program_name = "wanmode";

bool refused_with(const QueryResult& query, int error) {
    return !query.answered && query.error == error;
}

// One interface of the list: 0, or 1 when its report failed.
int report_link(Printer& out, int sock, const char* name) {
    ifreq block;
    memset(&block, 0, sizeof block);
    memcpy(block.ifr_name, name, strlen(name)); // the kernel's names fit
    const LinkSettings settings = read_settings(sock, block);
    // Not a generic HDLC interface (lo, Ethernet), or gone since the list was read.
    const QueryResult& interface = settings.interface_query;
    if (refused_with(interface, EOPNOTSUPP) || refused_with(interface, ENODEV) ||
        refused_with(settings.protocol_query, ENODEV)) {
        return 0;
    }
    const int failed = print_settings(out, name, settings);
    // A report is far shorter than the stream's buffer, which a failed write leaves empty:
    // after this check the stream cannot write again before the next one.
    check_output(program_name);
    return failed;
}

[[noreturn]] void list_failed(int error) {
    // The list is not whole: drop what of it the buffer holds, such as the "[" of JSON.
    __fpurge(stdout);
    fail_exit(program_name, "Unable to list interfaces: %s\n", strerror(error));
}

struct Listing {
    Printer& out;
    int sock;
    int status; // 1 once a report has failed
};

bool report_listed(void* context, const LinkEntry& link) {
    auto& listing = *static_cast<Listing*>(context);
    if (report_link(listing.out, listing.sock, link.name) != 0) {
        listing.status = 1;
    }
    return true;
}

} // namespace

void report_all(const Options& options) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        fail_exit(program_name, "Unable to create socket: %s\n", strerror(errno));
    }
    Printer out(stdout, options.json, options.pretty);
    out.begin_list();
    Listing listing{out, sock, 0};
    LinkDump dump;
    const int error = dump.walk(report_listed, &listing);
    if (error != 0) {
        list_failed(error);
    }
    out.end_list();
    close(sock);
    finish_output(program_name, listing.status);
}
