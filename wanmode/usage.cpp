#include "usage.h"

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

void write_usage(FILE* out) {
    fwrite(usage_text, 1, sizeof usage_text - 1, out);
}
