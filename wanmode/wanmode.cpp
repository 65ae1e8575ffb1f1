// The entry of wanmode: checks the interface name, opens the socket, stores the name in
// the request block, and runs the report or the settings parsers. Also the two exits.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands.h"
#include "cursor.h"
#include "exits.h"
#include "link_request.h"

namespace {

constexpr char usage_text[] =
    "wanmode version 1.15\n"
    "Configures synchronous serial (generic HDLC) network interfaces.\n"
    "\n"
    "Usage: wanmode INTERFACE [PHYSICAL] [clock CLOCK] [LOOPBACK] [slotmap SLOTMAP]\n"
    "       wanmode INTERFACE [PROTOCOL]\n"
    "       wanmode INTERFACE create | delete [ether] DLCI\n"
    "       wanmode INTERFACE private...\n"
    "\n"
    "PHYSICAL := v24 | v35 | x21 | e1 | t1\n"
    "CLOCK := int [rate RATE] | ext | txint [rate RATE] | txfromrx\n"
    "LOOPBACK := loopback | lb\n"
    "\n"
    "PROTOCOL := hdlc [ENCODING] [PARITY] |\n"
    "            hdlc-eth [ENCODING] [PARITY] |\n"
    "            cisco [interval val] [timeout val] |\n"
    "            fr [lmi LMI] |\n"
    "            ppp |\n"
    "            x25\n"
    "\n"
    "ENCODING := nrz | nrzi | fm-mark | fm-space | manchester\n"
    "PARITY := no-parity | crc16 | crc16-pr0 | crc16-itu | crc16-itu-pr0 | crc32-itu\n"
    "LMI := none | ansi [LMI_SPEC] | ccitt [LMI_SPEC]\n"
    "LMI_SPEC := [dce] [t391 val] [t392 val] [n391 val] [n392 val] [n393 val]\n";

// Each stream writes a whole message at once, and stdio never needs the heap for it.
char stdout_buffer[BUFSIZ];
char stderr_buffer[BUFSIZ];

// Copies the name into ifr_name. The name has been checked to fit.
void store_interface_name(const char* name) {
    for (size_t i = 0; i < IFNAMSIZ - 1 && name[i] != '\0'; ++i) {
        link_request.ifr_name[i] = name[i];
    }
}

} // namespace

void fail_exit(const char* format, ...) {
    fprintf(stderr, "%s: ", link_request.ifr_name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}

void usage_exit(int status) {
    fwrite(usage_text, 1, sizeof usage_text - 1, stderr);
    exit(status);
}

void wanmode_main(int argc, char** argv) {
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);

    tokens_left = argc;
    next_token = argv;
    if (argc <= 1) {
        usage_exit(0);
    }

    // Linux names are at most 15 characters: a longer name can only miss, or, cut short,
    // hit another interface. Refuse it before anything reaches the kernel.
    const char* name = argv[1];
    if (strnlen(name, IFNAMSIZ) >= IFNAMSIZ) {
        fprintf(stderr, "%s: Interface name too long\n", name);
        exit(1);
    }

    sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        fail_exit("Unable to create socket: %s\n", strerror(errno));
    }
    store_interface_name(name);

    if (argc == 2) {
        report_settings();
    }
    tokens_left = argc - 2;
    next_token = argv + 2;
    apply_physical();
}
