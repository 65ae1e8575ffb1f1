// The words of the command language and the kernel codes they stand for, one row per kind.
//
// A row holds all there is of its kind: its word, its code, and what the parsers, the
// report (text and JSON), the usage text (usage.cpp) and the words file of the hook and
// the completion (words_file.cpp) need of it. A new kind the kernel defines is one more row.
//
// Every table of kinds ends with a row whose word is null. Its order is the order in which
// the usage text and the words file list it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

// A word and its code, for the kinds that need nothing else: encodings, parities and the
// PVC operations.
struct KeywordEntry {
    const char* word;
    uint32_t value;
};

struct InterfaceKind {
    const char* word;
    uint32_t value;
    // A T1 or E1 line, whose record is te1_settings with a time slot map: the time slots
    // that carry data, which the driver takes for a map of 0. 0: no slot map.
    uint32_t data_slots;
};

struct ClockKind {
    const char* word;
    uint32_t value;
    bool takes_rate; // the clock is the card's own: it runs at a rate, given or the default
};

struct LmiKind {
    const char* word;
    uint32_t value;
    bool has_spec; // LMI is run: the DCE role and the timers and counters (lmi_values) apply
};

// What comes after a protocol's word, and the record its request and its report carry.
enum class ProtocolShape : uint8_t {
    raw_hdlc,    // [ENCODING] [PARITY]; raw_hdlc_proto
    cisco,       // the keepalive values; cisco_proto
    frame_relay, // [lmi LMI]; fr_proto
    bare,        // nothing, and no record
};

struct ProtocolKind {
    const char* word; // the command's word, which the report and its JSON show too
    uint32_t value;
    ProtocolShape shape;
    const char* refusal; // the words before the system's text when the kernel refuses it
};

// A number after its word, held in a field of a kernel record: bounds, and the default
// sent when it is not given.
template <class Record>
struct NamedValue {
    const char* word;
    unsigned int Record::*field;
    uint32_t min;
    uint32_t max;
    uint32_t fallback;
};

// E1 carries its frame alignment in time slot 0 and data in slots 1 to 31; T1 has 24 slots.
inline constexpr InterfaceKind interface_kinds[] = {
    {"v24", IF_IFACE_V24, 0},        {"v35", IF_IFACE_V35, 0},        {"x21", IF_IFACE_X21, 0},
    {"e1", IF_IFACE_E1, 0xfffffffe}, {"t1", IF_IFACE_T1, 0x00ffffff}, {nullptr, 0, 0},
};

inline constexpr ClockKind clock_kinds[] = {
    {"int", CLOCK_INT, true},     {"ext", CLOCK_EXT, false},
    {"txint", CLOCK_TXINT, true}, {"txfromrx", CLOCK_TXFROMRX, false},
    {nullptr, 0, false},
};

// The loopback setting's words, each for the one value it sets; the first is the one the
// report shows.
inline constexpr KeywordEntry loopback_words[] = {{"loopback", 1}, {"lb", 1}, {nullptr, 0}};

inline constexpr LmiKind lmi_kinds[] = {
    {"none", LMI_NONE, false},  {"ansi", LMI_ANSI, true}, {"ccitt", LMI_CCITT, true},
    {"cisco", LMI_CISCO, true}, {nullptr, 0, false},
};

inline constexpr NamedValue<fr_proto> lmi_values[] = {
    {"t391", &fr_proto::t391, 1, 1000, 10}, {"t392", &fr_proto::t392, 1, 1000, 15},
    {"n391", &fr_proto::n391, 1, 1000, 6},  {"n392", &fr_proto::n392, 1, 1000, 3},
    {"n393", &fr_proto::n393, 1, 1000, 4},
};

inline constexpr NamedValue<cisco_proto> keepalive_values[] = {
    {"interval", &cisco_proto::interval, 1, 100, 10},
    {"timeout", &cisco_proto::timeout, 1, 100, 25},
};

inline constexpr KeywordEntry parity_kinds[] = {
    {"no-parity", PARITY_NONE},
    {"crc16", PARITY_CRC16_PR1},
    {"crc16-pr0", PARITY_CRC16_PR0},
    {"crc16-itu", PARITY_CRC16_PR1_CCITT},
    {"crc16-itu-pr0", PARITY_CRC16_PR0_CCITT},
    {"crc32-itu", PARITY_CRC32_PR1_CCITT},
    {nullptr, 0},
};

inline constexpr KeywordEntry encoding_kinds[] = {
    {"nrz", ENCODING_NRZ},
    {"nrzi", ENCODING_NRZI},
    {"fm-mark", ENCODING_FM_MARK},
    {"fm-space", ENCODING_FM_SPACE},
    {"manchester", ENCODING_MANCHESTER},
    {nullptr, 0},
};

