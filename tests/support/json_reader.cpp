/*
 * Parses JSON text by recursive descent into a tree of JsonValue, writes such a tree back as text,
 * and converts between UTF-8 and code points. The reader keeps two views of a string: the token as
 * it was spelled, quotes included, and the decoded characters. The plain writer copies tokens, so
 * it reproduces the input's spelling, while the canonical writer builds strings from the decoded
 * characters, so that different spellings of one string come out alike. A failure inside the
 * reader leaves its reason in a shared field and returns false through every level, and the
 * outermost call adds the offset reached.
 */
#include "json_reader.h"

#include "utf8.h"

namespace {

// The outermost value is at depth 0, so 33 brackets may be nested; a 34th, or a scalar inside the
// 33rd, is at depth 33 and refused. This bounds the recursion on the stack.
constexpr int max_depth = 32;

// Holds only a reference to the text, which must outlive the reader. The position moves forward
// only, with no backtracking, so after a failure it still tells where reading stopped.
class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool read(JsonValue& value, std::string& why) {
        skip_space();
        if (!value_at(value, 0)) {
            why = why_ + " at offset " + std::to_string(at_);
            return false;
        }
        skip_space();
        // A complete value may be followed by white space only: "true x" fails here with offset 5.
        if (at_ != text_.size()) {
            why = "trailing bytes at offset " + std::to_string(at_);
            return false;
        }
        return true;
    }

