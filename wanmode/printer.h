// Writes the report's fields either as text or as JSON, each field with one call, so that
// the two forms cannot drift apart: a field has a key (its JSON member name) and a text
// format with one conversion for its value. What only one of the forms shows has calls of
// its own.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Where a printer's bytes go: a stream, or a buffer of a fixed size, kept NUL-terminated,
// that holds what fits of them.
class Sink {
  public:
    explicit Sink(FILE* file) : file_(file) {}
    Sink(char* buffer, size_t size) : buffer_(buffer), capacity_(size) { buffer_[0] = '\0'; }

    void put(char c) { bytes(&c, 1); }
    void text(const char* text);
    void bytes(const char* bytes, size_t count);
    void vformat(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A buffer's: what it holds, and whether some of the bytes did not fit.
    size_t size() const { return size_; }
    bool overflowed() const { return overflowed_; }

  private:
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
    bool overflowed_ = false;
};

class Printer {
  public:
    Printer(FILE* out, bool json, bool pretty) : out_(out), json_(json), pretty_(pretty) {}
    // Into `buffer` of `size` bytes, compact.
    Printer(char* buffer, size_t size, bool json)
        : out_(buffer, size), json_(json), pretty_(false) {}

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
    // In text, `before` and then `set_word` or `clear_word`; in JSON, a boolean.
    void choice(const char* key, const char* before, bool value, const char* set_word,
                const char* clear_word);

    // In JSON only.
    void json_string(const char* key, const char* value);
    void json_number(const char* key, uint32_t value);
    void json_bool(const char* key, bool value);
    void null(const char* key);
    // In text only.
    void text(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    void write_key(const char* key);
    void open_object();
    void newline_and_indent();

    Sink out_;
    bool json_;
    bool pretty_;
    int depth_ = 0;
    bool first_ = true; // no member or element yet at this depth
};

// `text` as a JSON string, quotes included, whatever bytes it holds: valid UTF-8 as it
// is, control characters, quotes and backslashes escaped, any other byte as \u00XX.
void write_json_string(Sink& out, const char* text);
