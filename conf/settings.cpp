#include "settings.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// A key or a line as a message quotes it: cut at 64 bytes.
std::string quoted(std::string_view text) {
    return text.size() <= 64 ? std::string(text) : std::string(text.substr(0, 64)) + "...";
}

constexpr char stray_quote[] = "quotes that do not enclose the whole value";

// One pass over a file. A fault leaves the position on the line it was found on, and the
// pass goes on after that line's LF.
class Parser {
  public:
    Parser(std::string_view text, std::span<char> words) : text_(text), words_(words) {}

    Settings run() {
        while (pos_ < text_.size()) {
            if (Problem problem = line()) {
                if (!settings_.problem) {
                    settings_.problem = std::move(problem);
                }
                pos_ = std::min(text_.find('\n', pos_), text_.size());
                next_line();
            }
        }
        return settings_;
    }

  private:
    Problem line() {
        skip_blanks();
        if (pos_ < text_.size() && (text_[pos_] == '#' || text_[pos_] == ';')) {
            return comment();
        }
        return at_line_end() ? next_line() : assignment();
    }

    // systemd lets a backslash in a comment escape the next byte, so one before LF carries
    // the comment on into the next line.
    Problem comment() {
        for (++pos_; !at_line_end(); ++pos_) {
            if (Problem odd = odd_byte()) {
                return odd;
            }
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                if (text_[pos_ + 1] == '\n') {
                    return fault("a comment that ends in a backslash, which takes the next line "
                                 "into it");
                }
                pos_ += is_control(text_[pos_ + 1]) ? 0 : 1;
            }
        }
        return next_line();
    }

    Problem assignment() {
        const int key_line = line_;
        const size_t key_start = pos_;
        for (; !at_line_end() && text_[pos_] != '='; ++pos_) {
            if (Problem odd = odd_byte()) {
                return odd;
            }
        }
        std::string_view key = text_.substr(key_start, pos_ - key_start);
        key = key.substr(0, key.find_last_not_of(" \t") + 1);
        if (at_line_end()) {
            return fault("no = in " + quoted(key));
        }
        if (key.empty()) {
            return fault("no key before =");
        }
        ++pos_;
        const size_t words_start = used_;
        Problem problem = value();
        const auto* name = std::find(std::begin(key_names), std::end(key_names), key);
        if (name == std::end(key_names)) {
            return fault("unknown key " + quoted(key), key_line);
        }
        if (problem) {
            return problem;
        }
        const std::string_view words(words_.data() + words_start, used_ - words_start);
        Value& slot = settings_.values[name - std::begin(key_names)];
        if (!is_utf8(words)) {
            return fault("a value that is not UTF-8", key_line);
        }
        if (slot.given) {
            slot.repeated = true;
            return fault(quoted(key) + " given again, first on line " + std::to_string(slot.line),
                         key_line);
        }
        slot = {.given = true, .line = key_line, .words = words};
        return next_line();
    }

    // Single quotes take every byte as it is; double quotes also take a backslash before a
    // line end as a line join, and make `\"`, `\\`, `` \` `` and `\$` escapes, refused here.
    Problem value() {
        skip_blanks();
        pending_blank_ = false;
        value_start_ = used_;
        const int open_line = line_;
        char quote = '\0';
        if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
            quote = text_[pos_++];
        }
        while (!at_line_end()) {
            const char c = text_[pos_];
            if (quote != '\0' && c == quote) {
                ++pos_;
                skip_blanks();
                return at_line_end() ? Problem{} : fault(stray_quote);
            }
            if (c == '\\' && quote != '\'') {
                if (Problem problem = line_join()) {
                    return problem;
                }
                continue;
            }
            if (quote == '\0' && (c == '"' || c == '\'')) {
                return fault(stray_quote);
            }
            if (Problem odd = odd_byte()) {
                return odd;
            }
            put(c);
            ++pos_;
        }
        return quote != '\0' ? fault("a quote that is not closed on its line", open_line)
                             : Problem{};
    }

    // At a backslash: past it and the LF after it, or the fault.
    Problem line_join() {
        const std::string_view next = text_.substr(pos_ + 1);
        if (next.empty()) {
            return fault("a backslash at the end of the file");
        }
        if (next[0] == '\n') {
            pos_ += 2;
            ++line_;
            return {};
        }
        // systemd takes the CR for the line end and the LF for a blank line after it.
        if (next.starts_with("\r\n")) {
            return fault("a backslash before a CRLF line end, which joins no lines");
        }
        if (is_control(next[0])) {
            ++pos_;
            return odd_byte();
        }
        return fault(
            "a backslash inside a line: only one at the end of a line, joining the next, is read");
    }

    // Words are written with one space between two, whatever blanks stood between them.
    void put(char c) {
        if (c == ' ' || c == '\t') {
            pending_blank_ = used_ > value_start_;
            return;
        }
        if (pending_blank_) {
            words_[used_++] = ' ';
            pending_blank_ = false;
        }
        words_[used_++] = c;
    }

    // A NUL ends what systemd reads of the file; a CR alone ends a line for it.
    Problem odd_byte() const {
        const char c = text_[pos_];
        if (c == '\0') {
            return fault("a NUL byte");
        }
        if (!is_control(c)) {
            return {};
        }
        char text[32];
        snprintf(text, sizeof text, "a control character (0x%02x)", static_cast<unsigned char>(c));
        return fault(text);
    }

    // At LF, CRLF or the end of the text.
    bool at_line_end() const {
        return pos_ == text_.size() || text_[pos_] == '\n' || text_.substr(pos_, 2) == "\r\n";
    }

    // Past the line end: the line is read.
    Problem next_line() {
        if (pos_ < text_.size()) {
            pos_ += text_[pos_] == '\r' ? 2 : 1;
            ++line_;
        }
        return {};
    }

    void skip_blanks() { pos_ = std::min(text_.find_first_not_of(" \t", pos_), text_.size()); }

    Problem fault(std::string message, int line = 0) const {
        return {line > 0 ? line : line_, std::move(message)};
    }

    std::string_view text_;
    std::span<char> words_;
    size_t pos_ = 0;
    int line_ = 1;
    // Grows over the whole file and is never set back, so the words of earlier values stay intact.
    size_t used_ = 0;
    size_t value_start_ = 0;
    bool pending_blank_ = false;
    Settings settings_;
};

} // namespace

Settings parse_settings(std::string_view text, std::span<char> words) {
    return Parser(text, words).run();
}