inline constexpr ProtocolKind protocol_kinds[] = {
    {"hdlc", IF_PROTO_HDLC, ProtocolShape::raw_hdlc, "Unable to set HDLC protocol information"},
    {"hdlc-eth", IF_PROTO_HDLC_ETH, ProtocolShape::raw_hdlc,
     "Unable to set HDLC-ETH protocol information"},
    {"cisco", IF_PROTO_CISCO, ProtocolShape::cisco,
     "Unable to set Cisco HDLC protocol information"},
    {"fr", IF_PROTO_FR, ProtocolShape::frame_relay, "Unable to set FR protocol information"},
    {"ppp", IF_PROTO_PPP, ProtocolShape::bare, "Unable to set PPP protocol information"},
    {"x25", IF_PROTO_X25, ProtocolShape::bare, "Unable to set X.25 protocol information"},
    {nullptr, 0, ProtocolShape::bare, nullptr},
};

// The operational states of a link (RFC 2863) as the kernel codes them, for the state line
// of the report (-s). No command takes these words.
inline constexpr KeywordEntry operstate_kinds[] = {
    {"unknown", IF_OPER_UNKNOWN}, {"notpresent", IF_OPER_NOTPRESENT},
    {"down", IF_OPER_DOWN},       {"lowerlayerdown", IF_OPER_LOWERLAYERDOWN},
    {"testing", IF_OPER_TESTING}, {"dormant", IF_OPER_DORMANT},
    {"up", IF_OPER_UP},           {nullptr, 0},
};

inline constexpr KeywordEntry pvc_operations[] = {
    {"create", IF_PROTO_FR_ADD_PVC},
    {"delete", IF_PROTO_FR_DEL_PVC},
    {nullptr, 0},
};

// The first row of `table` that stands for `value`, or null.
template <class Row>
constexpr const Row* row_of(const Row* table, uint32_t value) {
    for (; table->word != nullptr; ++table) {
        if (table->value == value) {
            return table;
        }
    }
    return nullptr;
}

// The first word of `table` that stands for `value`, or `fallback`.
template <class Row>
constexpr const char* choice_name(uint32_t value, const Row* table, const char* fallback) {
    const Row* row = row_of(table, value);
    return row != nullptr ? row->word : fallback;
}

// The kinds of the PVC requests and of a PVC's protocol, each plain or Ethernet-emulating.
constexpr bool adds_pvc(uint32_t kind) {
    return kind == IF_PROTO_FR_ADD_PVC || kind == IF_PROTO_FR_ADD_ETH_PVC;
}
constexpr bool deletes_pvc(uint32_t kind) {
    return kind == IF_PROTO_FR_DEL_PVC || kind == IF_PROTO_FR_DEL_ETH_PVC;
}
constexpr bool ether_pvc_request(uint32_t kind) {
    return kind == IF_PROTO_FR_ADD_ETH_PVC || kind == IF_PROTO_FR_DEL_ETH_PVC;
}
constexpr bool is_pvc_protocol(uint32_t kind) {
    return kind == IF_PROTO_FR_PVC || kind == IF_PROTO_FR_ETH_PVC;
}

// The rules of a kind that the parsers and the report share.
constexpr uint32_t interface_data_slots(uint32_t kind) {
    const InterfaceKind* interface = row_of(interface_kinds, kind);
    return interface != nullptr ? interface->data_slots : 0;
}
constexpr bool clock_takes_rate(uint32_t clock_type) {
    const ClockKind* clock = row_of(clock_kinds, clock_type);
    return clock != nullptr && clock->takes_rate;
}
constexpr bool interface_has_slot_map(uint32_t kind) {
    return interface_data_slots(kind) != 0;
}
constexpr bool lmi_has_spec(uint32_t lmi) {
    const LmiKind* row = row_of(lmi_kinds, lmi);
    return row != nullptr && row->has_spec;
}

// No word may stand for 0: a parser's field that is still 0 means "not given yet".
template <class Row>
consteval bool has_no_zero_value(const Row* table) {
    return row_of(table, 0) == nullptr;
}
static_assert(has_no_zero_value(interface_kinds) && has_no_zero_value(clock_kinds) &&
              has_no_zero_value(lmi_kinds) && has_no_zero_value(parity_kinds) &&
              has_no_zero_value(encoding_kinds) && has_no_zero_value(protocol_kinds) &&
              has_no_zero_value(pvc_operations));
// The raw HDLC and LMI fields are 16 bits wide.
template <class Row>
consteval bool fits_16_bits(const Row* table) {
    for (; table->word != nullptr; ++table) {
        if (table->value > 0xffff) {
            return false;
        }
    }
    return true;
}
static_assert(fits_16_bits(encoding_kinds) && fits_16_bits(parity_kinds) &&
              fits_16_bits(lmi_kinds));
