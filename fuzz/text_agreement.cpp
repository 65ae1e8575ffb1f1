/*
 * Checks that the text report and the JSON object of one interface say the same, in both
 * directions. Each member is turned into the words that the text should show, and their bytes are
 * marked as used; what is left unmarked at the end, separators aside, is something that the JSON
 * does not say. Bytes taken by one member cannot serve another, so a phrase needed twice must
 * stand there twice. The words of the usage text decide whether a plain member missing from the
 * text is an error.
 */
#include "text_agreement.h"

#include <stdlib.h>

#include <vector>

#include "report_model.h" // string_holds

namespace {

// These bytes bound a phrase in take and are ignored by left_over, so a stray comma or blank is
// not reported.
bool is_glue(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == ':' || c == ',';
}

// The text of a report, and which of its bytes the members have accounted for.
class ReportText {
  public:
    explicit ReportText(const std::string& text) : text_(text), used_(text.size(), false) {}

    // Takes `words` where they stand whole and unused, the first such place.
    bool take(const std::string& words) {
        // A place that fails moves the search on by one byte. For "rate 64" in "rate 64000 rate
        // 64", the match at 0 is followed by a digit and refused, and the one at 11 is taken.
        for (size_t at = text_.find(words); at != std::string::npos;
             at = text_.find(words, at + 1)) {
            const size_t end = at + words.size();
            if ((at == 0 || is_glue(text_[at - 1])) &&
                (end == text_.size() || is_glue(text_[end])) && unused(at, end)) {
                mark(at, end);
                return true;
            }
        }
        return false;
    }

    // Takes `words`, a blank and then the bytes of the JSON string `value` up to a line end:
    // a name, which may hold any byte.
    bool take_name_after(const std::string& words, const JsonValue& value) {
        for (size_t at = text_.find(words + " "); at != std::string::npos;
             at = text_.find(words + " ", at + 1)) {
            const size_t start = at + words.size() + 1;
            // A name may itself hold line ends, so each one is tried as the end of the name, the
            // nearest first, until the bytes match the JSON string. A name that runs to the end of
            // the text without a line end is not found.
            for (size_t end = text_.find('\n', start); end != std::string::npos;
                 end = text_.find('\n', end + 1)) {
                std::string why;
                if (unused(at, end) && string_holds(value, text_.substr(start, end - start), why)) {
                    mark(at, end);
                    return true;
                }
            }
        }
        return false;
    }

    // Marks without looking at earlier marks, so it belongs before the other takes.
    bool take_prefix(const std::string& prefix) {
        if (text_.compare(0, prefix.size(), prefix) != 0) {
            return false;
        }
        mark(0, prefix.size());
        return true;
    }

    // The first run of bytes that no member took and that is more than blanks and marks.
    std::string left_over() const {
        for (size_t at = 0; at < text_.size(); ++at) {
            if (!used_[at] && !is_glue(text_[at])) {
                // The run starts at a byte that is no separator but goes on through blanks, so
                // that the message shows a phrase and not one word.
                size_t end = at;
                while (end < text_.size() && !used_[end] && text_[end] != '\n') {
                    ++end;
                }
                return text_.substr(at, end - at);
            }
        }
        return {};
    }

  private:
    bool unused(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i) {
            if (used_[i]) {
                return false;
            }
        }
        return true;
    }
    void mark(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            used_[i] = true;
        }
    }

    // A reference: the string must outlive this object and keep its length, which `used_` matches
    // byte for byte.
    const std::string& text_;
    std::vector<bool> used_;
};

std::string word_of(const JsonValue& value) {
    return value.kind == JsonValue::Kind::string ? utf8_of(value) : value.token;
}

bool is_true(const JsonValue& value) {
    return value.kind == JsonValue::Kind::boolean && value.boolean;
}

// The two kinds of words differ when the text lacks them: spelled words are then an error, plain
// words just when the key belongs to the grammar.
enum class Shown : uint8_t { not_at_all, words, spelled_words };

