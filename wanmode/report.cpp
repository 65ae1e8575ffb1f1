#include "report.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <linux/sockios.h>

#include "hint.h"
#include "keywords.h"
#include "standard_options.h"

namespace {

constexpr uint32_t report_buffer_size = 128;

// The buffer the kernel fills, for both queries in turn, seen as each record it may hold.
union ReportBuffer {
    unsigned char bytes[report_buffer_size];
    te1_settings te1;
    ProtocolRecord protocol;
};

QueryResult query(const Kernel& kernel, ifreq& block, uint32_t kind, ReportBuffer& buffer) {
    block.ifr_settings.type = kind;
    block.ifr_settings.size = report_buffer_size;
    block.ifr_settings.ifs_ifsu.raw_hdlc = &buffer.protocol.raw_hdlc;
    const RequestOutcome outcome = kernel.issue(SIOCWANDEV, block);
    return {!outcome.refused, outcome.error};
}

// A word of `table`, or "unknown" for a code it lacks.
template <class Row>
const char* word_or_unknown(uint32_t value, const Row* table) {
    return choice_name(value, table, "unknown");
}

} // namespace

void print_interface(Printer& out, const LinkSettings& settings) {
    const uint32_t kind = settings.interface_kind;
    const te1_settings& line = settings.line;
    if (kind != IF_IFACE_SYNC_SERIAL) {
        const char* word = choice_name(kind, interface_kinds, nullptr);
        if (word == nullptr) {
            if (settings.interface_query.answered) {
                out.json_string("interface", "unknown");
                out.json_number("interface_code", kind);
            } else {
                // The kind is still the query's own: the interface has no physical
                // settings, as a PVC device has none.
                out.json_string("interface", "none");
            }
            out.text("unknown interface 0x%x\n", kind);
            return;
        }
        out.string("interface", "interface %s ", word);
    } else {
        out.null("interface"); // a plain synchronous serial port: no type of its own
    }
    const char* clock = choice_name(line.clock_type, clock_kinds, nullptr);
    out.json_string("clock", clock != nullptr ? clock : "unknown");
    out.text("clock %s", clock != nullptr ? clock : "type unknown");
    if (clock_takes_rate(line.clock_type)) {
        out.number("rate", " rate %u", line.clock_rate);
    }
    out.flag("loopback", " loopback", line.loopback != 0);
    if (interface_has_slot_map(kind)) {
        char bits[33]; // the time slots, lowest first, up to the highest one in use
        size_t count = 0;
        for (uint32_t map = line.slot_map; map != 0; map >>= 1) {
            bits[count++] = (map & 1) != 0 ? '1' : '0';
        }
        bits[count] = '\0';
        out.string("slotmap", " slotmap %s", bits);
    }
    out.text("\n");
}

namespace {

void print_raw_hdlc(Printer& out, const raw_hdlc_proto& hdlc) {
    out.string("encoding", " %s", word_or_unknown(hdlc.encoding, encoding_kinds));
    out.string("parity", " %s\n", word_or_unknown(hdlc.parity, parity_kinds));
}

// The values of `record` that `values` name, each after its word.
template <class Record, size_t count>
void print_named_values(Printer& out, const NamedValue<Record> (&values)[count],
                        const Record& record) {
    for (const NamedValue<Record>& value : values) {
        out.text(" %s", value.word);
        out.number(value.word, " %u", record.*value.field);
    }
}

void print_frame_relay(Printer& out, const fr_proto& fr) {
    out.string("lmi", " lmi %s", word_or_unknown(fr.lmi, lmi_kinds));
    if (lmi_has_spec(fr.lmi)) {
        out.flag("dce", " dce", fr.dce != 0);
        print_named_values(out, lmi_values, fr);
    }
    out.text("\n");
}

void print_pvc(Printer& out, const fr_proto_pvc_info& pvc, bool ethernet) {
    char master[IFNAMSIZ + 1]; // the field need not end in a NUL
    memcpy(master, pvc.master, IFNAMSIZ);
    master[IFNAMSIZ] = '\0';
    out.json_string("protocol", "pvc");
    out.flag("ether", " (Ethernet emulation)", ethernet);
    out.number("dlci", ": DLCI %u", pvc.dlci);
    out.string("master", ", master device %s\n", master);
}

} // namespace

