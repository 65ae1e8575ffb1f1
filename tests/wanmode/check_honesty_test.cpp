// --check against what the command then does. On a model of the card that keeps its settings
// as Linux's generic HDLC layer (drivers/net/wan/hdlc*.c) and the emulated card of the system
// test (tests/system/modules/wanemu.c) do, every command line that the keyword tables make is
// checked (-j), run and reported (-j), from a few states of the card: once the command has
// run, "then" is what the report shows and --check of the same command exits 0; where
// --check refuses a command, the command fails too, with the same message. A new row of a
// table is one more command line here.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>
#include <linux/sockios.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "expected.h"
#include "in_process.h"
#include "json_support.h"
#include "keywords.h"
#include "scripted_kernel.h"

namespace {

using Words = std::vector<std::string>;

// What one port holds. The ports are down, so the protocol layer takes every change.
struct Port {
    bool has_line = true; // false: a line fixed in hardware, without physical settings
    uint32_t iface = IF_IFACE_V35;
    // Rate, clock, loopback and slot map, in that order. Every kind of line is kept in this longer
    // record; the map stays 0 for a kind that has none.
    te1_settings line = {0, CLOCK_EXT, 0, 0};
    uint32_t protocol = 0; // IF_PROTO_*; 0: none attached
    raw_hdlc_proto raw_hdlc = {};
    cisco_proto cisco = {};
    fr_proto fr = {};
};

// The two kinds whose record ends in a slot map; set_line and line_size choose the record by this.
bool is_te1(uint32_t iface) {
    return iface == IF_IFACE_E1 || iface == IF_IFACE_T1;
}

// The size get_line demands of the caller's buffer and reports back, so a V.35 port never shows a
// slot map.
uint32_t line_size(uint32_t iface) {
    return is_te1(iface) ? sizeof(te1_settings) : sizeof(sync_serial_settings);
}

// The emulated card's line: IF_IFACE_SYNC_SERIAL keeps the kind, a record too short for a
// slot map keeps the map, and a map of 0 is every time slot that carries data.
int set_line(Port& port, const if_settings& ifs) {
    // From here on the kind the port will have counts, except in the size check below, which also
    // looks at the kind the request names.
    const uint32_t iface = ifs.type == IF_IFACE_SYNC_SERIAL ? port.iface : ifs.type;
    // A request that names E1 or T1 must bring the whole record. One of type IF_IFACE_SYNC_SERIAL
    // may be shorter even on an E1 port, and that is the case that keeps the map.
    if (ifs.size < sizeof(sync_serial_settings) ||
        (is_te1(ifs.type) && ifs.size < sizeof(te1_settings))) {
        return EINVAL;
    }
    // This asks for the resulting kind, not the requested one: a full-sized IF_IFACE_SYNC_SERIAL
    // request on an E1 port does carry a map.
    const bool has_map = is_te1(iface) && ifs.size >= sizeof(te1_settings);
    te1_settings line = {};
    // sync_serial_settings has the same leading fields as te1_settings, so the short copy fills
    // rate, clock and loopback and leaves the map at the 0 set above.
    memcpy(&line, ifs.ifs_ifsu.te1, has_map ? sizeof(te1_settings) : sizeof(sync_serial_settings));
    // With these two clocks the rate is not the port's to choose, so any rate sent is stored as 0
    // and the report shows none. The internal clocks need a rate other than 0, and any other clock
    // type is refused.
    if (line.clock_type == CLOCK_EXT || line.clock_type == CLOCK_TXFROMRX) {
        line.clock_rate = 0;
    } else if ((line.clock_type != CLOCK_INT && line.clock_type != CLOCK_TXINT) ||
               line.clock_rate == 0) {
        return EINVAL;
    }
    if (line.loopback > 1) {
        return EINVAL;
    }
    // One bit for each slot, slot 0 lowest. E1 has 32 slots and slot 0 carries no data, which
    // leaves bits 1 to 31; T1 has 24, bits 0 to 23. For other kinds the value is not used.
    const uint32_t data_slots = iface == IF_IFACE_E1 ? 0xfffffffeu : 0x00ffffffu;
    if (!is_te1(iface)) {
        line.slot_map = 0;
    } else if (!has_map) {
        // The old map is taken over without a check against data_slots; it was checked when it was
        // stored.
        line.slot_map = port.line.slot_map;
    } else if (line.slot_map == 0) {
        line.slot_map = data_slots;
    } else if ((line.slot_map & ~data_slots) != 0) {
        return EINVAL;
    }
    // The port is written only after the last check, so a refused request leaves the kind and the
    // line as they were.
    port.iface = iface;
    port.line = line;
    return 0;
}

int get_line(const Port& port, if_settings& ifs) {
    if (!port.has_line) {
        return EINVAL; // no protocol claims IF_GET_IFACE
    }
    // The kind is filled in before the size is checked. That does no harm on ENOBUFS, because
    // request() passes a copy of the settings and drops it on an error.
    ifs.type = port.iface;
    const uint32_t size = line_size(port.iface);
    if (ifs.size < size) {
        return ENOBUFS;
    }
    memcpy(ifs.ifs_ifsu.te1, &port.line, size);
    ifs.size = size;
    return 0;
}

// The card's controller: which encodings and CRCs a protocol may attach with.
bool attaches(const Port& port, unsigned encoding, unsigned parity) {
    // The range tests rely on the kernel's constants being numbered in a row. The DEFAULT values
    // lie below both ranges, so set_protocol has to replace them before it asks.
    if (port.has_line) {
        return encoding >= ENCODING_NRZ && encoding <= ENCODING_MANCHESTER &&
               parity >= PARITY_NONE && parity <= PARITY_CRC32_PR1_CCITT;
    }
    // A fixed line takes fewer: NRZ or NRZI only, and neither of the two 16-bit CRCs that are not
    // CCITT.
    return (encoding == ENCODING_NRZ || encoding == ENCODING_NRZI) &&
           (parity == PARITY_NONE || parity == PARITY_CRC16_PR0_CCITT ||
            parity == PARITY_CRC16_PR1_CCITT || parity == PARITY_CRC32_PR0_CCITT ||
            parity == PARITY_CRC32_PR1_CCITT);
}

// The timers and counters must hold even for LMI_NONE. n392 may not exceed n393: 3 of 4 passes, 5
// of 4 is refused. LMI_DEFAULT is not in the list, so it must be resolved before the call.
bool fr_valid(const fr_proto& fr) {
    const bool lmi =
        fr.lmi == LMI_NONE || fr.lmi == LMI_ANSI || fr.lmi == LMI_CCITT || fr.lmi == LMI_CISCO;
    return lmi && fr.t391 >= 1 && fr.t392 >= 2 && fr.n391 >= 1 && fr.n392 >= 1 &&
           fr.n393 >= fr.n392 && fr.n393 <= 32 && fr.dce <= 1;
}

// The protocols of Debian's kernel, which builds no X.25.
int set_protocol(Port& port, const if_settings& ifs) {
    // All changes go into a copy, and each refusal returns before the copy is stored, so a command
    // that fails leaves the old protocol and its record in place.
    Port next = port;
    switch (ifs.type) {
    case IF_PROTO_HDLC:
    case IF_PROTO_HDLC_ETH:
        memcpy(&next.raw_hdlc, ifs.ifs_ifsu.raw_hdlc, sizeof next.raw_hdlc);
        // The defaults are stored as the values they stand for, so a later report names nrz and
        // crc16-itu instead of a default; attaches() also depends on it.
        if (next.raw_hdlc.encoding == ENCODING_DEFAULT) {
            next.raw_hdlc.encoding = ENCODING_NRZ;
        }
        if (next.raw_hdlc.parity == PARITY_DEFAULT) {
            next.raw_hdlc.parity = PARITY_CRC16_PR1_CCITT;
        }
        if (!attaches(port, next.raw_hdlc.encoding, next.raw_hdlc.parity)) {
            return EINVAL;
        }
        break;
    case IF_PROTO_CISCO:
        memcpy(&next.cisco, ifs.ifs_ifsu.cisco, sizeof next.cisco);
        if (next.cisco.interval < 1 || next.cisco.timeout < 2) {
            return EINVAL;
        }
        break;
    case IF_PROTO_FR:
        memcpy(&next.fr, ifs.ifs_ifsu.fr, sizeof next.fr);
        // Resolved before fr_valid, which would refuse LMI_DEFAULT.
        next.fr.lmi = next.fr.lmi == LMI_DEFAULT ? LMI_ANSI : next.fr.lmi;
        if (!fr_valid(next.fr)) {
            return EINVAL;
        }
        break;
    case IF_PROTO_PPP:
        break;
    // The PVC requests do not get this far, since request() takes them out first.
    default:
        return EINVAL;
    }
    // Records of protocols attached earlier stay in the port, but get_protocol reads only the
    // record that belongs to this kind.
    next.protocol = ifs.type;
    port = next;
    return 0;
}

// The counterpart of set_protocol: it picks the record of the attached protocol, then answers with
// the kind and, where there is one, the record.
int get_protocol(const Port& port, if_settings& ifs) {
    const void* record = nullptr;
    uint32_t size = 0;
    switch (port.protocol) {
    case 0:
        return EINVAL; // no protocol claims IF_GET_PROTO
    case IF_PROTO_HDLC:
    case IF_PROTO_HDLC_ETH:
        record = &port.raw_hdlc;
        size = sizeof port.raw_hdlc;
        break;
    case IF_PROTO_CISCO:
        record = &port.cisco;
        size = sizeof port.cisco;
        break;
    case IF_PROTO_FR:
        record = &port.fr;
        size = sizeof port.fr;
        break;
    default:
        break; // PPP: the kind alone
    }
    ifs.type = port.protocol;
    // PPP succeeds with the kind alone; the caller's buffer and size are left as they came.
    if (record == nullptr) {
        return 0;
    }
    if (ifs.size < size) {
        return ENOBUFS;
    }
    // The members of ifs_ifsu are pointers in one union, so the copy through raw_hdlc reaches the
    // buffer whichever record it is.
    memcpy(ifs.ifs_ifsu.raw_hdlc, record, size);
    return 0;
}

// These requests make or remove a link, so they belong to the links underneath and not to the
// settings of a port.
bool is_pvc_operation(uint32_t type) {
    return type == IF_PROTO_FR_ADD_PVC || type == IF_PROTO_FR_DEL_PVC ||
           type == IF_PROTO_FR_ADD_ETH_PVC || type == IF_PROTO_FR_DEL_ETH_PVC;
}

// The ports answer their own SIOCWANDEV requests, the PVC requests only under Frame Relay;
// everything else, the PVCs, the walk and the renames, is the modelled kernel's.
class ModelKernel {
  public:
    // `ports` holds the settings only. A port also needs an entry of the same name in `links`, or
    // the walk and the link states would not know it.
    ModelKernel(std::map<std::string, Port> ports, std::vector<FakeLink> links)
        : ports_(std::move(ports)), links_(std::move(links)) {}
    // A Kernel made by kernel() carries the address of this object, so the model must stay where
    // it is.
    ModelKernel(const ModelKernel&) = delete;
    ModelKernel& operator=(const ModelKernel&) = delete;

