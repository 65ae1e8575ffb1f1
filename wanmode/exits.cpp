// The usage text and the exits of wanmode.
#include "exits.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

constexpr char usage_text[] =
    "wanmode version " WANTOOLS_VERSION "\n"
    "Configures synchronous serial (generic HDLC) network interfaces.\n"
    "\n"
    "Usage: wanmode [OPTIONS] INTERFACE\n"
    "       wanmode [OPTIONS] --all\n"
    "       wanmode INTERFACE [PHYSICAL] [clock CLOCK] [LOOPBACK] [slotmap SLOTMAP]\n"
    "       wanmode INTERFACE [PROTOCOL]\n"
    "       wanmode INTERFACE create | delete [ether] DLCI [name NAME]\n"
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

} // namespace

void fail_exit(const char* name, const char* format, ...) {
    fprintf(stderr, "%s: ", name);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}

void print_rejection(FILE* out, const Rejection& why) {
    switch (why.reason) {
    case Reason::missing_parameter:
        fputs("Missing parameter\n", out);
        break;
    case Reason::invalid_parameter:
        fprintf(out, "Invalid parameter: %s\n", why.token);
        break;
    case Reason::unexpected_parameter:
        fprintf(out, "Unexpected parameter: %s\n", why.token);
        break;
    case Reason::invalid_clock_type:
        fputs("Invalid clock type\n", out);
        break;
    case Reason::invalid_lmi_type:
        fprintf(out, "Invalid LMI type: %s\n", why.token != nullptr ? why.token : "(missing)");
        break;
    case Reason::out_of_range:
        fprintf(out, "Parameter out of range [%u - %u]: %u\n", why.min, why.max, why.value);
        break;
    case Reason::too_large:
        fprintf(out, "Parameter out of range [%u - %u]: %s\n", why.min, why.max, why.token);
        break;
    }
}

void reject_exit(const char* name, const Rejection& why) {
    fprintf(stderr, "%s: ", name);
    print_rejection(stderr, why);
    exit(1);
}

void write_usage(FILE* out) {
    fwrite(usage_text, 1, sizeof usage_text - 1, out);
}

void usage_exit(int status) {
    write_usage(stderr);
    exit(status);
}
