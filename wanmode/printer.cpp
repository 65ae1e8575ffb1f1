/*
 * Renders a report as text or JSON through one set of calls and passes the bytes to a Sink, which
 * writes to a stream or fills a fixed buffer. Each Printer call checks the mode first, so callers
 * need not branch. In JSON, the nesting depth and one flag for "nothing written yet at this level"
 * decide commas, line breaks and indents. That flag is shared by all depths, so begin and end
 * calls must pair up and nest properly.
 */
#include "printer.h"

#include <stdarg.h>
#include <string.h>

#include "utf8.h"

namespace {

// The length of the UTF-8 sequence that starts the string `text`, or 0 when it is no valid one.
int utf8_length(const unsigned char* text) {
    // A sequence has at most four bytes, and strnlen stops at the NUL, so one cut short by the
    // string's end is never read past it.
    const auto* bytes = reinterpret_cast<const char*>(text);
    return read_utf8({bytes, strnlen(bytes, 4)}).length;
}

} // namespace

void Sink::text(const char* text) {
    if (file_ != nullptr) {
        fputs(text, file_);
    } else {
        bytes(text, strlen(text));
    }
}

void Sink::bytes(const char* bytes, size_t count) {
    if (file_ != nullptr) {
        fwrite(bytes, 1, count, file_);
        return;
    }
    // One byte stays reserved for the NUL, so the capacity must be at least 1. With capacity 8 and
    // 5 bytes held, room is 2: of 4 new bytes 2 are kept, size_ becomes 7 and the overflow is
    // recorded.
    const size_t room = capacity_ - 1 - size_;
    const size_t kept = count < room ? count : room;
    memcpy(buffer_ + size_, bytes, kept);
    size_ += kept;
    buffer_[size_] = '\0';
    overflowed_ = overflowed_ || kept < count;
}

void Sink::vformat(const char* format, va_list args) {
    if (file_ != nullptr) {
        vfprintf(file_, format, args);
        return;
    }
    // vsnprintf returns the length the whole text needs, not what it stored, so size_ advances by
    // no more than the room there was.
    const int length = vsnprintf(buffer_ + size_, capacity_ - size_, format, args);
    const size_t room = capacity_ - 1 - size_;
    const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
    size_ += wanted < room ? wanted : room;
    overflowed_ = overflowed_ || wanted > room;
}

void Sink::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
}

void write_json_string(Sink& out, const char* text) {
    out.put('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0') {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out.put('\\');
            out.put(static_cast<char>(c));
        } else if (c == '\n') {
            out.text("\\n");
        } else if (c == '\t') {
            out.text("\\t");
        } else if (c >= 0x20 && c < 0x7f) {
            out.put(static_cast<char>(c));
        } else if (int length = c >= 0x80 ? utf8_length(p) : 0; length > 0) {
            out.bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
            // Steps over the whole sequence; the shared increment below would land inside it.
            p += length;
            continue;
        } else {
            // A control character, or a byte that is no UTF-8: its value as a code point.
            out.format("\\u%04x", c);
        }
        ++p;
    }
    out.put('"');
}

void Printer::newline_and_indent() {
    if (!pretty_) {
        return;
    }
    out_.put('\n');
    for (int i = 0; i < depth_; ++i) {
        out_.text("    ");
    }
}

void Printer::begin_list() {
    if (json_) {
        out_.put('[');
        ++depth_;
        first_ = true;
    }
}

void Printer::end_list() {
    if (!json_) {
        return;
    }
    --depth_;
    // An empty list stays "[]" even when pretty.
    if (!first_) {
        newline_and_indent();
    }
    out_.text("]\n");
}

void Printer::begin_object() {
    if (!json_) {
        return;
    }
    if (!first_) {
        out_.put(',');
    }
    if (depth_ > 0) { // an object of its own starts the output
        newline_and_indent();
    }
    open_object();
}

void Printer::begin_object(const char* key) {
    if (json_) {
        write_key(key);
        open_object();
    }
}

void Printer::open_object() {
    out_.put('{');
    ++depth_;
    first_ = true;
}

void Printer::end_object() {
    if (!json_) {
        return;
    }
    // The depth drops before the indent, so the brace lines up with the line that opened the
    // object.
    --depth_;
    newline_and_indent();
    out_.put('}');
    // The enclosing level now holds this object, so whatever follows there needs a comma.
    first_ = false;
    if (depth_ == 0) { // the object was the whole output
        out_.put('\n');
    }
}

void Printer::write_key(const char* key) {
    if (!first_) {
        out_.put(',');
    }
    first_ = false;
    newline_and_indent();
    write_json_string(out_, key);
    out_.text(pretty_ ? ": " : ":");
}

void Printer::string(const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (json_) {
        write_key(key);
        // JSON ignores the format and takes the first argument as it is, so that must be a const
        // char*.
        write_json_string(out_, va_arg(args, const char*));
    } else {
        out_.vformat(format, args);
    }
    va_end(args);
}

void Printer::number(const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (json_) {
        write_key(key);
        // The argument must be an unsigned: key "dlci" with ": DLCI %u" and 16 gives "dlci":16
        // here, and ": DLCI 16" as text.
        out_.format("%u", va_arg(args, unsigned));
    } else {
        out_.vformat(format, args);
    }
    va_end(args);
}

void Printer::flag(const char* key, const char* word, bool value) {
    if (json_) {
        json_bool(key, value);
    } else if (value) {
        out_.text(word);
    }
}

void Printer::choice(const char* key, const char* before, bool value, const char* set_word,
                     const char* clear_word) {
    if (json_) {
        json_bool(key, value);
    } else {
        out_.text(before);
        out_.text(value ? set_word : clear_word);
    }
}

void Printer::json_bool(const char* key, bool value) {
    if (json_) {
        write_key(key);
        out_.text(value ? "true" : "false");
    }
}

void Printer::json_string(const char* key, const char* value) {
    if (json_) {
        write_key(key);
        write_json_string(out_, value);
    }
}

void Printer::json_number(const char* key, uint32_t value) {
    if (json_) {
        write_key(key);
        out_.format("%u", value);
    }
}

void Printer::null(const char* key) {
    if (json_) {
        write_key(key);
        out_.text("null");
    }
}

void Printer::text(const char* format, ...) {
    if (json_) {
        return;
    }
    va_list args;
    va_start(args, format);
    out_.vformat(format, args);
    va_end(args);
}
