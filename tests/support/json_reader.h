// A strict reader of JSON text (RFC 8259) for the checks of wanmode -j, in the tests and in
// the fuzz harness. It takes exactly the grammar: no trailing garbage, no comments, no leading
// zeros or other lax numbers, no unescaped control character, no invalid UTF-8 (overlong forms,
// surrogates, code points past U+10FFFF, cut sequences), no escape but the eight of the grammar and
// \uXXXX with four hex digits, and no lone surrogate in such an escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One character of a string as written: literal, or through an escape.
struct JsonChar {
    uint32_t code = 0;
    bool escaped = false;
};

struct JsonValue {
    enum class Kind : uint8_t { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string token;            // a number or string as written, a string with its quotes
    std::vector<JsonChar> chars;  // a string's characters
    std::vector<JsonValue> items; // an array's elements, or an object's member values
    std::vector<JsonValue> keys;  // an object's member names (strings), one for each item
};

// Reads `text` as one JSON value with nothing but JSON white space around it. On failure
// returns false and says why, with the offset.
bool read_json(const std::string& text, JsonValue& value, std::string& why);

// The value written again from its tokens: compact, without any white space, or in the
// indented layout, one member or element to a line, 4 spaces a level and ": " after a
// key. Strings and numbers keep the form in which they were read.
std::string write_json(const JsonValue& value, bool pretty);

// The code point of the UTF-8 sequence at text[at], moving `at` past it; false, with `at`
// unchanged, when no valid sequence starts there.
bool next_utf8(const std::string& text, size_t& at, uint32_t& code);

// The value in one form only, so that two values are equal when their forms are: compact
// with ", " and ": " between the parts, every character of a string but printable ASCII as
// \uXXXX (a pair of surrogates past U+FFFF), numbers as written.
std::string canonical_json(const JsonValue& value);

// A string's characters as UTF-8.
std::string utf8_of(const JsonValue& string);

const char* kind_name(JsonValue::Kind kind);
