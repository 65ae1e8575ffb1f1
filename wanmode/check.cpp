// A layer is compared as the report shows it: what the report cannot show (the rate of a
// clock from the line, the timers of Frame Relay without LMI) is no change, and a default
// that the kernel replaces counts as what it puts in its place.
#include "check.h"

#include <string.h>

#include <linux/hdlc/ioctl.h>
#include <linux/sockios.h>

#include <algorithm>

#include "hint.h"
#include "keywords.h"
#include "named_pvc.h"
#include "printer.h"
#include "report.h"
#include "standard_options.h"

namespace {

// What the kernel puts in place of the defaults that a protocol command sends (hdlc_raw.c
// and hdlc_raw_eth.c for the encoding and the parity, hdlc_fr.c for the LMI).
constexpr unsigned short kernel_encoding = ENCODING_NRZ;
constexpr unsigned short kernel_parity = PARITY_CRC16_PR1_CCITT;
constexpr unsigned short kernel_lmi = LMI_ANSI;

// The physical settings as the interface would hold them after `request`.
LinkSettings physical_then(const LinkSettings& now, const Request& request) {
    LinkSettings then = now;
    const te1_settings& sent = request.record.te1;
    // Without a type word the request names IF_IFACE_SYNC_SERIAL, which software cannot
    // set: the driver keeps the type it has.
    const bool keeps_kind = request.kind == IF_IFACE_SYNC_SERIAL && now.interface_query.answered;
    then.interface_query = {true, 0};
    then.interface_kind = keeps_kind ? now.interface_kind : request.kind;
    then.line.clock_type = sent.clock_type;
    then.line.clock_rate = sent.clock_rate;
    then.line.loopback = sent.loopback;
    // No word sets a slot map. A type word of E1 or T1 sends a map of 0, which the driver
    // takes for every time slot that carries data; a request without one is too short to
    // hold a map, and the driver keeps its own.
    then.line.slot_map = keeps_kind ? now.line.slot_map : interface_data_slots(then.interface_kind);
    return then;
}

bool same_line(const LinkSettings& a, const LinkSettings& b) {
    const te1_settings& x = a.line;
    const te1_settings& y = b.line;
    return a.interface_query.answered == b.interface_query.answered &&
           a.interface_kind == b.interface_kind && x.clock_type == y.clock_type &&
           (!clock_takes_rate(x.clock_type) || x.clock_rate == y.clock_rate) &&
           (x.loopback != 0) == (y.loopback != 0) &&
           (!interface_has_slot_map(a.interface_kind) || x.slot_map == y.slot_map);
}

// The protocol as the interface would hold it after `request`, of the row `protocol`.
LinkSettings protocol_then(const LinkSettings& now, const Request& request,
                           const ProtocolKind& protocol) {
    LinkSettings then = now;
    then.protocol_query = {true, 0};
    then.protocol_kind = request.kind;
    memset(&then.protocol, 0, sizeof then.protocol);
    const SettingsRecord& sent = request.record;
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc: {
        raw_hdlc_proto& hdlc = then.protocol.raw_hdlc;
        hdlc = sent.raw_hdlc;
        hdlc.encoding = hdlc.encoding == ENCODING_DEFAULT ? kernel_encoding : hdlc.encoding;
        hdlc.parity = hdlc.parity == PARITY_DEFAULT ? kernel_parity : hdlc.parity;
        break;
    }
    case ProtocolShape::cisco:
        then.protocol.cisco = sent.cisco;
        break;
    case ProtocolShape::frame_relay:
        then.protocol.fr = sent.fr;
        then.protocol.fr.lmi = sent.fr.lmi == LMI_DEFAULT ? kernel_lmi : sent.fr.lmi;
        break;
    case ProtocolShape::bare:
        break;
    }
    return then;
}

template <class Record, size_t count>
bool same_values(const NamedValue<Record> (&values)[count], const Record& a, const Record& b) {
    return std::all_of(values, values + count, [&](const NamedValue<Record>& value) {
        return a.*value.field == b.*value.field;
    });
}

// Whether `a` holds the protocol of `b`, whose kind is the row `protocol`'s.
bool same_protocol(const LinkSettings& a, const LinkSettings& b, const ProtocolKind& protocol) {
    if (!a.protocol_query.answered || a.protocol_kind != b.protocol_kind) {
        return false;
    }
    const ProtocolRecord& x = a.protocol;
    const ProtocolRecord& y = b.protocol;
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc:
        return x.raw_hdlc.encoding == y.raw_hdlc.encoding && x.raw_hdlc.parity == y.raw_hdlc.parity;
    case ProtocolShape::cisco:
        return same_values(keepalive_values, x.cisco, y.cisco);
    case ProtocolShape::frame_relay:
        return x.fr.lmi == y.fr.lmi &&
               (!lmi_has_spec(x.fr.lmi) ||
                ((x.fr.dce != 0) == (y.fr.dce != 0) && same_values(lmi_values, x.fr, y.fr)));
    case ProtocolShape::bare:
        break;
    }
    return true;
}