void print_protocol(Printer& out, uint32_t kind, const ProtocolRecord& record) {
    if (kind == IF_PROTO_FR_PVC || kind == IF_PROTO_FR_ETH_PVC) {
        out.text("Frame-Relay PVC");
        print_pvc(out, record.pvc, kind == IF_PROTO_FR_ETH_PVC);
        return;
    }
    const ProtocolKind* protocol = row_of(protocol_kinds, kind);
    if (protocol == nullptr) {
        out.json_string("protocol", "unknown");
        out.number("protocol_code", "unknown protocol %u\n", kind);
        return;
    }
    out.string("protocol", "protocol %s", protocol->word);
    switch (protocol->shape) {
    case ProtocolShape::raw_hdlc:
        print_raw_hdlc(out, record.raw_hdlc);
        break;
    case ProtocolShape::cisco:
        print_named_values(out, keepalive_values, record.cisco);
        out.text("\n");
        break;
    case ProtocolShape::frame_relay:
        print_frame_relay(out, record.fr);
        break;
    case ProtocolShape::bare:
        out.text("\n");
        break;
    }
}

void print_protocol_line(Printer& out, const LinkSettings& settings) {
    if (settings.protocol_query.answered) {
        print_protocol(out, settings.protocol_kind, settings.protocol);
    } else {
        out.null("protocol");
        out.text("no protocol set\n");
    }
}

Refusal failed_query(const LinkSettings& settings) {
    if (!protocol_asked(settings)) {
        return {SIOCWANDEV, IF_GET_IFACE, 0, settings.interface_query.error};
    }
    return {SIOCWANDEV, IF_GET_PROTO, 0, settings.protocol_query.error};
}

void write_query_failure(FILE* out, const LinkSettings& settings) {
    if (!protocol_asked(settings)) {
        fprintf(out, "unable to get interface information: %s\n",
                strerror(settings.interface_query.error));
    } else {
        // A failed query must not look like success to a script.
        fprintf(out, "unable to get protocol information: %s\n",
                strerror(settings.protocol_query.error));
    }
}

bool report_failed(const LinkSettings& settings) {
    const QueryResult& protocol = settings.protocol_query;
    return !protocol_asked(settings) || (!protocol.answered && protocol.error != EINVAL);
}

LinkSettings read_settings(const Kernel& kernel, ifreq& block) {
    LinkSettings settings;
    memset(&settings, 0, sizeof settings);
    ReportBuffer buffer{}; // a short answer leaves zeros behind it, not stack contents

    settings.interface_query = query(kernel, block, IF_GET_IFACE, buffer);
    settings.interface_kind = block.ifr_settings.type;
    settings.line = buffer.te1;
    if (!protocol_asked(settings)) {
        return settings;
    }
    settings.protocol_query = query(kernel, block, IF_GET_PROTO, buffer);
    settings.protocol_kind = block.ifr_settings.type;
    settings.protocol = buffer.protocol;
    return settings;
}

int print_settings(Printer& out, const Streams& streams, const char* name,
                   const LinkSettings& settings) {
    const bool failed = report_failed(settings);
    if (failed && out.json()) {
        // The JSON output holds whole reports only; the failure goes to the messages.
        FILE* err = streams.err;
        fprintf(err, "%s: ", name);
        write_query_failure(err, settings);
        return 1;
    }
    out.begin_object();
    out.string("ifname", "%s: ", name);
    if (protocol_asked(settings)) {
        print_interface(out, settings);
        out.text("\t");
    }
    if (failed) {
        write_query_failure(streams.out, settings); // text: the report's own last line
        return 1;
    }
    print_protocol_line(out, settings);
    out.end_object();
    return 0;
}

int report_settings(const Kernel& kernel, ifreq& block, const char* name, ReportFormat format,
                    const Streams& streams) {
    const LinkSettings settings = read_settings(kernel, block);
    Printer out(streams.out, format.json, format.pretty);
    // A failed JSON report leaves the output empty, without even the brackets.
    const bool listed = format.json && !report_failed(settings);
    if (listed) {
        out.begin_list();
    }
    const int status = print_settings(out, streams, name, settings);
    if (status != 0) {
        // Of one interface only: --all passes over the links that are no HDLC devices.
        print_hint(streams.err, name, failed_query(settings));
    }
    if (listed) {
        out.end_list();
    }
    kernel.close();
    return finish_output(streams.out, streams.err, name, status);
}
