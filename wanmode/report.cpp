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
    const RequestOutcome outcome = kernel.request(SIOCWANDEV, block);
    return {!outcome.refused, outcome.error};
}

// A word of `table`, or "unknown" for a code it lacks.
template <class Row>
const char* word_or_unknown(uint32_t value, const Row* table) {
    return choice_name(value, table, "unknown");
}

// In JSON, after a member "unknown": the code that `table` has no word for, as `code_key`.
template <class Row>
void print_unknown_code(Printer& out, const char* code_key, uint32_t value, const Row* table) {
    if (row_of(table, value) == nullptr) {
        out.json_number(code_key, value);
    }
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
    print_unknown_code(out, "clock_code", line.clock_type, clock_kinds);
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
    print_unknown_code(out, "encoding_code", hdlc.encoding, encoding_kinds);
    out.string("parity", " %s\n", word_or_unknown(hdlc.parity, parity_kinds));
    print_unknown_code(out, "parity_code", hdlc.parity, parity_kinds);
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
    print_unknown_code(out, "lmi_code", fr.lmi, lmi_kinds);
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
    if (is_pvc_protocol(kind)) {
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

namespace {

bool is_pvc(const LinkSettings& settings) {
    return settings.protocol_query.answered && is_pvc_protocol(settings.protocol_kind);
}

// The state line, after its tab: the carrier counts only while the link is up, as the
// kernel starts a card's protocol only then.
void print_state(Printer& out, const LinkSettings& settings) {
    const LinkState& state = settings.state;
    const bool up = (state.flags & IFF_UP) != 0;
    out.choice("up", "link ", up, "up", "down");
    if (up) {
        out.text(" carrier %s", state.carrier ? "on" : "off");
    }
    out.string("operstate", " operstate %s", word_or_unknown(state.operstate, operstate_kinds));
    print_unknown_code(out, "operstate_code", state.operstate, operstate_kinds);
    if (up) {
        out.json_bool("carrier", state.carrier);
    } else {
        out.null("carrier");
    }
    out.flag("dormant", " dormant", (state.flags & IFF_DORMANT) != 0);
    if (is_pvc(settings)) {
        // A PVC's carrier is on while the LMI is reliable and the PVC active.
        out.choice("active", " ", up && state.carrier, "active", "inactive");
    }
    out.text("\n");
}

} // namespace

void print_protocol_line(Printer& out, const LinkSettings& settings) {
    if (settings.protocol_query.answered) {
        print_protocol(out, settings.protocol_kind, settings.protocol);
    } else {
        out.null("protocol");
        out.text("no protocol set\n");
    }
}

namespace {

// The queries of the settings failed: the report ends before the protocol line.
bool settings_failed(const LinkSettings& settings) {
    const QueryResult& protocol = settings.protocol_query;
    return !protocol_asked(settings) || (!protocol.answered && protocol.error != EINVAL);
}

} // namespace

Refusal failed_query(const LinkSettings& settings) {
    if (!protocol_asked(settings)) {
        return {SIOCWANDEV, IF_GET_IFACE, 0, settings.interface_query.error};
    }
    if (settings_failed(settings)) {
        return {SIOCWANDEV, IF_GET_PROTO, 0, settings.protocol_query.error};
    }
    return {0, 0, 0, 0}; // the state request's failures need no hint
}

void write_query_failure(FILE* out, const LinkSettings& settings) {
    if (!protocol_asked(settings)) {
        fprintf(out, "unable to get interface information: %s\n",
                strerror(settings.interface_query.error));
    } else if (settings_failed(settings)) {
        // A failed query must not look like success to a script.
        fprintf(out, "unable to get protocol information: %s\n",
                strerror(settings.protocol_query.error));
    } else {
        fprintf(out, "unable to get link state: %s\n", strerror(settings.state_error));
    }
}

namespace {

// The state of the link that the queries went to: the kernel's interface requests take
// the name up to its first colon (an alias such as hdlc0:1 is hdlc0).
void add_state(const Kernel& kernel, const ifreq& block, LinkSettings& settings) {
    char link[IFNAMSIZ];
    memcpy(link, block.ifr_name, IFNAMSIZ);
    link[IFNAMSIZ - 1] = '\0';
    if (char* colon = strchr(link, ':'); colon != nullptr) {
        *colon = '\0';
    }
    settings.state_shown = true;
    settings.state_error = kernel.link_state(link, settings.state);
}

} // namespace

bool report_failed(const LinkSettings& settings) {
    return settings_failed(settings) || (settings.state_shown && settings.state_error != 0);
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

bool answers_generic_hdlc(const LinkSettings& settings) {
    const QueryResult& interface = settings.interface_query;
    const QueryResult& protocol = settings.protocol_query;
    auto refused_with = [](const QueryResult& query, int error) {
        return !query.answered && query.error == error;
    };
    return !refused_with(interface, EOPNOTSUPP) && !refused_with(interface, ENODEV) &&
           !(protocol_asked(settings) && refused_with(protocol, ENODEV));
}

void print_report(Printer& out, const char* name, const LinkSettings& settings) {
    out.string("ifname", "%s: ", name);
    print_interface(out, settings);
    out.text("\t");
    print_protocol_line(out, settings);
    if (settings.state_shown) {
        out.text("\t");
        print_state(out, settings);
    }
}

void write_report_failure(FILE* out, const char* name, const LinkSettings& settings) {
    fprintf(out, "%s: ", name);
    write_query_failure(out, settings);
}

int print_settings(Printer& out, const Streams& streams, const char* name,
                   const LinkSettings& settings) {
    if (!report_failed(settings)) {
        out.begin_object();
        print_report(out, name, settings);
        out.end_object();
        return 0;
    }
    if (out.json()) {
        // The JSON output holds whole reports only; the failure goes to the messages.
        write_report_failure(streams.err, name, settings);
        return 1;
    }
    // The text report's lines up to the failure, then its message as the last line.
    out.string("ifname", "%s: ", name);
    if (protocol_asked(settings)) {
        print_interface(out, settings);
        out.text("\t");
    }
    if (!settings_failed(settings)) {
        print_protocol_line(out, settings);
        out.text("\t");
    }
    write_query_failure(streams.out, settings); // text: the report's own last line
    return 1;
}

int report_settings(const Kernel& kernel, ifreq& block, const char* name, ReportFormat format,
                    const Streams& streams) {
    LinkSettings settings = read_settings(kernel, block);
    if (format.state && !report_failed(settings)) {
        add_state(kernel, block, settings);
    }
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