  private:
    bool fail(const char* why) {
        why_ = why;
        return false;
    }
    bool at_end() const { return at_ >= text_.size(); }
    // The end reads as 0, which matches none of the characters the grammar looks for, so most
    // callers need no end check of their own. A NUL byte in the text looks the same; where the
    // difference matters, at_end() has to be asked.
    unsigned char peek() const { return at_end() ? 0 : static_cast<unsigned char>(text_[at_]); }

    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++at_;
        }
    }

    // The position advances with each matching byte, so the offset reported is that of the first
    // wrong one: 3 for "nulx". What follows the word is left to the caller, so "truex" is refused
    // as trailing bytes at offset 4.
    bool literal(const char* word, JsonValue& value, JsonValue::Kind kind, bool boolean) {
        for (const char* p = word; *p != '\0'; ++p, ++at_) {
            if (at_end() || text_[at_] != *p) {
                return fail("not a value");
            }
        }
        value.kind = kind;
        value.boolean = boolean;
        return true;
    }

    // Expects white space to be skipped already. The first byte alone decides the kind; anything
    // unknown, the end of the text included, goes to number(), which refuses it as "not a value".
    bool value_at(JsonValue& value, int depth) {
        if (depth > max_depth) {
            return fail("nested too deep");
        }
        switch (peek()) {
        case '{':
            return object(value, depth);
        case '[':
            return array(value, depth);
        case '"':
            return string(value);
        case 't':
            return literal("true", value, JsonValue::Kind::boolean, true);
        case 'f':
            return literal("false", value, JsonValue::Kind::boolean, false);
        case 'n':
            return literal("null", value, JsonValue::Kind::null, false);
        default:
            return number(value);
        }
    }

    // False when there is not one digit, which is how "1." and "1e" are refused.
    bool digits() {
        const size_t start = at_;
        while (peek() >= '0' && peek() <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    bool number(JsonValue& value) {
        const size_t start = at_;
        if (peek() == '-') {
            ++at_;
        }
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 is then refused by
        // the caller, as trailing bytes or as a bad separator. In the other branch the first digit
        // is only peeked at, and digits() consumes it with the rest.
        if (peek() == '0') {
            ++at_;
        } else if (!(peek() >= '1' && peek() <= '9') || !digits()) {
            return fail("not a value");
        }
        if (peek() == '.') {
            ++at_;
            if (!digits()) {
                return fail("no digit after the decimal point");
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!digits()) {
                return fail("no digit in the exponent");
            }
        }
        value.kind = JsonValue::Kind::number;
        // The number is kept as spelled and never converted, so no precision is lost and 1.0 stays
        // distinct from 1.
        value.token = text_.substr(start, at_ - start);
        return true;
    }

    // Each digit shifts the earlier ones up by four bits, so 0041 gives 0x41. A text that ends
    // early yields 0 from peek() and fails like any other byte that is no hex digit.
    bool hex4(uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const unsigned char c = peek();
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return fail("a \\u escape without four hex digits");
            }
            code = code << 4 | digit;
        }
        return true;
    }

    // Starts just after the backslash and leaves the position after the whole escape, a surrogate
    // pair counting as one.
    bool escape(uint32_t& code) {
        const unsigned char c = peek();
        ++at_;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            code = c;
            return true;
        case 'b':
            code = '\b';
            return true;
        case 'f':
            code = '\f';
            return true;
        case 'n':
            code = '\n';
            return true;
        case 'r':
            code = '\r';
            return true;
        case 't':
            code = '\t';
            return true;
        case 'u':
            break;
        default:
            return fail("a bad escape");
        }
        if (!hex4(code)) {
            return false;
        }
        if (code >= 0xdc00 && code <= 0xdfff) {
            return fail("a low surrogate without a high one");
        }
        if (code >= 0xd800 && code <= 0xdbff) {
            uint32_t low = 0;
            if (peek() != '\\' || at_ + 1 >= text_.size() || text_[at_ + 1] != 'u') {
                return fail("a high surrogate without a low one");
            }
            at_ += 2;
            if (!hex4(low)) {
                return false;
            }
            if (low < 0xdc00 || low > 0xdfff) {
                return fail("a high surrogate without a low one");
            }
            // Each half carries ten bits above 0x10000: d83d and de00 give 0x10000 + (0x3d << 10)
            // + 0x200 = 0x1f600.
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        return true;
    }

    // Must be called with the position on a quote; both callers have checked that.
    bool string(JsonValue& value) {
        const size_t start = at_;
        ++at_; // the opening quote
        value.kind = JsonValue::Kind::string;
        for (;;) {
            // Asked before peek(), whose 0 at the end would otherwise be reported as a control
            // character.
            if (at_end()) {
                return fail("a string without its closing quote");
            }
            const unsigned char c = peek();
            if (c == '"') {
                ++at_;
                break;
            }
            JsonChar ch;
            if (c < 0x20) {
                return fail("an unescaped control character in a string");
            }
            if (c == '\\') {
                ++at_;
                ch.escaped = true;
                if (!escape(ch.code)) {
                    return false;
                }
            } else if (!next_utf8(text_, at_, ch.code)) {
                return fail("invalid UTF-8 in a string");
            }
            value.chars.push_back(ch);
        }
        value.token = text_.substr(start, at_ - start);
        return true;
    }

    // The elements of an array or the members of an object, from the opening bracket to
    // the closing one, each read by `element`.
    template <typename F>
    bool list(char close, const char* bad_separator, F&& element) {
        ++at_;
        skip_space();
        // Only here may the closing bracket come without an element before it. After a comma the
        // loop demands another element, so "[1,]" fails in `element`.
        if (peek() == close) {
            ++at_;
            return true;
        }
        for (;;) {
            skip_space();
            if (!element()) {
                return false;
            }
            skip_space();
            if (peek() == close) {
                ++at_;
                return true;
            }
            if (peek() != ',') {
                return fail(bad_separator);
            }
            ++at_;
        }
    }

    bool array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        return list(']', "neither ',' nor ']' after an element", [&] {
            // The element is filled in place. The reference stays good during the recursion,
            // because nested values are added to the element's own vectors and not to this one.
            value.items.emplace_back();
            return value_at(value.items.back(), depth + 1);
        });
    }

    bool object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        return list('}', "neither ',' nor '}' after a member", [&] {
            if (peek() != '"') {
                return fail("a member without a string key");
            }
            // Keys and items run in parallel: keys[i] names items[i]. Members keep their order in
            // the text, and a repeated key is kept as a further member.
            value.keys.emplace_back();
            if (!string(value.keys.back())) {
                return false;
            }
            skip_space();
            if (peek() != ':') {
                return fail("no ':' after a key");
            }
            ++at_;
            skip_space();
            value.items.emplace_back();
            return value_at(value.items.back(), depth + 1);
        });
    }

    const std::string& text_;
    size_t at_ = 0;
    std::string why_;
};

void write_value(const JsonValue& value, bool pretty, int depth, std::string& out) {
    // Does nothing in compact form; otherwise starts a new line indented by four spaces for each
    // level.
    auto line = [&](int level) {
        if (pretty) {
            out += '\n';
            out.append(4 * static_cast<size_t>(level), ' ');
        }
    };
    switch (value.kind) {
    case JsonValue::Kind::null:
        out += "null";
        break;
    case JsonValue::Kind::boolean:
        out += value.boolean ? "true" : "false";
        break;
    case JsonValue::Kind::number:
    case JsonValue::Kind::string:
        // Copied as spelled, with a string's quotes and escapes. The decoded characters are not
        // consulted, so a value changed there alone is written unchanged.
        out += value.token;
        break;
    case JsonValue::Kind::array:
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            out += i == 0 ? "" : ",";
            line(depth + 1);
            write_value(value.items[i], pretty, depth + 1, out);
        }
        // Without elements there is no line break, so an empty array stays "[]" in pretty form
        // too; the object case does the same.
        if (!value.items.empty()) {
            line(depth);
        }
        out += ']';
        break;
    case JsonValue::Kind::object:
        out += '{';
        for (size_t i = 0; i < value.items.size(); ++i) {
            out += i == 0 ? "" : ",";
            line(depth + 1);
            out += value.keys[i].token;
            out += pretty ? ": " : ":";
            write_value(value.items[i], pretty, depth + 1, out);
        }
        if (!value.items.empty()) {
            line(depth);
        }
        out += '}';
        break;
    }
}

} // namespace