    // The result points back to this model and must not outlive it. Several may be made from one
    // model, and all of them see the same ports and links.
    Kernel kernel() {
        // Every call but the requests goes to the modelled kernel underneath.
        static constexpr KernelCalls calls = {
            .open = [](void* s) { return of(s).rest().open(); },
            .request = [](void* s, unsigned long code,
                          ifreq& block) { return of(s).request(code, block); },
            .walk_links = [](void* s, LinkVisit visit,
                             void* context) { return of(s).rest().walk_links(visit, context); },
            .close = [](void* s) { of(s).rest().close(); },
            .link_state = [](void* s, const char* name,
                             LinkState& out) { return of(s).rest().link_state(name, out); },
            .open_events = [](void* s) { return of(s).rest().open_events(); },
            .next_event = [](void* s, char* buffer,
                             size_t size) { return of(s).rest().next_event(buffer, size); },
            .drop_events = [](void* s, char* buffer,
                              size_t size) { of(s).rest().drop_events(buffer, size); },
            .wait_output = [](void* s, int fd) { return of(s).rest().wait_output(fd); },
            .close_events = [](void* s) { of(s).rest().close_events(); },
        };
        return Kernel(calls, this);
    }

    // The link that is the PVC of `dlci` on hdlc0, or "".
    std::string pvc_holder(uint32_t dlci, bool ether) const {
        // The state is read as words such as "pvc0=16" and "pvceth0=e16", some with a "^" at the
        // end. For DLCI 16 with Ethernet the text to find is "=e16".
        const std::string wanted = "=" + std::string(ether ? "e" : "") + std::to_string(dlci);
        // The space added at the end closes the last word, so the loop needs no separate step for
        // it.
        const std::string state = links_.state() + " ";
        for (size_t start = 0, end; (end = state.find(' ', start)) != std::string::npos;
             start = end + 1) {
            std::string link = state.substr(start, end - start);
            // The mark has to go first, or "pvc0=16^" would not equal "=16".
            if (!link.empty() && link.back() == '^') {
                link.pop_back();
            }
            const size_t at = link.find('=');
            // Everything from "=" on is compared, so DLCI 16 does not match "=160", and the plain
            // PVC does not match "=e16".
            if (at != std::string::npos && link.substr(at) == wanted) {
                return link.substr(0, at);
            }
        }
        return "";
    }

