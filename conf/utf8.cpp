#include "utf8.h"

namespace {

struct Lead {
    int continuations;
    unsigned char second_min; // the bounds of the byte after the lead, which rule out
    unsigned char second_max; // overlong forms, surrogates and code points past U+10FFFF
};

// The sequence that a lead byte starts; continuations < 0 for a byte that starts none.
Lead lead_of(unsigned char byte) {
    if (byte >= 0xc2 && byte <= 0xdf) {
        return {1, 0x80, 0xbf};
    }
    if (byte == 0xe0) {
        return {2, 0xa0, 0xbf};
    }
    if (byte == 0xed) {
        return {2, 0x80, 0x9f};
    }
    if (byte >= 0xe1 && byte <= 0xef) {
        return {2, 0x80, 0xbf};
    }
    if (byte == 0xf0) {
        return {3, 0x90, 0xbf};
    }
    if (byte >= 0xf1 && byte <= 0xf3) {
        return {3, 0x80, 0xbf};
    }
    if (byte == 0xf4) {
        return {3, 0x80, 0x8f};
    }
    return {-1, 0, 0};
}

} // namespace

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i++]);
        if (byte < 0x80) {
            continue;
        }
        const Lead lead = lead_of(byte);
        if (lead.continuations < 0 || text.size() - i < static_cast<size_t>(lead.continuations)) {
            return false;
        }
        for (int k = 0; k < lead.continuations; ++k) {
            const auto next = static_cast<unsigned char>(text[i++]);
            const unsigned char min = k == 0 ? lead.second_min : 0x80;
            const unsigned char max = k == 0 ? lead.second_max : 0xbf;
            if (next < min || next > max) {
                return false;
            }
        }
    }
    return true;
}
