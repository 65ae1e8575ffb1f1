#include "settings.h"

#include "utf8.h"

#include <stdio.h>

#include <iterator>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A key or a line quoted in a message is cut at this length.
constexpr size_t quoted_text_limit = 64;

std::string_view trim_trailing_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int find_key(std::string_view name) {
    for (int i = 0; i < key_count; ++i) {
        if (key_names[i] == name) {
            return i;
        }
    }
    return -1;
}

// One pass over a file. Every function that reads a line leaves the position at the line's
// end (LF, CRLF or the end of the text) when it finds a fault, and past it otherwise.
class Reader {
  public:
    Reader(std::string_view text, std::span<char> words) : text_(text), words_(words) {}

    Settings run() {
        while (pos_ < text_.size()) {
            const Problem problem = line();
            if (problem.fault != Fault::none) {
                if (settings_.problem.fault == Fault::none) {
                    settings_.problem = problem;
                }
                skip_past_newline();
            }
        }
        return settings_;
    }

  private:
    Problem line() {
        skip_blanks();
        if (at_line_end()) {
            take_line_end();
            return {};
        }
        const char c = text_[pos_];
        if (c == '#' || c == ';') {
            return comment();
        }
        return assignment();
    }

    // systemd lets a backslash in a comment escape the next byte, so one before LF carries
    // the comment on into the next line.
    Problem comment() {
        ++pos_;
        while (!at_line_end()) {
            if (const Problem odd = odd_byte(); odd.fault != Fault::none) {
                return odd;
            }
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                const char next = text_[pos_ + 1];
                if (next == '\n') {
                    return fault(Fault::comment_backslash);
                }
                if (next != '\r' && !is_odd(next)) {
                    ++pos_;
                }
            }
            ++pos_;
        }
        take_line_end();
        return {};
    }

    Problem assignment() {
        const int key_line = line_;
        const size_t key_start = pos_;
        while (!at_line_end() && text_[pos_] != '=') {
            if (const Problem odd = odd_byte(); odd.fault != Fault::none) {
                return odd;
            }
            ++pos_;
        }
        const std::string_view key =
            trim_trailing_blanks({text_.data() + key_start, pos_ - key_start});
        if (at_line_end()) {
            return fault(Fault::no_equals, key);
        }
        if (key.empty()) {
            return fault(Fault::no_key);
        }
        ++pos_;
        const size_t words_start = used_;
        const Problem value_problem = value();
        const int index = find_key(key);
        if (index < 0) {
            Problem problem = fault(Fault::unknown_key, key);
            problem.line = key_line;
            return problem;
        }
        if (value_problem.fault != Fault::none) {
            return value_problem;
        }
        const std::string_view words(words_.data() + words_start, used_ - words_start);
        Value& slot = settings_.values[index];
        Problem problem;
        if (!is_utf8(words)) {
            problem = fault(Fault::not_utf8);
        } else if (slot.given) {
            slot.repeated = true;
            problem = fault(Fault::repeated_key, key);
            problem.first_line = slot.line;
        } else {
            slot = {.given = true, .line = key_line, .words = words};
            take_line_end();
            return {};
        }
        problem.line = key_line;
        return problem;
    }

    Problem value() {
        skip_blanks();
        pending_blank_ = false;
        value_start_ = used_;
        if (at_line_end()) {
            return {};
        }
        const char c = text_[pos_];
        if (c == '"' || c == '\'') {
            return quoted(c);
        }
        return unquoted();
    }

    Problem unquoted() {
        while (!at_line_end()) {
            const char c = text_[pos_];
            if (c == '\\') {
                if (const Problem problem = line_join(); problem.fault != Fault::none) {
                    return problem;
                }
                continue;
            }
            if (c == '"' || c == '\'') {
                return fault(Fault::stray_quote);
            }
            if (const Problem odd = odd_byte(); odd.fault != Fault::none) {
                return odd;
            }
            put(c);
            ++pos_;
        }
        return {};
    }

    // Single quotes take every byte as it is; double quotes also take a backslash before a
    // line end as a line join, and make `\"`, `\\`, `` \` `` and `\$` escapes, refused here.
    Problem quoted(char quote) {
        const int open_line = line_;
        ++pos_;
        for (;;) {
            if (pos_ == text_.size() || at_line_end()) {
                Problem problem = fault(Fault::open_quote);
                problem.line = open_line;
                return problem;
            }
            const char c = text_[pos_];
            if (c == quote) {
                ++pos_;
                break;
            }
            if (c == '\\' && quote == '"') {
                if (const Problem problem = line_join(); problem.fault != Fault::none) {
                    return problem;
                }
                continue;
            }
            if (const Problem odd = odd_byte(); odd.fault != Fault::none) {
                return odd;
            }
            put(c);
            ++pos_;
        }
        skip_blanks();
        return at_line_end() ? Problem{} : fault(Fault::stray_quote);
    }

    // At a backslash: past it and the LF after it, or the fault.
    Problem line_join() {
        const size_t next = pos_ + 1;
        if (next == text_.size()) {
            return fault(Fault::backslash_at_end);
        }
        if (text_[next] == '\n') {
            pos_ = next + 1;
            ++line_;
            return {};
        }
        if (text_[next] == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n') {
            // systemd takes the CR for the line end and the LF for a blank line after it.
            return fault(Fault::backslash_before_crlf);
        }
        pos_ = next;
        if (const Problem odd = odd_byte(); odd.fault != Fault::none) {
            return odd;
        }
        pos_ = next - 1;
        return fault(Fault::backslash_escape);
    }

    // Words are written with one space between two, whatever blanks stood between them.
    void put(char c) {
        if (is_blank(c)) {
            pending_blank_ = used_ > value_start_;
            return;
        }
        if (pending_blank_) {
            words_[used_++] = ' ';
            pending_blank_ = false;
        }
        words_[used_++] = c;
    }

    static bool is_odd(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    }

    // A NUL ends what systemd reads of the file; a CR alone ends a line for it.
    Problem odd_byte() const {
        const char c = text_[pos_];
        if (c == '\0') {
            return fault(Fault::nul_byte);
        }
        if (is_odd(c)) {
            Problem problem = fault(Fault::control_character);
            problem.byte = static_cast<unsigned char>(c);
            return problem;
        }
        return {};
    }

    bool at_line_end() const {
        if (pos_ == text_.size() || text_[pos_] == '\n') {
            return true;
        }
        return text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
    }

    void take_line_end() {
        if (pos_ == text_.size()) {
            return;
        }
        pos_ += text_[pos_] == '\r' ? 2 : 1;
        ++line_;
    }

    void skip_past_newline() {
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            ++pos_;
        }
        if (pos_ < text_.size()) {
            ++pos_;
            ++line_;
        }
    }

    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) {
            ++pos_;
        }
    }

    Problem fault(Fault what, std::string_view text = {}) const {
        return {.fault = what, .line = line_, .text = text};
    }

    std::string_view text_;
    std::span<char> words_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t used_ = 0;
    size_t value_start_ = 0;
    bool pending_blank_ = false;
    Settings settings_;
};