// The whole output: in JSON the object with both sides, in text their two lines, only when
// something would change. `print_side(KEY, SIDE)` writes one side under its key.
template <class Side, class PrintSide>
int write_comparison(Printer& out, const char* name, const Side& now, const Side& then,
                     bool changed, PrintSide print_side) {
    if (out.json() || changed) {
        out.begin_object();
        out.json_string("ifname", name);
        out.flag("changed", "", changed);
        out.text("%s: now: ", name);
        print_side("now", now);
        out.text("%s: then: ", name);
        print_side("then", then);
        out.end_object();
    }
    return changed ? 2 : 0;
}

// A layer of the interface's settings on one side, as the report's line `line` shows it.
void print_settings_side(Printer& out, const char* key, const LinkSettings& settings,
                         void (*line)(Printer&, const LinkSettings&)) {
    out.begin_object(key);
    line(out, settings);
    out.end_object();
}

// The PVC on one side: there or not, and under which name (null: one the kernel gives).
struct PvcSide {
    bool there;
    const char* name;
};

void print_pvc_side(Printer& out, const char* key, const NamedPvc& pvc, const PvcSide& state) {
    if (!state.there) {
        out.null(key);
        out.text("no Frame-Relay PVC%s of DLCI %u\n", pvc.ether ? " (Ethernet emulation)" : "",
                 pvc.dlci);
        return;
    }
    out.begin_object(key);
    if (state.name != nullptr) {
        out.string("ifname", "%s: ", state.name);
    } else {
        out.null("ifname");
    }
    ProtocolRecord record;
    memset(&record, 0, sizeof record);
    record.pvc.dlci = pvc.dlci;
    memcpy(record.pvc.master, pvc.card, strnlen(pvc.card, IFNAMSIZ));
    print_protocol(out, pvc.ether ? IF_PROTO_FR_ETH_PVC : IF_PROTO_FR_PVC, record);
    out.end_object();
}

int check_pvc(const Kernel& kernel, Printer& out, const char* name, const Parsed& parsed,
              FILE* err) {
    const char* pvc_name = parsed.name; // null without "name NAME"
    const NamedPvc pvc = pvc_of_request(name, parsed.request, pvc_name);
    const bool create = adds_pvc(parsed.request.kind);
    const PvcFinding finding = find_pvc(kernel, pvc, create, err);
    if (finding.outcome == PvcFinding::Outcome::refused) {
        return 1;
    }
    const bool there = finding.outcome == PvcFinding::Outcome::found;
    const PvcSide now = {there, there ? finding.holder : nullptr};
    // A create leaves the PVC under the name asked for, or under the one it has; a delete
    // leaves none.
    const PvcSide then = {create, create && pvc_name != nullptr ? pvc_name : now.name};
    const bool changed = create ? !there || strcmp(finding.holder, then.name) != 0 : there;
    return write_comparison(
        out, name, now, then, changed,
        [&](const char* key, const PvcSide& side) { print_pvc_side(out, key, pvc, side); });
}

} // namespace

int check_command(const Kernel& kernel, ifreq& block, const char* name, const Parsed& parsed,
                  ReportFormat format, const Streams& streams) {
    FILE* err = streams.err;
    const Request& request = parsed.request;
    if (request.code == SIOCDEVPRIVATE) {
        fprintf(err,
                "%s: Unable to check the private request: only the driver knows what it does\n",
                name);
        kernel.close();
        return 1;
    }
    const LinkSettings now = read_settings(kernel, block);
    if (report_failed(now)) {
        write_report_failure(err, name, now);
        print_hint(err, name, failed_query(now));
        kernel.close();
        return 1;
    }

    Printer out(streams.out, format.json, format.pretty);
    int status = 0;
    if (is_pvc_request(request)) {
        status = check_pvc(kernel, out, name, parsed, err);
    } else if (const ProtocolKind* protocol = row_of(protocol_kinds, request.kind)) {
        const LinkSettings then = protocol_then(now, request, *protocol);
        status = write_comparison(out, name, now, then, !same_protocol(now, then, *protocol),
                                  [&](const char* key, const LinkSettings& side) {
                                      print_settings_side(out, key, side, print_protocol_line);
                                  });
    } else {
        const LinkSettings then = physical_then(now, request);
        status = write_comparison(out, name, now, then, !same_line(now, then),
                                  [&](const char* key, const LinkSettings& side) {
                                      print_settings_side(out, key, side, print_interface);
                                  });
    }
    kernel.close();
    return finish_output(streams.out, err, name, status);
}
