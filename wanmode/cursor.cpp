#include "cursor.h"

#include <string.h>

namespace {

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

void Cursor::consume() {
    ++next_;
    --left_;
}

const char* Cursor::take_token() {
    const char* token = current();
    consume();
    return token;
}

bool Cursor::take_keyword(const char* word) {
    if (at_end() || strcmp(current(), word) != 0) {
        return false;
    }
    consume();
    return true;
}

// Accepts what the C library's "%u%c" reads as exactly one conversion, but tells a digit
// string of 2^32 or more apart instead of letting it wrap. Done by hand, as the C library's
// conversion may take the heap for a long token.
int parse_number(const char* text, uint32_t* out) {
    const char* p = text;
    while (is_space(*p)) {
        ++p;
    }
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return -1;
    }
    uint64_t value = 0;
    bool too_large = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) {
            too_large = true;
            value = UINT32_MAX;
        }
    }
    if (*p != '\0') {
        return -1;
    }
    if (too_large) {
        return 1;
    }
    *out = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return 0;
}

Take Cursor::take_number(const char* word, uint32_t& out, uint32_t min, uint32_t max,
                         Rejection& why) {
    if (at_end() || (word != nullptr && !take_keyword(word))) {
        return Take::absent;
    }
    if (at_end()) {
        why = {Reason::missing_parameter};
        return Take::rejected;
    }
    const char* token = current();
    uint32_t value = 0;
    int parsed = parse_number(token, &value);
    if (parsed < 0) {
        why = {Reason::invalid_parameter, token};
        return Take::rejected;
    }
    if (parsed > 0) {
        why = {Reason::too_large, token, min, max};
        return Take::rejected;
    }
    if (value < min || value > max) {
        why = {Reason::out_of_range, token, min, max, value};
        return Take::rejected;
    }
    out = value;
    consume();
    return Take::taken;
}
