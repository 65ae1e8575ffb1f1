#include "cursor.h"

#include <string.h>

#include "exits.h"

int tokens_left;
char** next_token;

namespace {

void consume() {
    ++next_token;
    --tokens_left;
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int take_keyword(const char* word) {
    if (tokens_left <= 0 || strcmp(*next_token, word) != 0) {
        return -1;
    }
    consume();
    return 0;
}

int take_choice(const KeywordEntry* table, uint32_t* out) {
    if (tokens_left <= 0) {
        return -1;
    }
    for (; table->word != nullptr; ++table) {
        if (strcmp(*next_token, table->word) == 0) {
            consume();
            *out = table->value;
            return 0;
        }
    }
    return -1;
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

int take_number(const char* word, uint32_t* out, uint32_t min, uint32_t max) {
    if (tokens_left <= 0) {
        return -1;
    }
    if (word != nullptr) {
        if (take_keyword(word) != 0) {
            return -1;
        }
        if (tokens_left <= 0) {
            fail_exit("Missing parameter\n");
        }
    }
    const char* token = *next_token;
    uint32_t value = 0;
    int parsed = parse_number(token, &value);
    if (parsed < 0) {
        fail_exit("Invalid parameter: %s\n", token);
    }
    if (parsed > 0) {
        fail_exit("Parameter out of range [%u - %u]: %s\n", min, max, token);
    }
    if (value < min || value > max) {
        fail_exit("Parameter out of range [%u - %u]: %u\n", min, max, value);
    }
    *out = value;
    consume();
    return 0;
}

const char* choice_name(uint32_t value, const KeywordEntry* table, const char* fallback) {
    for (; table->word != nullptr; ++table) {
        if (table->value == value) {
            return table->word;
        }
    }
    return fallback;
}
