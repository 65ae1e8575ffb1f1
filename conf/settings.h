// The lines of one settings file, read the way systemd reads an EnvironmentFile=, with every
// line whose meaning is not plain refused instead of guessed at.
#pragma once

#include <stdint.h>

#include <span>
#include <string>
#include <string_view>

#include "settings_keys.h"

struct Value {
    bool given = false;
    bool repeated = false;  // given again further down, which is the file's fault
    int line = 0;           // where it was given first
    std::string_view words; // the value split on blanks, one space between two words
};

enum class Fault : uint8_t {
    none,
    nul_byte,
    control_character,
    no_equals,
    no_key,
    unknown_key,
    repeated_key,
    backslash_escape,
    backslash_before_crlf,
    backslash_at_end,
    comment_backslash,
    stray_quote,
    open_quote,
    not_utf8,
};

struct Problem {
    Fault fault = Fault::none;
    int line = 0;
    std::string_view text;  // the key or the line that the message quotes
    int first_line = 0;     // repeated_key: where the key was given first
    unsigned char byte = 0; // control_character
};

struct Settings {
    Value values[key_count];
    Problem problem; // the first fault of the file, or none
    const Value& operator[](Key key) const { return values[static_cast<int>(key)]; }
};

// Reads the settings file `text`. The words go to `words`, which holds at least text.size()
// bytes (they never take more). After a fault the reader goes on at the next line, so that
// the values of the file's other lines are known, but the fault stays the file's.
Settings read_settings(std::string_view text, std::span<char> words);

// The message of a fault, without file or line: "unknown key IFACE".
std::string fault_text(const Problem& problem);
