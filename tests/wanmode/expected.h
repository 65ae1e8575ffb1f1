// What the tests expect of wanmode: its usage text, and records as the log shows them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "capture.h"
#include "usage.h"

// The version and usage text as the program writes it from its tables. Only usage_test.cpp
// holds it against the golden copy (usage.txt), so that a new row of a table fails there
// alone.
inline const std::string usage_text = captured(write_usage);

// The hint after a refusal of a device that is no generic HDLC interface.
inline std::string not_hdlc_hint(const std::string& name) {
    return name + ": hint: not a generic HDLC interface; wanmode works on synchronous serial "
                  "ports and their PVCs\n";
}

// The hint after a PVC request that Frame Relay or the DLCI refused (EINVAL).
inline std::string pvc_hint(const std::string& name) {
    return name + ": hint: PVCs need Frame Relay on the interface (wanmode " + name +
           " fr) and a DLCI from 1 to 1023\n";
}

// Record bytes in the hex form of the fake kernel's log and replies: the records are the
// machine's own, in its byte order.
inline std::string hex_of(uint64_t value, int bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = std::endian::native == std::endian::big ? bytes - 1 - i : i;
        unsigned byte = static_cast<unsigned>(value >> (8 * shift)) & 0xff;
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}
inline std::string u32(uint32_t value) {
    return hex_of(value, 4);
}
inline std::string u16(uint16_t value) {
    return hex_of(value, 2);
}
inline std::string zeros(int bytes) {
    return std::string(static_cast<size_t>(2 * bytes), '0');
}

// The kernel's settings records, field by field, as the log and the replies carry them.
inline std::string sync_record(uint32_t rate, uint32_t clock, uint16_t loopback) {
    return u32(rate) + u32(clock) + u16(loopback) + zeros(2); // padding
}
inline std::string te1_record(uint32_t rate, uint32_t clock, uint16_t loopback, uint32_t slot_map) {
    return sync_record(rate, clock, loopback) + u32(slot_map);
}
inline std::string fr_record(uint16_t lmi, uint16_t dce, uint32_t t391, uint32_t t392,
                             uint32_t n391, uint32_t n392, uint32_t n393) {
    return u32(t391) + u32(t392) + u32(n391) + u32(n392) + u32(n393) + u16(lmi) + u16(dce);
}