  private:
    static ModelKernel& of(void* state) { return *static_cast<ModelKernel*>(state); }
    Kernel rest() { return links_.kernel(); }

    // Each SIOCWANDEV request on a port is sorted by its type: PVC operation, query, line or
    // protocol. A true first member of the outcome marks a failure, with the errno beside it.
    RequestOutcome request(unsigned long code, ifreq& block) {
        // The length is bounded because a name that fills all IFNAMSIZ bytes has no terminator.
        const auto port =
            ports_.find(std::string(block.ifr_name, strnlen(block.ifr_name, IFNAMSIZ)));
        // Links that are not ports, such as the PVCs, are answered underneath, which is how the
        // report of a PVC reaches its own settings.
        if (code != SIOCWANDEV || port == ports_.end()) {
            return rest().request(code, block);
        }
        const uint32_t type = block.ifr_settings.type;
        // Tested before the other types, as a PVC request would otherwise fall through to
        // set_protocol and be refused there.
        if (is_pvc_operation(type)) {
            return port->second.protocol == IF_PROTO_FR ? rest().request(code, block)
                                                        : RequestOutcome{true, EINVAL};
        }
        // Linux copies the block back only on success.
        if_settings settings = block.ifr_settings;
        int error = 0;
        if (type == IF_GET_IFACE) {
            error = get_line(port->second, settings);
        } else if (type == IF_GET_PROTO) {
            // The kinds come from wanmode's own table, so a new row there is treated as a line
            // request here without a change. IF_IFACE_SYNC_SERIAL is named apart because it stands
            // for "keep the kind".
            error = get_protocol(port->second, settings);
        } else if (type == IF_IFACE_SYNC_SERIAL || row_of(interface_kinds, type) != nullptr) {
            error = port->second.has_line ? set_line(port->second, settings) : EINVAL;
        } else {
            error = set_protocol(port->second, settings);
        }
        if (error != 0) {
            return {true, error};
        }
        block.ifr_settings = settings;
        return {false, 0};
    }

