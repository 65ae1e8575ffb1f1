// The entry of wanmode: reads the options, checks the interface name, opens the socket,
// stores the name in the request block, then runs the report or the command that takes
// the line: one request, or the operation of a named PVC.
#include "wanmode.h"

#include <string.h>

#include "all.h"
#include "command.h"
#include "named_pvc.h"
#include "options.h"
#include "report.h"
#include "usage.h"

namespace {

// Copies the name into ifr_name. The name has been checked to fit; the bytes after it
// keep their zero.
void store_interface_name(ifreq& block, const char* name) {
    for (size_t i = 0; i < IFNAMSIZ - 1 && name[i] != '\0'; ++i) {
        block.ifr_name[i] = name[i];
    }
}

int usage(FILE* err, int status) {
    write_usage(err);
    return status;
}

// What the tokens after the interface name ask for, on the open socket.
int run_command(const Kernel& kernel, ifreq& block, Cursor tokens, FILE* err) {
    Parsed parsed = parse_command(tokens);
    switch (parsed.outcome) {
    case Parsed::Outcome::request:
        return send_request(kernel, block, parsed.request, err);
    case Parsed::Outcome::rejected:
        fprintf(err, "%s: ", block.ifr_name);
        print_rejection(err, parsed.rejection);
        return 1;
    case Parsed::Outcome::named:
        return run_named_pvc(kernel, block.ifr_name, parsed.request, parsed.name, err);
    case Parsed::Outcome::not_mine:
        break;
    }
    // No command takes these tokens: a mistyped command must not pass for success.
    kernel.close();
    return usage(err, 1);
}

} // namespace

int wanmode_run(int argc, char** argv, const Kernel& kernel, const Streams& streams) {
    FILE* err = streams.err;
    Options options;
    const int first = read_options(argc, argv, options);
    if (options.answer != Options::Answer::none) {
        return write_answer(options, streams);
    }
    const ReportFormat format = {options.json, options.pretty};
    if (options.all) {
        // --all names no interface
        return first < argc ? usage(err, 1) : report_all(kernel, format, streams);
    }
    if (first >= argc) {
        // No argument at all asks for the usage text; options alone lack the interface.
        return usage(err, argc <= 1 ? 0 : 1);
    }

    // Linux names are at most 15 characters: a longer name can only miss, or, cut short,
    // hit another interface. Refuse it before anything reaches the kernel.
    const char* name = argv[first];
    if (strnlen(name, IFNAMSIZ) >= IFNAMSIZ) {
        fprintf(err, "%s: Interface name too long\n", name);
        return 1;
    }

    // The one request block of the run: all zero but the name and what a request sets.
    ifreq block;
    memset(&block, 0, sizeof block);
    if (const int error = kernel.open(); error != 0) {
        // The name is not stored yet, so this message's prefix is empty.
        fprintf(err, "%s: Unable to create socket: %s\n", block.ifr_name, strerror(error));
        return 1;
    }
    store_interface_name(block, name);

    if (first + 1 == argc) {
        return report_settings(kernel, block, name, format, streams);
    }
    return run_command(kernel, block, Cursor(argv + first + 1, argc - first - 1), err);
}