bool read_json(const std::string& text, JsonValue& value, std::string& why) {
    // Clears what an earlier read left, since reading appends to the vectors. After a failure the
    // value may be partly filled, and `why` is set only then.
    value = JsonValue();
    return Reader(text).read(value, why);
}

std::string write_json(const JsonValue& value, bool pretty) {
    std::string out;
    write_value(value, pretty, 0, out);
    return out;
}

// Moves `at` past the sequence only on success; on invalid bytes both `at` and `code` stay as they
// were, so an error offset points at the start of the bad sequence.
bool next_utf8(const std::string& text, size_t& at, uint32_t& code) {
    const Utf8Sequence sequence = read_utf8(std::string_view(text).substr(at));
    if (sequence.length == 0) {
        return false;
    }
    code = sequence.code;
    at += static_cast<size_t>(sequence.length);
    return true;
}

// Encodes the decoded characters, not the token, in one to four bytes by size: 0x20ac takes three,
// e2 82 ac. The reader lets no lone surrogate through, so for its values none is encoded here.
std::string utf8_of(const JsonValue& string) {
    std::string out;
    for (const JsonChar& ch : string.chars) {
        const uint32_t c = ch.code;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

const char* kind_name(JsonValue::Kind kind) {
    switch (kind) {
    case JsonValue::Kind::null:
        return "null";
    case JsonValue::Kind::boolean:
        return "a boolean";
    case JsonValue::Kind::number:
        return "a number";
    case JsonValue::Kind::string:
        return "a string";
    case JsonValue::Kind::array:
        return "an array";
    case JsonValue::Kind::object:
        return "an object";
    }
    return "?";
}

namespace {

// The output is printable ASCII throughout for values from the reader. Members keep their order
// and numbers their spelling, so two texts that differ in those still differ here.
void write_canonical(const JsonValue& value, std::string& out) {
    switch (value.kind) {
    case JsonValue::Kind::string: {
        out += '"';
        for (const JsonChar& c : value.chars) {
            const auto escape = [&out](uint32_t unit) {
                static const char digits[] = "0123456789abcdef";
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) {
                    out += digits[(unit >> shift) & 0xf];
                }
            };
            if (c.code == '"' || c.code == '\\') {
                out += '\\';
                out += static_cast<char>(c.code);
            } else if (c.code == '\n') {
                out += "\\n";
            } else if (c.code == '\r') {
                out += "\\r";
            } else if (c.code == '\t') {
                out += "\\t";
            } else if (c.code == '\b') {
                out += "\\b";
            } else if (c.code == '\f') {
                out += "\\f";
            } else if (c.code >= 0x20 && c.code < 0x7f) {
                out += static_cast<char>(c.code);
            } else if (c.code > 0xffff) {
                // Undoes the pairing of the reader: 0x1f600 less 0x10000 is 0xf600, whose upper
                // bits give d83d and lower ten bits de00.
                escape(0xd800 + ((c.code - 0x10000) >> 10));
                escape(0xdc00 + ((c.code - 0x10000) & 0x3ff));
            } else {
                escape(c.code);
            }
        }
        out += '"';
        return;
    }
    case JsonValue::Kind::array:
    case JsonValue::Kind::object: {
        const bool object = value.kind == JsonValue::Kind::object;
        out += object ? '{' : '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            out += i == 0 ? "" : ", ";
            if (object) {
                // A key is itself a string value, so it gets the same escaping as any other
                // string.
                write_canonical(value.keys[i], out);
                out += ": ";
            }
            write_canonical(value.items[i], out);
        }
        out += object ? '}' : ']';
        return;
    }
    case JsonValue::Kind::null:
    case JsonValue::Kind::boolean:
    case JsonValue::Kind::number:
        out += write_json(value, false);
        return;
    }
}

} // namespace

std::string canonical_json(const JsonValue& value) {
    std::string out;
    write_canonical(value, out);
    return out;
}
