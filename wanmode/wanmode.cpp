// The entry of wanmode: reads the options, checks the interface name, opens the socket,
// stores the name in the request block, then runs the report or the command that takes
// the line: one request, or the operation of a named PVC.
#include "wanmode.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "all.h"
#include "command.h"
#include "exits.h"
#include "kernel.h"
#include "named_pvc.h"
#include "options.h"
#include "report.h"

namespace {

// Each stream writes a whole message at once, and stdio never needs the heap for it.
char stdout_buffer[BUFSIZ];
char stderr_buffer[BUFSIZ];

// Copies the name into ifr_name. The name has been checked to fit; the bytes after it
// keep their zero.
void store_interface_name(ifreq& block, const char* name) {
    for (size_t i = 0; i < IFNAMSIZ - 1 && name[i] != '\0'; ++i) {
        block.ifr_name[i] = name[i];
    }
}

} // namespace

void wanmode_main(int argc, char** argv) {
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);

    Options options;
    const int first = read_options(argc, argv, options);
    if (options.all) {
        if (first < argc) {
            usage_exit(1); // --all names no interface
        }
        report_all(options);
    }
    if (first >= argc) {
        // No argument at all asks for the usage text; options alone lack the interface.
        usage_exit(argc <= 1 ? 0 : 1);
    }

    // Linux names are at most 15 characters: a longer name can only miss, or, cut short,
    // hit another interface. Refuse it before anything reaches the kernel.
    const char* name = argv[first];
    if (strnlen(name, IFNAMSIZ) >= IFNAMSIZ) {
        fprintf(stderr, "%s: Interface name too long\n", name);
        exit(1);
    }

    // The one request block of the run: all zero but the name and what a request sets.
    ifreq block;
    memset(&block, 0, sizeof block);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        // The name is not stored yet, so this message's prefix is empty.
        fail_exit(block.ifr_name, "Unable to create socket: %s\n", strerror(errno));
    }
    store_interface_name(block, name);

    if (first + 1 == argc) {
        report_settings(sock, block, name, options);
    }
    Parsed parsed = parse_command(Cursor(argv + first + 1, argc - first - 1));
    switch (parsed.outcome) {
    case Parsed::Outcome::request:
        send_and_exit(sock, block, parsed.request);
    case Parsed::Outcome::rejected:
        reject_exit(block.ifr_name, parsed.rejection);
    case Parsed::Outcome::named: {
        SystemKernel system = {sock, {}};
        exit(run_named_pvc(system_kernel(system), block.ifr_name, parsed.request, parsed.name,
                           stderr));
    }
    case Parsed::Outcome::not_mine:
        break;
    }
    // No command takes these tokens: a mistyped command must not pass for success.
    close(sock);
    usage_exit(1);
}
