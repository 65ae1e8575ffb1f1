// The entry of wanmode: reads the options, checks the interface name, opens the socket,
// stores the name in the request block, then runs the report or the command that takes
// the line: one request, or the operation of a named PVC.
#include "wanmode.h"

#include <signal.h>
#include <string.h>

#include "all.h"
#include "check.h"
#include "command.h"
#include "named_pvc.h"
#include "options.h"
#include "report.h"
#include "standard_options.h"
#include "usage.h"
#include "watch.h"

namespace {

int usage(FILE* err, int status) {
    write_usage(err);
    return status;
}

// What the tokens after the interface name ask for, on the open socket; with --check,
// whether it would change anything.
int run_command(const Kernel& kernel, ifreq& block, const char* name, Cursor tokens,
                const Options& options, const Streams& streams) {
    FILE* err = streams.err;
    Parsed parsed = parse_command(tokens);
    const bool complete =
        parsed.outcome == Parsed::Outcome::request || parsed.outcome == Parsed::Outcome::named;
    if (options.check && complete) {
        return check_command(kernel, block, name, parsed, {options.json, options.pretty}, streams);
    }
    switch (parsed.outcome) {
    case Parsed::Outcome::request:
        return send_request(kernel, block, parsed.request, err);
    case Parsed::Outcome::rejected:
        fprintf(err, "%s: ", block.ifr_name);
        print_rejection(err, parsed.rejection);
        return 1;
    case Parsed::Outcome::named:
        return run_named_pvc(kernel, block.ifr_name, parsed.request, parsed.name, err);
    case Parsed::Outcome::not_this_command:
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
    const ReportFormat format = {options.json, options.pretty, options.state};
    if (options.watch) {
        // A watch names no interface, and writes a line for each event: no indented JSON, and
        // no command to check.
        const bool refused = first < argc || options.pretty || options.check;
        return refused ? usage(err, 1) : run_watch(kernel, options.json, streams);
    }
    if (options.all) {
        // --all names no interface, and --check takes a command
        return first < argc || options.check ? usage(err, 1) : report_all(kernel, format, streams);
    }
    if (first >= argc) {
        // No argument at all asks for the usage text; options alone lack the interface.
        return usage(err, argc <= 1 ? 0 : 1);
    }
    if (options.check && first + 1 == argc) {
        return usage(err, 1); // a report changes nothing to compare
    }

    // Linux names are at most 15 characters: a longer name can only miss, or, cut short,
    // hit another interface. Refuse it before anything reaches the kernel.
    const char* name = argv[first];
    if (strnlen(name, IFNAMSIZ) >= IFNAMSIZ) {
        fprintf(err, "%s: Interface name too long\n", name);
        return 1;
    }

    if (const int error = kernel.open(); error != 0) {
        // As the message has always read: its prefix, the name, is empty.
        fprintf(err, ": Unable to create socket: %s\n", strerror(error));
        return 1;
    }
    // The one request block of the run: all zero but the name and what a request sets.
    ifreq block = request_block(name);

    if (first + 1 == argc) {
        return report_settings(kernel, block, name, format, streams);
    }
    return run_command(kernel, block, name, Cursor(argv + first + 1, argc - first - 1), options,
                       streams);
}

int wanmode_main(int argc, char** argv) {
    // A reader that has gone is a write that fails, told as any other: a script sees the
    // message and status 1, not a death by SIGPIPE it would have to tell from a crash.
    signal(SIGPIPE, SIG_IGN);
    buffer_standard_streams();
    SystemKernel system;
    return wanmode_run(argc, argv, system_kernel(system), {stdout, stderr});
}