    std::map<std::string, Port> ports_;
    // PVCs that a command adds or removes change here, and pvc_holder reads them back from here.
    ScriptedKernel links_;
};

// The commands, from the keyword tables.

enum class Layer : uint8_t { physical, protocol, pvc };

// The words leave out the interface name, which expect_honest puts in front. The layer says which
// part of the report the command is compared on.
struct CommandLine {
    Words words;
    Layer layer;
};

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// No word, or `before` and then one of the table's words.
template <class Row>
std::vector<Words> optional_row(const Row* rows, const Words& before = {}) {
    // The first choice is the empty one, so a product of several tables also holds the commands
    // that leave a word out.
    std::vector<Words> choices = {{}};
    for (; rows->word != nullptr; ++rows) {
        choices.push_back(before + Words{rows->word});
    }
    return choices;
}

// No value, or one of them alone at its least, next to its default, and at its most.
template <class Record, size_t count>
std::vector<Words> named_value_choices(const NamedValue<Record> (&values)[count]) {
    std::vector<Words> choices = {{}};
    for (const NamedValue<Record>& value : values) {
        // The middle number is one past the default on purpose: if the command lost the value, the
        // report would show the default and the two would differ.
        for (uint32_t number : {value.min, value.fallback + 1, value.max}) {
            choices.push_back({value.word, std::to_string(number)});
        }
    }
    return choices;
}

// Every combination of kind, clock and loopback, each of which may be absent.
std::vector<CommandLine> physical_lines() {
    std::vector<CommandLine> lines;
    std::vector<Words> clocks = {{}};
    for (const ClockKind* clock = clock_kinds; clock->word != nullptr; ++clock) {
        clocks.push_back({"clock", clock->word});
        // A clock that takes a rate is tried with and without one. Without it, "clock int" ends at
        // 64000, so 2048000 shows whether the given rate was used.
        if (clock->takes_rate) {
            clocks.push_back({"clock", clock->word, "rate", "2048000"});
        }
    }
    for (const Words& type : optional_row(interface_kinds)) {
        for (const Words& clock : clocks) {
            for (const Words& loopback : optional_row(loopback_words)) {
                const Words words = type + clock + loopback;
                // With no words at all the command line would ask for a report and change nothing.
                if (!words.empty()) {
                    lines.push_back({words, Layer::physical});
                }
            }
        }
    }
    return lines;
}

// Encodings and parities are combined in full, while the Cisco and LMI values are tried one at a
// time, which keeps the number of runs down.
std::vector<Words> protocol_parameters(const ProtocolKind& protocol) {
    std::vector<Words> choices;
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc:
        for (const Words& encoding : optional_row(encoding_kinds)) {
            for (const Words& parity : optional_row(parity_kinds)) {
                choices.push_back(encoding + parity);
            }
        }
        break;
    case ProtocolShape::cisco:
        choices = named_value_choices(keepalive_values);
        break;
    case ProtocolShape::frame_relay:
        // One choice without words, not an empty list: protocol_lines makes one command for each
        // choice, so an empty list would drop the bare "fr". The same holds for the bare protocols
        // below.
        choices = {{}};
        for (const LmiKind* lmi = lmi_kinds; lmi->word != nullptr; ++lmi) {
            const Words type = {"lmi", lmi->word};
            choices.push_back(type);
            // Only these LMI kinds are given "dce" and the timer values; the others are tried
            // alone.
            if (lmi->has_spec) {
                choices.push_back(type + Words{"dce"});
                for (const Words& value : named_value_choices(lmi_values)) {
                    choices.push_back(type + value);
                }
            }
        }
        break;
    case ProtocolShape::bare:
        choices = {{}};
        break;
    }
    return choices;
}