std::string quoted_text(std::string_view text) {
    if (text.size() <= quoted_text_limit) {
        return std::string(text);
    }
    return std::string(text.substr(0, quoted_text_limit)) + "...";
}

// The messages that quote nothing from the file, in the order of Fault.
constexpr const char* plain_messages[] = {
    "",
    "a NUL byte",
    nullptr,
    nullptr,
    "no key before =",
    nullptr,
    nullptr,
    "a backslash inside a line: only one at the end of a line, joining the next, is read",
    "a backslash before a CRLF line end, which joins no lines",
    "a backslash at the end of the file",
    "a comment that ends in a backslash, which takes the next line into it",
    "quotes that do not enclose the whole value",
    "a quote that is not closed on its line",
    "a value that is not UTF-8",
};
static_assert(std::size(plain_messages) == static_cast<size_t>(Fault::not_utf8) + 1);

} // namespace

Settings read_settings(std::string_view text, std::span<char> words) {
    return Reader(text, words).run();
}

std::string fault_text(const Problem& problem) {
    switch (problem.fault) {
    case Fault::control_character: {
        char text[32];
        snprintf(text, sizeof text, "a control character (0x%02x)", problem.byte);
        return text;
    }
    case Fault::no_equals:
        return "no = in " + quoted_text(problem.text);
    case Fault::unknown_key:
        return "unknown key " + quoted_text(problem.text);
    case Fault::repeated_key:
        return quoted_text(problem.text) + " given again, first on line " +
               std::to_string(problem.first_line);
    default:
        return plain_messages[static_cast<int>(problem.fault)];
    }
}
