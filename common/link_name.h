// The one rule for a name that a new interface is to be given: wanmode's `name NAME`,
// read-conf's PVC files and, through them, the boot hook.
#pragma once

#include <linux/if.h>

#include <string_view>

// Why `name` cannot name a new interface, or null when it can. Linux refuses an empty name,
// one of IFNAMSIZ bytes or more, "." and "..", and a slash, a colon or a blank (its isspace:
// tab to carriage return, space and 0xa0); it takes a '%' for a pattern ("fr%d" becomes
// fr0) in every new name and rename. A control byte is refused too: no message could show it.
constexpr const char* link_name_fault(std::string_view name) {
    if (name.empty()) {
        return "empty";
    }
    if (name.size() >= IFNAMSIZ) {
        return "longer than 15 bytes";
    }
    if (name == "." || name == "..") {
        return "it is . or ..";
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '/':
            return "it holds a slash";
        case ':':
            return "it holds a colon";
        case '%':
            return "it holds a percent sign, which Linux takes for a pattern";
        case ' ':
        case 0xa0:
            return "it holds a blank";
        default:
            if (byte < ' ' || byte == 0x7f) {
                return "it holds a control character";
            }
        }
    }
    return nullptr;
}