std::vector<CommandLine> protocol_lines() {
    std::vector<CommandLine> lines;
    for (const ProtocolKind* protocol = protocol_kinds; protocol->word != nullptr; ++protocol) {
        for (const Words& parameters : protocol_parameters(*protocol)) {
            lines.push_back({Words{protocol->word} + parameters, Layer::protocol});
        }
    }
    return lines;
}

// The same DLCI is used in the commands, in the starting links and in the search after the
// command; with different numbers the PVCs of a start would not be the ones the commands are
// about.
constexpr uint32_t dlci = 16;

// Four lines for each operation: plain or Ethernet, with or without the name fr16. That name is
// the one pvc_starts gives to different kinds of links.
std::vector<CommandLine> pvc_lines() {
    std::vector<CommandLine> lines;
    for (const KeywordEntry* operation = pvc_operations; operation->word != nullptr; ++operation) {
        for (const Words& ether : {Words{}, Words{"ether"}}) {
            for (const Words& name : {Words{}, Words{"name", "fr16"}}) {
                lines.push_back(
                    {Words{operation->word} + ether + Words{std::to_string(dlci)} + name,
                     Layer::pvc});
            }
        }
    }
    return lines;
}

// The states the card starts from.

struct Start {
    const char* what;
    std::map<std::string, Port> ports;
    std::vector<FakeLink> links; // after the card hdlc0
};

