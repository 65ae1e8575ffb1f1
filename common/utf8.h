// UTF-8 as RFC 3629 defines it (no overlong forms, no surrogates, nothing above U+10FFFF): the
// one reading of it for the JSON that wanmode writes, the settings files that read-conf takes
// (systemd asks UTF-8 of every value it reads) and the tests' JSON reader.
#pragma once

#include <stdint.h>

#include <string_view>

struct Utf8Sequence {
    int length;    // 0: `text` starts with no valid sequence
    uint32_t code; // the code point, when length > 0
};

// The sequence that `text` starts with.
constexpr Utf8Sequence read_utf8(std::string_view text) {
    if (text.empty()) {
        return {0, 0};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    int length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return {1, lead};
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {0, 0}; // a continuation byte, or a lead that no valid sequence has
    }
    if (text.size() < static_cast<size_t>(length)) {
        return {0, 0};
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if ((next & 0xc0) != 0x80) {
            return {0, 0};
        }
        code = code << 6 | (next & 0x3fu);
    }
    constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
        return {0, 0};
    }
    return {length, code};
}

constexpr bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        const int length = read_utf8(text).length;
        if (length == 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(length));
    }
    return true;
}
