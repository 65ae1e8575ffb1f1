#include "report_model.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <vector>

#include "keywords.h"

namespace {

struct Expected {
    const char* key;
    JsonValue::Kind kind;
    bool boolean = false;
    uint32_t number = 0;
    std::string text; // a string's bytes
};

class Members {
  public:
    void string(const char* key, std::string value) {
        items.push_back({key, JsonValue::Kind::string, false, 0, std::move(value)});
    }
    void number(const char* key, uint32_t value) {
        items.push_back({key, JsonValue::Kind::number, false, value, {}});
    }
    void boolean(const char* key, bool value) {
        items.push_back({key, JsonValue::Kind::boolean, value, 0, {}});
    }
    void null(const char* key) { items.push_back({key, JsonValue::Kind::null, false, 0, {}}); }

    std::vector<Expected> items;
};

// The word of a code in one of the program's tables, or "unknown" and then the code as
// `code_key`.
template <class Row>
void kind_members(Members& out, const char* key, const char* code_key, uint32_t code,
                  const Row* table) {
    const char* word = choice_name(code, table, nullptr);
    out.string(key, word != nullptr ? word : "unknown");
    if (word == nullptr) {
        out.number(code_key, code);
    }
}

template <class Record, size_t count>
void named_members(Members& out, const NamedValue<Record> (&values)[count], const Record& record) {
    for (const NamedValue<Record>& value : values) {
        out.number(value.word, record.*value.field);
    }
}

void physical_members(Members& out, const RecordedRequest& iface) {
    if (iface.refused) {
        out.string("interface", "none"); // no physical settings: EINVAL
        return;
    }
    const uint32_t kind = iface.type_after;
    const InterfaceKind* interface = row_of(interface_kinds, kind);
    if (kind == IF_IFACE_SYNC_SERIAL) {
        out.null("interface");
    } else if (interface != nullptr) {
        out.string("interface", interface->word);
    } else {
        out.string("interface", "unknown");
        out.number("interface_code", kind);
        return;
    }
    const auto line = record_as<te1_settings>(iface);
    kind_members(out, "clock", "clock_code", line.clock_type, clock_kinds);
    if (clock_takes_rate(line.clock_type)) {
        out.number("rate", line.clock_rate);
    }
    out.boolean("loopback", line.loopback != 0);
    if (interface != nullptr && interface->data_slots != 0) {
        std::string bits;
        for (uint32_t map = line.slot_map; map != 0; map >>= 1) {
            bits += (map & 1) != 0 ? '1' : '0';
        }
        out.string("slotmap", bits);
    }
}

void protocol_members(Members& out, const RecordedRequest& proto) {
    if (proto.refused) {
        out.null("protocol"); // no protocol set: EINVAL
        return;
    }
    const uint32_t kind = proto.type_after;
    if (kind == IF_PROTO_FR_PVC || kind == IF_PROTO_FR_ETH_PVC) {
        const auto pvc = record_as<fr_proto_pvc_info>(proto);
        out.string("protocol", "pvc");
        out.boolean("ether", kind == IF_PROTO_FR_ETH_PVC);
        out.number("dlci", pvc.dlci);
        out.string("master", std::string(pvc.master, strnlen(pvc.master, sizeof pvc.master)));
        return;
    }
    const ProtocolKind* protocol = row_of(protocol_kinds, kind);
    if (protocol == nullptr) {
        out.string("protocol", "unknown");
        out.number("protocol_code", kind);
        return;
    }
    out.string("protocol", protocol->word);
    switch (protocol->shape) {
    case ProtocolShape::raw_hdlc: {
        const auto hdlc = record_as<raw_hdlc_proto>(proto);
        kind_members(out, "encoding", "encoding_code", hdlc.encoding, encoding_kinds);
        kind_members(out, "parity", "parity_code", hdlc.parity, parity_kinds);
        break;
    }
    case ProtocolShape::cisco:
        named_members(out, keepalive_values, record_as<cisco_proto>(proto));
        break;
    case ProtocolShape::frame_relay: {
        const auto fr = record_as<fr_proto>(proto);
        kind_members(out, "lmi", "lmi_code", fr.lmi, lmi_kinds);
        if (lmi_has_spec(fr.lmi)) {
            out.boolean("dce", fr.dce != 0);
            named_members(out, lmi_values, fr);
        }
        break;
    }
    case ProtocolShape::bare:
        break;
    }
}

void state_members(Members& out, const RecordedRequest& proto, const StateScript& state) {
    const bool up = (state.flags & IFF_UP) != 0;
    out.boolean("up", up);
    kind_members(out, "operstate", "operstate_code", state.operstate, operstate_kinds);
    if (up) {
        out.boolean("carrier", state.carrier);
    } else {
        out.null("carrier");
    }
    out.boolean("dormant", (state.flags & IFF_DORMANT) != 0);
    const uint32_t kind = proto.type_after;
    if (!proto.refused && (kind == IF_PROTO_FR_PVC || kind == IF_PROTO_FR_ETH_PVC)) {
        out.boolean("active", up && state.carrier);
    }
}

std::string code_point(uint32_t code) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

} // namespace

bool protocol_asked(const RecordedRequest& iface) {
    return !iface.refused || iface.error == EINVAL;
}