Port port_of(uint32_t iface, te1_settings line, uint32_t protocol = 0) {
    Port port;
    port.iface = iface;
    port.line = line;
    port.protocol = protocol;
    return port;
}

// The record is in the order t391, t392, n391, n392, n393, LMI, DCE, and fr_valid would accept it.
Port frame_relay_port() {
    Port port = port_of(IF_IFACE_V35, {0, CLOCK_EXT, 0, 0}, IF_PROTO_FR);
    port.fr = {10, 15, 6, 3, 4, LMI_ANSI, 0};
    return port;
}

// These ports are filled in directly, past set_line and set_protocol, so they must hold only what
// those would have stored: rate 0 under txfromrx, for instance, and a T1 map within 24 bits.
std::vector<Start> settings_starts() {
    Port e1 = port_of(IF_IFACE_E1, {2048000, CLOCK_INT, 1, 0x0000fffeu}, IF_PROTO_CISCO);
    e1.cisco = {5, 15};
    Port t1 = port_of(IF_IFACE_T1, {0, CLOCK_TXFROMRX, 0, 0x00ffffffu}, IF_PROTO_FR);
    t1.fr = {20, 30, 7, 5, 9, LMI_NONE, 1};
    Port x21 = port_of(IF_IFACE_X21, {64000, CLOCK_TXINT, 0, 0}, IF_PROTO_HDLC_ETH);
    x21.raw_hdlc = {ENCODING_NRZI, PARITY_CRC32_PR1_CCITT};
    // The kind 0 and the empty line are never read, because has_line is false.
    Port fixed = port_of(0, {}, IF_PROTO_PPP);
    fixed.has_line = false;
    return {
        {"a fresh port", {{"hdlc0", Port{}}}, {}},
        {"E1 on some slots, Cisco HDLC", {{"hdlc0", e1}}, {}},
        {"T1, Frame Relay without LMI", {{"hdlc0", t1}}, {}},
        {"X.21, raw HDLC with Ethernet", {{"hdlc0", x21}}, {}},
        {"a fixed line, PPP", {{"hdlc0", fixed}}, {}},
        {"Frame Relay", {{"hdlc0", frame_relay_port()}}, {}},
    };
}

// hdlc0 runs Frame Relay in each of these, so the PVC requests get through; what varies is who
// holds the DLCI and what, if anything, is called fr16.
std::vector<Start> pvc_starts() {
    const std::map<std::string, Port> card = {{"hdlc0", frame_relay_port()}};
    std::map<std::string, Port> with_port = card;
    // As a port, fr16 answers its queries from here, and without a protocol it answers the
    // protocol query with EINVAL.
    with_port["fr16"] = Port{};
    return {
        {"no PVC", card, {}},
        {"the kernel's names", card, {pvc_link("pvc0", dlci), pvc_link("pvceth0", dlci, true)}},
        {"the name is the plain PVC", card, {pvc_link("fr16", dlci)}},
        {"the name is the Ethernet PVC", card, {pvc_link("fr16", dlci, true)}},
        {"another name of its own", card, {pvc_link("wan16", dlci), pvc_link("wan17", dlci, true)}},
        {"the name is a port without a protocol",
         with_port,
         {state_link("fr16", 0, 0, false), pvc_link("pvc0", dlci)}},
        {"the name is an Ethernet link", card, {ethernet_link("fr16")}},
    };
}

// The property for one command line from one start.

struct Tally {
    std::vector<std::string> faults;
    std::map<Layer, int> changed; // lines that --check found to change something, and did
};

JsonValue json_of(const std::string& text) {
    JsonValue value;
    std::string why;
    read_json(text, value, why);
    return value;
}

