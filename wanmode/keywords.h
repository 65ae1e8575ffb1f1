// The words of the command language and the kernel codes they stand for.
//
// Every table ends with an entry whose word is null. These tables are the one source of
// the language: the parsers, the report, the manual and the completion tests all read them.
#pragma once

#include <cstdint>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

struct KeywordEntry {
    const char* word;
    uint32_t value;
};

inline constexpr KeywordEntry interface_kinds[] = {
    {"v35", IF_IFACE_V35}, {"v24", IF_IFACE_V24}, {"x21", IF_IFACE_X21},
    {"e1", IF_IFACE_E1},   {"t1", IF_IFACE_T1},   {nullptr, 0},
};

inline constexpr KeywordEntry clock_kinds[] = {
    {"int", CLOCK_INT},           {"ext", CLOCK_EXT}, {"txint", CLOCK_TXINT},
    {"txfromrx", CLOCK_TXFROMRX}, {nullptr, 0},
};

inline constexpr KeywordEntry lmi_kinds[] = {
    {"none", LMI_NONE},
    {"ansi", LMI_ANSI},
    {"ccitt", LMI_CCITT},
    {nullptr, 0},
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

inline constexpr KeywordEntry protocol_kinds[] = {
    {"hdlc", IF_PROTO_HDLC},
    {"cisco", IF_PROTO_CISCO},
    {"fr", IF_PROTO_FR},
    {"ppp", IF_PROTO_PPP},
    {"x25", IF_PROTO_X25},
    {"hdlc-eth", IF_PROTO_HDLC_ETH},
    {nullptr, 0},
};

inline constexpr KeywordEntry pvc_operations[] = {
    {"create", IF_PROTO_FR_ADD_PVC},
    {"delete", IF_PROTO_FR_DEL_PVC},
    {nullptr, 0},
};

// The first word of `table` that stands for `value`, or `fallback`.
constexpr const char* choice_name(uint32_t value, const KeywordEntry* table, const char* fallback) {
    for (; table->word != nullptr; ++table) {
        if (table->value == value) {
            return table->word;
        }
    }
    return fallback;
}

// No word may stand for 0: a parser's field that is still 0 means "not given yet".
consteval bool has_no_zero_value(const KeywordEntry* table) {
    for (; table->word != nullptr; ++table) {
        if (table->value == 0) {
            return false;
        }
    }
    return true;
}
static_assert(has_no_zero_value(interface_kinds) && has_no_zero_value(clock_kinds) &&
              has_no_zero_value(lmi_kinds) && has_no_zero_value(parity_kinds) &&
              has_no_zero_value(encoding_kinds) && has_no_zero_value(protocol_kinds) &&
              has_no_zero_value(pvc_operations));
