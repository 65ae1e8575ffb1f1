// Writes the report's fields either as text or as JSON, each field with one call, so that
// the two forms cannot drift apart: a field has a key (its JSON member name) and a text
// format with one conversion for its value. What only one of the forms shows has calls of
// its own.
#pragma once

#include <stdint.h>
#include <stdio.h>

class Printer {
  public:
    Printer(FILE* out, bool json, bool pretty) : out_(out), json_(json), pretty_(pretty) {}

    bool json() const { return json_; }

    // The array of every report of the run, and one interface's object within it (or an
    // object alone, the whole output); text shows nothing of either.
    void begin_list();
    void end_list();
    void begin_object();
    void end_object();
    // An object as the value of the member `key`; end_object() ends it.
    void begin_object(const char* key);

    // In text, `format` filled with the one value that follows it. In JSON, the value: a
    // string (const char*) for string(), a number (unsigned) for number().
    void string(const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void number(const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // In text, `word` when the flag is set and nothing when it is not; in JSON, a boolean.
    void flag(const char* key, const char* word, bool value);

    // In JSON only.
    void json_string(const char* key, const char* value);
    void json_number(const char* key, uint32_t value);
    void null(const char* key);
    // In text only.
    void text(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    void write_key(const char* key);
    void open_object();
    void newline_and_indent();

    FILE* out_;
    bool json_;
    bool pretty_;
    int depth_ = 0;
    bool first_ = true; // no member or element yet at this depth
};

// `text` as a JSON string, quotes included, whatever bytes it holds: valid UTF-8 as it
// is, control characters, quotes and backslashes escaped, any other byte as \u00XX.
void write_json_string(FILE* out, const char* text);