// What the interface shows after the command, as "then" must show it.
std::string shown_after(ModelKernel& model, const CommandLine& line, const JsonValue& then) {
    const Kernel kernel = model.kernel();
    // These two layers are read from the report of hdlc0 itself; a PVC has to be found first and
    // is then read from its own report.
    if (line.layer != Layer::pvc) {
        const JsonValue report = json_of(run_wanmode_on(kernel, {"-j", "hdlc0"}).out);
        return report.items.empty() ? "no report"
                                    : layer_members(report.items[0], line.layer == Layer::protocol);
    }
    const bool ether = std::find(line.words.begin(), line.words.end(), "ether") != line.words.end();
    // pvc_lines always puts a word after "name", so the one after this position exists.
    const auto named_at = std::find(line.words.begin(), line.words.end(), "name");
    std::string holder = model.pvc_holder(dlci, ether);
    // With a name the command is about that name: a PVC under another is no PVC of it.
    if (named_at != line.words.end() && holder != *(named_at + 1)) {
        holder.clear();
    }
    // The same word then_shown gives for a null "then": the command is expected to leave no such
    // PVC.
    if (holder.empty()) {
        return "null";
    }
    const JsonValue report = json_of(run_wanmode_on(kernel, {"-j", holder}).out);
    // "then" names the PVC where it knows the name; null is the kernel's own.
    const JsonValue name = member(then, "ifname");
    // A name foretold wrongly adds "named ...: " to the text. then_shown never writes that, so the
    // comparison fails and the fault shows the real name.
    const std::string named = name.kind == JsonValue::Kind::null ? "" : utf8_of(name);
    return (named.empty() || named == holder ? "" : "named " + holder + ": ") +
           (report.items.empty() ? "no report" : layer_members(report.items[0], true));
}

// Writes "then" in the form shown_after uses, so that the two compare as strings. A PVC counts as
// protocol settings in both.
std::string then_shown(const CommandLine& line, const JsonValue& then) {
    if (then.kind == JsonValue::Kind::null) {
        return "null";
    }
    return layer_members(then, line.layer == Layer::protocol || line.layer == Layer::pvc);
}

// Check, command, report and second check run in this order on one model, made anew for each
// command line so that no command sees what another one left.
void expect_honest(const Start& start, const CommandLine& line, Tally& tally) {
    std::map<std::string, Port> ports = start.ports;
    std::vector<FakeLink> links = {card_link("hdlc0")};
    links.insert(links.end(), start.links.begin(), start.links.end());
    ModelKernel model(ports, links);
    const Kernel kernel = model.kernel();
    const Words command = Words{"hdlc0"} + line.words;
    const std::string what = std::string(start.what) + ": " + joined(line.words) + ": ";

    // This runs before the command on the same model, so a --check that changed anything would
    // also disturb what follows.
    const RunResult check = run_wanmode_on(kernel, Words{"-c", "-j"} + command);
    const RunResult apply = run_wanmode_on(kernel, command);
    if (check.status == 1) {
        // The whole of standard error is compared, so a refusal for another reason is a fault too.
        if (apply.status == 0 || apply.err != check.err) {
            tally.faults.push_back(what + "--check refused (" + check.err + ") but the command " +
                                   (apply.status == 0 ? "ran" : "said " + apply.err));
        }
        return;
    }
    // Past the refusals, 0 means nothing would change and 2 that something would.
    if (check.status != 0 && check.status != 2) {
        tally.faults.push_back(what + "--check exited " + std::to_string(check.status));
        return;
    }
    const JsonValue object = json_of(check.out);
    const JsonValue then = member(object, "then");
    // Status 0 must go with equal "now" and "then", and 2 with different ones; the canonical form
    // is used so that only the values count.
    if ((check.status == 0) != (canonical_json(member(object, "now")) == canonical_json(then))) {
        tally.faults.push_back(what + "--check exited " + std::to_string(check.status) + ": " +
                               check.out);
    }
    // --check may accept what the kernel then refuses, such as an encoding a fixed line cannot
    // take; that is not counted as a fault.
    if (apply.status != 0) {
        return; // refused by the kernel: nothing changed to compare
    }
    const std::string expected = shown_after(model, line, then);
    const std::string predicted = then_shown(line, then);
    if (predicted != expected) {
        tally.faults.push_back(what + "then " + predicted + ", after it " + expected);
    }
    // A command repeated on its own result must find nothing to change. Without -j the output is
    // text, which goes into the fault as it is.
    const RunResult again = run_wanmode_on(kernel, Words{"-c"} + command);
    if (again.status != 0) {
        tally.faults.push_back(what + "--check after it exited " + std::to_string(again.status) +
                               ": " + again.out + again.err);
    }
    // Reached only when the command succeeded, so a status of 2 that the kernel then refused does
    // not count as a change.
    tally.changed[line.layer] += check.status == 2 ? 1 : 0;
}

