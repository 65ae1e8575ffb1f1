// The lines of one settings file, read the way systemd reads an EnvironmentFile=, with every
// line whose meaning is not plain refused instead of guessed at.
#pragma once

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

// A line whose meaning is not plain.
struct Problem {
    int line = 0;
    std::string message; // without file or line: "unknown key IFACE"
    explicit operator bool() const { return !message.empty(); }
};

struct Settings {
    Value values[key_count];
    Problem problem; // the first of the file, or none
    const Value& operator[](Key key) const { return values[static_cast<int>(key)]; }
};

// Parses the settings file `text`. The words go to `words`, which holds at least text.size()
// bytes (they never take more). After a fault the parse goes on at the next line, so that
// the values of the file's other lines are known, but the fault stays the file's.
Settings parse_settings(std::string_view text, std::span<char> words);