ExpectedReport expected_report(const RecordedRequest& iface, const RecordedRequest* proto,
                               const ExpectedState* state, bool in_list) {
    ExpectedReport report;
    if (proto == nullptr) {
        const bool skipped = iface.error == EOPNOTSUPP || iface.error == ENODEV;
        report.end = in_list && skipped ? ReportEnd::skipped : ReportEnd::failed;
        report.message =
            std::string("unable to get interface information: ") + strerror(iface.error) + "\n";
    } else if (proto->refused && proto->error != EINVAL) {
        report.end = in_list && proto->error == ENODEV ? ReportEnd::skipped : ReportEnd::failed;
        report.message =
            std::string("unable to get protocol information: ") + strerror(proto->error) + "\n";
    } else if (state != nullptr && state->error != 0) {
        report.end = ReportEnd::failed;
        report.message = std::string("unable to get link state: ") + strerror(state->error) + "\n";
    }
    return report;
}

std::string report_signature(const std::string& name, const RecordedRequest& iface,
                             const RecordedRequest& proto, const ExpectedState& state, bool text) {
    Members members;
    members.string("ifname", name);
    physical_members(members, iface);
    protocol_members(members, proto);
    state_members(members, proto, state.state);
    std::vector<Expected> shown;
    for (const Expected& member : members.items) {
        const std::string key = member.key;
        if (text && (key == "clock_code" || key == "encoding_code" || key == "parity_code" ||
                     key == "lmi_code" || key == "operstate_code")) {
            continue;
        }
        if (text && key == "interface" && member.text == "none") {
            // "unknown interface 0x1", as for the kind of the query answered back.
            shown.push_back({"interface", JsonValue::Kind::string, false, 0, "unknown"});
            shown.push_back({"interface_code", JsonValue::Kind::number, false, IF_GET_IFACE, {}});
            continue;
        }
        shown.push_back(member);
    }
    std::string signature;
    for (const Expected& member : shown) {
        signature += std::string(member.key) + "=" + std::to_string(static_cast<int>(member.kind)) +
                     ":" + std::to_string(member.boolean) + ":" + std::to_string(member.number) +
                     ":" + member.text + ";";
    }
    return signature;
}

bool string_holds(const JsonValue& value, const std::string& bytes, std::string& why) {
    if (value.kind != JsonValue::Kind::string) {
        why = std::string(kind_name(value.kind)) + " where a string belongs";
        return false;
    }
    size_t next = 0;
    for (size_t at = 0; at < bytes.size();) {
        uint32_t code = 0;
        const bool valid = next_utf8(bytes, at, code);
        if (!valid) {
            code = static_cast<unsigned char>(bytes[at++]);
        }
        const std::string where = " at character " + std::to_string(next) + " of " + value.token;
        if (next >= value.chars.size()) {
            why = "the string ends early" + where;
            return false;
        }
        const JsonChar& ch = value.chars[next++];
        if (ch.code != code) {
            why = code_point(ch.code) + " in place of " + code_point(code) +
                  (valid ? "" : " (a byte that is no UTF-8)") + where;
            return false;
        }
        const bool must_escape = !valid || code < 0x20 || code == '"' || code == '\\';
        const bool may_escape = must_escape || code == 0x7f || (code >= 0x80 && code <= 0x9f);
        if (must_escape != ch.escaped && !(may_escape && ch.escaped)) {
            why = code_point(code) + (ch.escaped ? " escaped" : " not escaped") + where;
            return false;
        }
    }
    if (next != value.chars.size()) {
        why = "the string goes on past its bytes: " + value.token;
        return false;
    }
    return true;
}

bool object_matches(const JsonValue& object, const std::string& name, const RecordedRequest& iface,
                    const RecordedRequest& proto, const ExpectedState* state, std::string& why) {
    if (object.kind != JsonValue::Kind::object) {
        why = std::string(kind_name(object.kind)) + " where an interface's object belongs";
        return false;
    }
    Members expected;
    expected.string("ifname", name);
    physical_members(expected, iface);
    protocol_members(expected, proto);
    if (state != nullptr) {
        state_members(expected, proto, state->state);
    }
    const auto& items = expected.items;
    for (size_t i = 0; i < items.size() || i < object.items.size(); ++i) {
        if (i >= object.items.size()) {
            why = std::string("member \"") + items[i].key + "\" missing";
            return false;
        }
        const JsonValue& key = object.keys[i];
        const JsonValue& value = object.items[i];
        if (i >= items.size()) {
            why = "a member too many: " + key.token;
            return false;
        }
        const Expected& want = items[i];
        std::string detail;
        if (!string_holds(key, want.key, detail)) {
            why = std::string("member ") + std::to_string(i) + " is " + key.token + ", not \"" +
                  want.key + "\"";
            return false;
        }
        const std::string of = std::string(" for \"") + want.key + "\"";
        if (value.kind != want.kind) {
            why = std::string(kind_name(value.kind)) + " in place of " + kind_name(want.kind) + of;
            return false;
        }
        switch (want.kind) {
        case JsonValue::Kind::boolean:
            if (value.boolean != want.boolean) {
                why = std::string(want.boolean ? "false" : "true") + " in place of " +
                      (want.boolean ? "true" : "false") + of;
                return false;
            }
            break;
        case JsonValue::Kind::number:
            if (value.token != std::to_string(want.number)) {
                why = value.token + " in place of " + std::to_string(want.number) + of;
                return false;
            }
            break;
        case JsonValue::Kind::string:
            if (!string_holds(value, want.text, detail)) {
                why = detail + of;
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}
