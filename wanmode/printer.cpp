#include "printer.h"

#include <stdarg.h>

namespace {

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not a valid one.
int utf8_length(const unsigned char* text) {
    const unsigned char lead = text[0];
    int length = 0;
    uint32_t code = 0;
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
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (text[i] & 0x3fu);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
        return 0;
    }
    return length;
}

} // namespace

void write_json_string(FILE* out, const char* text) {
    putc('"', out);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0') {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            putc('\\', out);
            putc(c, out);
        } else if (c == '\n') {
            fputs("\\n", out);
        } else if (c == '\t') {
            fputs("\\t", out);
        } else if (c >= 0x20 && c < 0x7f) {
            putc(c, out);
        } else if (int length = c >= 0x80 ? utf8_length(p) : 0; length > 0) {
            fwrite(p, 1, static_cast<size_t>(length), out);
            p += length;
            continue;
        } else {
            // A control character, or a byte that is no UTF-8: its value as a code point.
            fprintf(out, "\\u%04x", c);
        }
        ++p;
    }
    putc('"', out);
}

void Printer::newline_and_indent() {
    if (!pretty_) {
        return;
    }
    putc('\n', out_);
    for (int i = 0; i < depth_; ++i) {
        fputs("    ", out_);
    }
}

void Printer::begin_list() {
    if (json_) {
        putc('[', out_);
        ++depth_;
        first_ = true;
    }
}

void Printer::end_list() {
    if (!json_) {
        return;
    }
    --depth_;
    if (!first_) {
        newline_and_indent();
    }
    fputs("]\n", out_);
}

void Printer::begin_object() {
    if (!json_) {
        return;
    }
    if (!first_) {
        putc(',', out_);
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
    putc('{', out_);
    ++depth_;
    first_ = true;
}

void Printer::end_object() {
    if (!json_) {
        return;
    }
    --depth_;
    newline_and_indent();
    putc('}', out_);
    first_ = false;
    if (depth_ == 0) { // the object was the whole output
        putc('\n', out_);
    }
}

void Printer::write_key(const char* key) {
    if (!first_) {
        putc(',', out_);
    }
    first_ = false;
    newline_and_indent();
    write_json_string(out_, key);
    fputs(pretty_ ? ": " : ":", out_);
}

void Printer::string(const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (json_) {
        write_key(key);
        write_json_string(out_, va_arg(args, const char*));
    } else {
        vfprintf(out_, format, args);
    }
    va_end(args);
}

void Printer::number(const char* key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (json_) {
        write_key(key);
        fprintf(out_, "%u", va_arg(args, unsigned));
    } else {
        vfprintf(out_, format, args);
    }
    va_end(args);
}

void Printer::flag(const char* key, const char* word, bool value) {
    if (json_) {
        write_key(key);
        fputs(value ? "true" : "false", out_);
    } else if (value) {
        fputs(word, out_);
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
        fprintf(out_, "%u", value);
    }
}

void Printer::null(const char* key) {
    if (json_) {
        write_key(key);
        fputs("null", out_);
    }
}

void Printer::text(const char* format, ...) {
    if (json_) {
        return;
    }
    va_list args;
    va_start(args, format);
    vfprintf(out_, format, args);
    va_end(args);
}