// How the text shows the member `key` of `value`: not at all, in the words "KEY VALUE" or
// "KEY" (false and null: not at all), or in the words of its own that the report gives it.
Shown text_form(const std::string& key, const JsonValue& value, std::string& form) {
    const bool null = value.kind == JsonValue::Kind::null;
    const std::string word = word_of(value);
    // An empty form means that the text shows nothing, which lets the cases below write "" for a
    // silent value.
    auto spelled = [&form](std::string words) {
        form = std::move(words);
        return form.empty() ? Shown::not_at_all : Shown::spelled_words;
    };
    if (key == "interface") {
        return spelled(null                ? ""
                       : word == "none"    ? "unknown interface 0x1"
                       : word == "unknown" ? "unknown interface"
                                           : "interface " + word);
    }
    // The code is decimal in JSON and hexadecimal in the text. For "unknown interface 0x2000", the
    // member "interface" takes the first two words and the code 8192 takes "0x2000".
    if (key == "interface_code") {
        char hex[16];
        snprintf(hex, sizeof hex, "0x%lx", strtoul(value.token.c_str(), nullptr, 10));
        return spelled(hex);
    }
    if (key == "clock" && word == "unknown") {
        return spelled("clock type unknown");
    }
    if (key == "encoding" || key == "parity" || key == "protocol_code") {
        return spelled(word);
    }
    if (key == "protocol") {
        return spelled(null                ? "no protocol set"
                       : word == "pvc"     ? "Frame-Relay PVC"
                       : word == "unknown" ? "unknown protocol"
                                           : "protocol " + word);
    }
    if (key == "ether") {
        return spelled(is_true(value) ? "(Ethernet emulation)" : "");
    }
    if (key == "dlci") {
        return spelled("DLCI " + word);
    }
    if (key == "up") {
        return spelled(is_true(value) ? "link up" : "link down");
    }
    if (key == "carrier") {
        return spelled(null ? "" : is_true(value) ? "carrier on" : "carrier off");
    }
    // "active" is not found inside "inactive", because the byte before it there is a letter.
    if (key == "active") {
        return spelled(is_true(value) ? "active" : "inactive");
    }
    // Must come after interface_code and protocol_code, which the text does show. The size test
    // keeps the subtraction from wrapping on short keys.
    if (key.size() > 5 && key.compare(key.size() - 5, 5, "_code") == 0) {
        return Shown::not_at_all; // the text says "unknown" alone
    }
    switch (value.kind) {
    case JsonValue::Kind::string:
    case JsonValue::Kind::number:
        // An empty value leaves the key alone, since a trailing blank would have to match in the
        // text as well.
        form = word.empty() ? key : key + " " + word;
        return Shown::words;
    case JsonValue::Kind::boolean:
        form = key;
        return value.boolean ? Shown::words : Shown::not_at_all;
    default:
        return Shown::not_at_all;
    }
}

} // namespace

std::set<std::string> grammar_words(const std::string& usage) {
    std::set<std::string> words;
    const size_t grammar = usage.find("Usage:");
    // Without "Usage:" the scan starts at the end and the set stays empty.
    for (size_t at = grammar == std::string::npos ? usage.size() : grammar; at < usage.size();) {
        // A word starts with a small letter after a blank, '[' or '|': "[dce|rate N]" gives "dce"
        // and "rate", while the capital N is passed over. A word right after a line end is not
        // taken.
        if (usage[at] < 'a' || usage[at] > 'z' ||
            (at > 0 && usage[at - 1] != ' ' && usage[at - 1] != '[' && usage[at - 1] != '|')) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < usage.size() &&
               ((usage[end] >= 'a' && usage[end] <= 'z') ||
                (usage[end] >= '0' && usage[end] <= '9') || usage[end] == '-')) {
            ++end;
        }
        words.insert(usage.substr(at, end - at));
        at = end;
    }
    return words;
}

bool agrees_with_text(const JsonValue& object, const std::string& name, const std::string& text,
                      const std::set<std::string>& grammar, std::string& why) {
    ReportText report(text);
    // The name is marked before the members are looked for, so an interface called "active" cannot
    // stand in for the member of that name.
    if (!report.take_prefix(name + ": ")) {
        why = "the text report does not begin with the name";
        return false;
    }
    for (size_t i = 0; i < object.items.size(); ++i) {
        const std::string key = utf8_of(object.keys[i]);
        const JsonValue& value = object.items[i];
        if (key == "ifname") {
            if (!string_holds(value, name, why)) {
                return false;
            }
            continue;
        }
        // The master's name can hold separators and bytes that are not UTF-8, so it is matched
        // through string_holds and not as a phrase.
        if (key == "master") {
            if (!report.take_name_after("master device", value)) {
                why = "the text shows no master device " + value.token;
                return false;
            }
            continue;
        }
        std::string form;
        const Shown shown = text_form(key, value, form);
        // A member that the text should not show passes here without a search. If the text shows
        // it all the same, say "dce" where the member is false, the word stays unmarked and
        // left_over finds it.
        if (shown == Shown::not_at_all || report.take(form)) {
            continue;
        }
        if (shown == Shown::spelled_words || grammar.count(key) != 0) {
            why = "the member \"" + key + "\": the text does not show \"" + form + "\"";
            return false;
        }
        // A member of JSON's alone: its key is no word of the language.
    }
    // Has to wait until the last member has taken its bytes, or words still to be claimed would
    // count as left over.
    const std::string rest = report.left_over();
    if (!rest.empty()) {
        why = "the text shows \"" + rest + "\", which no member accounts for";
        return false;
    }
    return true;
}