// Runs every line from every start and collects the faults, so one failure shows all that is wrong
// and not just the first case.
void expect_all_honest(const std::vector<Start>& starts, const std::vector<CommandLine>& lines,
                       const std::vector<Layer>& layers) {
    Tally tally;
    for (const Start& start : starts) {
        for (const CommandLine& line : lines) {
            expect_honest(start, line, tally);
        }
    }
    std::string shown;
    // At most 20 faults are printed; the message gives the full number.
    for (size_t i = 0; i < tally.faults.size() && i < 20; ++i) {
        shown += tally.faults[i] + "\n";
    }
    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " dishonest:\n" << shown;
    // A model that refused every command would prove nothing.
    for (Layer layer : layers) {
        // A layer without an entry reads as 0 and so fails as well.
        EXPECT_GT(tally.changed[layer], 0) << "no change made at layer " << static_cast<int>(layer);
    }
}

TEST(CheckHonesty, PhysicalAndProtocolCommands) {
    // The lines of each layer run from all the starts, and at least one of them has to make a
    // change.
    expect_all_honest(settings_starts(), physical_lines(), {Layer::physical});
    expect_all_honest(settings_starts(), protocol_lines(), {Layer::protocol});
}

TEST(CheckHonesty, PvcCommands) {
    expect_all_honest(pvc_starts(), pvc_lines(), {Layer::pvc});
}

// The model itself, where the property leans on it: a map of 0 is every slot of data, a
// request too short for a map keeps it, and the kernel's defaults fill a protocol's record.
TEST(CheckHonesty, TheModelKeepsWhatTheCardKeeps) {
    // One model for all the steps: each builds on the settings the one before it left, so their
    // order matters.
    ModelKernel model({{"hdlc0", Port{}}}, {card_link("hdlc0")});
    const Kernel kernel = model.kernel();
    const struct {
        // Without the interface name. The slot maps in the reports begin with slot 0: "0" and 31
        // ones is E1 without its slot 0, 24 ones is all of T1.
        Words command;
        std::string report;
    } steps[] = {
        {{"e1", "clock", "ext"},
         "hdlc0: interface e1 clock ext slotmap 0" + std::string(31, '1') +
             "\n\tno protocol set\n"},
        {{"clock", "int"},
         "hdlc0: interface e1 clock int rate 64000 slotmap 0" + std::string(31, '1') +
             "\n\tno protocol set\n"},
        {{"t1", "clock", "txfromrx"},
         "hdlc0: interface t1 clock txfromrx slotmap " + std::string(24, '1') +
             "\n\tno protocol set\n"},
        {{"hdlc"},
         "hdlc0: interface t1 clock txfromrx slotmap " + std::string(24, '1') +
             "\n\tprotocol hdlc nrz crc16-itu\n"},
        {{"fr", "lmi", "none"},
         "hdlc0: interface t1 clock txfromrx slotmap " + std::string(24, '1') +
             "\n\tprotocol fr lmi none\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(joined(step.command));
        // The command must succeed before the report is read, or the report would show the step
        // before.
        EXPECT_EQ(run_wanmode_on(kernel, Words{"hdlc0"} + step.command).status, 0);
        EXPECT_EQ(run_wanmode_on(kernel, {"hdlc0"}).out, step.report);
    }
}

} // namespace
