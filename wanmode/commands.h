// The commands of wanmode. None returns: each ends the process or hands over to the next.
#pragma once

// Shows the interface's physical and protocol settings.
[[noreturn]] void report_settings();
// Physical layer: interface type, clock, rate and loopback.
[[noreturn]] void apply_physical();
// Line protocol: hdlc, hdlc-eth, cisco, fr, ppp, x25.
[[noreturn]] void apply_protocol();
// The protocol handlers return once the kernel has taken their request.
void apply_raw_hdlc(int ethernet_emulation);
void apply_cisco();
void apply_frame_relay();
// PVC creation and deletion, then the private request, then the usage text.
[[noreturn]] void apply_pvc();
[[noreturn]] void private_request();

// The entry: the whole run for an argument vector.
[[noreturn]] void wanmode_main(int argc, char** argv);
