// The manuals against the code: every word of wanmode's language must be marked as a
// command word in wanmode(8), and every message and report line of the programs must be
// described in their manual, so that neither manual can fall behind its program.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "keyword_tables.h"
#include "run_program.h"

#ifndef MAN_DIR
#error "MAN_DIR must name the directory of the manual pages"
#endif
#ifndef SOURCE_DIR
#error "SOURCE_DIR must name the top of the source tree"
#endif

namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Undoes the roff escapes that the pages use inside words: \- is a minus, \& is nothing.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '-') {
                out += '-';
                ++i;
                continue;
            }
            if (next == '&') {
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The lines of a page, with continued lines (ending in a backslash) joined.
std::vector<std::string> page_lines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    std::string pending;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\\' &&
            (line.size() < 2 || line[line.size() - 2] != '\\')) {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    return lines;
}

// Splits a macro line into its arguments; a double-quoted argument is one.
std::vector<std::string> macro_arguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 1; // past the dot
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            arg = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            size_t end = line.find(' ', i);
            arg = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? line.size() : end;
        }
        args.push_back(arg);
    }
    return args;
}

// The mdoc macros that may be called on a macro line; each ends the one before it.
const std::set<std::string> callable_macros = {
    "Ac", "Ao", "Ap", "Aq", "Ar", "Bc", "Bo", "Bq", "Brc", "Bro", "Brq", "Cm", "Dc",
    "Do", "Dq", "Dv", "Ec", "Em", "Eo", "Er", "Ev", "Fa",  "Fl",  "Ic",  "Li", "Nm",
    "No", "Ns", "Oc", "Oo", "Op", "Pa", "Pc", "Pf", "Po",  "Pq",  "Qc",  "Ql", "Qo",
    "Qq", "Sc", "So", "Sq", "Sx", "Sy", "Ta", "Va", "Xc",  "Xo",  "Xr",
};

bool is_delimiter(const std::string& arg) {
    return arg.size() == 1 && std::string(".,;:?!()[]|").find(arg[0]) != std::string::npos;
}

// The words that a page marks as command words: the arguments of each Cm macro.
std::set<std::string> command_words(const std::string& page) {
    std::set<std::string> words;
    for (const std::string& line : page_lines(page)) {
        if (line.empty() || line[0] != '.') {
            continue;
        }
        std::vector<std::string> args = macro_arguments(line);
        bool in_cm = false;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg == "Cm") {
                in_cm = true;
            } else if (i == 0 || callable_macros.count(arg) != 0) {
                in_cm = false;
            } else if (in_cm && !is_delimiter(arg)) {
                words.insert(unescape(arg));
            }
        }
    }
    return words;
}

// The page's text with escapes undone, quotes dropped and blanks squeezed, in which
// the fixed parts of a message are looked for.
std::string searchable_text(const std::string& page) {
    std::string text;
    for (const std::string& line : page_lines(unescape(page))) {
        for (char c : line) {
            if (c == '"') {
                continue;
            }
            if (c == ' ' || c == '\t') {
                if (!text.empty() && text.back() != ' ') {
                    text += ' ';
                }
                continue;
            }
            text += c;
        }
        if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    return text;
}

std::string man_page(const std::string& name) {
    return read_file(std::string(MAN_DIR) + "/" + name);
}

// A reading position in a text, for the plain scans of the usage text, the sources and
// their formats below.
class Scanner {
  public:
    Scanner(std::string_view text, size_t at) : text_(text), at_(at) {}

    size_t at() const { return at_; }

    // Moves past `word` if the text goes on with it here.
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Moves past the first of `words` that the text goes on with here.
    bool take_any(std::initializer_list<std::string_view> words) {
        for (std::string_view word : words) {
            if (take(word)) {
                return true;
            }
        }
        return false;
    }

    // take() and take_any() after any blanks, line ends included.
    bool token(std::string_view word) {
        skip_blanks();
        return take(word);
    }
    bool token_any(std::initializer_list<std::string_view> words) {
        skip_blanks();
        return take_any(words);
    }

    // Moves past a C string literal, after any blanks, and gives its text with the escapes
    // as written. A backslash at the end of a line ends no literal.
    bool literal(std::string& contents) {
        skip_blanks();
        if (!take("\"")) {
            return false;
        }
        size_t end = at_;
        while (end < text_.size() && text_[end] != '"') {
            if (text_[end] == '\\') {
                if (end + 1 >= text_.size() || text_[end + 1] == '\n' || text_[end + 1] == '\r') {
                    return false;
                }
                ++end;
            }
            ++end;
        }
        if (end >= text_.size()) {
            return false;
        }
        contents = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }

    // Moves past the next `stop`, and gives the text before it.
    bool until(char stop, std::string& before) {
        size_t end = text_.find(stop, at_);
        if (end == std::string_view::npos) {
            return false;
        }
        before = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }

    // Moves past one character of `set`, if the text goes on with one.
    bool take_one_of(std::string_view set) {
        if (at_ >= text_.size() || set.find(text_[at_]) == std::string_view::npos) {
            return false;
        }
        ++at_;
        return true;
    }

    // Moves past all the characters of `set` that come next.
    void skip(std::string_view set) {
        while (at_ < text_.size() && set.find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }

  private:
    void skip_blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
    }

    std::string_view text_;
    size_t at_;
};

// ---- Keywords ----------------------------------------------------------------------------

class KeywordTableInManual : public ::testing::TestWithParam<Table> {};

TEST_P(KeywordTableInManual, EveryWordIsACommandWord) {
    const std::set<std::string> words = command_words(man_page("wanmode.8"));
    for (const TableRow& row : GetParam().rows) {
        EXPECT_EQ(words.count(row.word), 1u)
            << GetParam().name << ": \"" << row.word << "\" is not marked Cm in man/wanmode.8: "
            << "add \".Cm " << row.word << "\" where the page lists the words of its kind";
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, KeywordTableInManual, ::testing::ValuesIn(keyword_tables()),
                         [](const ::testing::TestParamInfo<Table>& table) {
                             return std::string(table.param.name);
                         });

// The words of a usage text's grammar: each run of lower-case letters, digits and dashes that
// begins with a letter, at the start or after a blank, a bracket or a bar.
std::vector<std::string> grammar_words(const std::string& text) {
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string_view word_characters = "abcdefghijklmnopqrstuvwxyz0123456789-";
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        Scanner word(text, at);
        bool starts =
            at == 0 || std::string_view(" [|").find(text[at - 1]) != std::string_view::npos;
        if (!starts || !word.take_one_of(letters)) {
            ++at;
            continue;
        }
        word.skip(word_characters);
        words.push_back(text.substr(at, word.at() - at));
        at = word.at();
    }
    return words;
}

// The words that the parsers take by name (clock, rate, lmi, dce, ...) live in no table,
// but the usage text names them all: each lower-case word of its grammar lines must be a
// command word of the manual too.
TEST(UsageTextInManual, EveryGrammarWordIsACommandWord) {
    FakeKernel no_kernel;
    no_kernel.enabled = false; // no request is made without an interface name
    RunResult usage = run_program("wanmode", {}, no_kernel);
    ASSERT_EQ(usage.status, 0);
    size_t grammar = usage.err.find("Usage:");
    ASSERT_NE(grammar, std::string::npos) << usage.err;

    const std::set<std::string> words = command_words(man_page("wanmode.8"));
    const std::set<std::string> placeholders = {"wanmode", "val"};
    int checked = 0;
    for (const std::string& found : grammar_words(usage.err.substr(grammar))) {
        if (placeholders.count(found) != 0) {
            continue;
        }
        ++checked;
        EXPECT_EQ(words.count(found), 1u)
            << "\"" << found << "\" of the usage text is not marked Cm in man/wanmode.8: add \".Cm "
            << found << "\" where the page describes its rule";
    }
    EXPECT_GT(checked, 40) << "the usage text's grammar was not found:\n" << usage.err;
}

// ---- JSON members ------------------------------------------------------------------------

// The member names that the printer calls of `source` write: the literal first argument of
// each call that writes a member, and of print_unknown_code the code's key.
std::set<std::string> json_keys(const std::string& source) {
    std::set<std::string> keys;
    for (size_t at = 0; at < source.size(); ++at) {
        Scanner call(source, at);
        std::string key;
        const bool printer_call =
            call.take(".") &&
            call.take_any({"string(", "number(", "flag(", "choice(", "json_string(", "json_number(",
                           "json_bool(", "null(", "begin_object("}) &&
            call.literal(key);
        call = printer_call ? call : Scanner(source, at);
        if (printer_call || (call.take("print_unknown_code(") && call.token("out") &&
                             call.token(",") && call.literal(key))) {
            keys.insert(key);
        }
    }
    return keys;
}

// The names the page's macro lines set as literals (Li), where its lists of members name
// them.
std::set<std::string> literal_words(const std::string& page) {
    std::set<std::string> words;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '.') {
            continue;
        }
        std::istringstream tokens(line.substr(1));
        bool literal = false;
        for (std::string token; tokens >> token;) {
            if (token == "Li") {
                literal = true;
            } else if (token.size() == 2 && std::isupper(static_cast<unsigned char>(token[0]))) {
                literal = false; // the next macro
            } else if (literal && token != "," && token != ".") {
                words.insert(token);
            }
        }
    }
    return words;
}

// The one test that pins the JSON members a script reads: a new member of the report shows
// here, and nowhere else, until the manual describes it.
TEST(JsonMembersInManual, EveryMemberIsDescribed) {
    const std::set<std::string> described = literal_words(man_page("wanmode.8"));
    std::set<std::string> keys;
    for (const char* name : {"wanmode/report.cpp", "wanmode/check.cpp", "wanmode/watch.cpp"}) {
        const std::set<std::string> found =
            json_keys(read_file(std::string(SOURCE_DIR) + "/" + name));
        EXPECT_FALSE(found.empty()) << "no JSON member found in " << name;
        keys.insert(found.begin(), found.end());
    }
    for (const auto& value : lmi_values) {
        keys.insert(value.word);
    }
    for (const auto& value : keepalive_values) {
        keys.insert(value.word);
    }
    for (const std::string& key : keys) {
        EXPECT_EQ(described.count(key), 1u)
            << "the JSON member \"" << key << "\" is not described in man/wanmode.8: add "
            << "\".It Li " << key << "\" and what it holds to the list of JSON members there";
    }
}

TEST(SourceReader, FindsJsonMembers) {
    const std::string source = "out.json_string(\"protocol\", \"pvc\");\n"
                               "out.number(\"dlci\", \": DLCI %u\", dlci);\n"
                               "print_unknown_code(out, \"lmi_code\", fr.lmi, lmi_kinds);\n"
                               "out.text(\"unknown interface 0x%x\\n\", kind);\n";
    EXPECT_EQ(json_keys(source), (std::set<std::string>{"protocol", "dlci", "lmi_code"}));
    EXPECT_EQ(literal_words(".It Li t391 , t392\nThe word Li here.\n.Li event Ns .\n"),
              (std::set<std::string>{"t391", "t392", "event"}));
}

// ---- Messages ----------------------------------------------------------------------------

// A message call that begins at `at` in a source file: where it ends, and its format text
// in `format`. Nothing when no message begins there.
std::optional<size_t> message_at(const std::string& source, size_t at, std::string& format) {
    const std::initializer_list<std::string_view> streams = {"stderr", "out", "err"};
    Scanner call(source, at);
    if (call.take_any({"fail_exit", "perror_exit", "perror", "printf", "puts"}) && call.take("(") &&
        call.literal(format)) {
        return call.at();
    }
    call = Scanner(source, at);
    if (call.take("fprintf(") && call.token_any(streams) && call.token(",") &&
        call.literal(format)) {
        return call.at();
    }
    call = Scanner(source, at);
    if (call.take("fputs(") && call.literal(format) && call.token(",") && call.token_any(streams)) {
        return call.at();
    }
    // The report's fields, written as text or JSON: the text format after the JSON key.
    call = Scanner(source, at);
    std::string key;
    if (call.take(".") && call.take_any({"string", "number"}) && call.take("(") &&
        call.literal(key) && call.token(",") && call.literal(format)) {
        return call.at();
    }
    call = Scanner(source, at);
    if (call.take(".text(") && call.literal(format)) {
        return call.at();
    }
    // The words of a refused request, which travel with the request to its one sender.
    call = Scanner(source, at);
    std::string rest;
    if (call.take("\"Unable to ") && call.until('"', rest)) {
        format = "Unable to " + rest;
        return call.at();
    }
    return std::nullopt;
}

// The format texts of the messages and output lines in a source file: fail_exit, perror,
// the report's printf and puts, anything written to standard error or to the stream a
// message printer is given, and the refusal words of wanmode's requests.
std::vector<std::string> message_formats(const std::string& source) {
    std::vector<std::string> formats;
    size_t at = 0;
    while (at < source.size()) {
        std::string format;
        if (std::optional<size_t> end = message_at(source, at, format)) {
            formats.push_back(format);
            at = *end;
        } else {
            ++at;
        }
    }
    return formats;
}

// The length of the printf conversion that begins at `at` in a format, 0 if none does.
size_t conversion_length(const std::string& format, size_t at) {
    Scanner conversion(format, at);
    const std::string_view digits = "0123456789";
    if (!conversion.take("%")) {
        return 0;
    }
    conversion.skip("-#0 +");
    if (!conversion.take("*")) {
        conversion.skip(digits);
    }
    Scanner precision = conversion;
    if (precision.take(".") && (precision.take("*") || precision.take_one_of(digits))) {
        precision.skip(digits);
        conversion = precision;
    }
    conversion.take_any({"hh", "h", "ll", "l", "z"});
    if (!conversion.take_one_of("diouxXsc%")) {
        return 0;
    }
    return conversion.at() - at;
}

// The fixed parts of a format: the text between its conversions, without the line end
// and the blanks and colons at either end. A part of one character tells nothing.
std::vector<std::string> fixed_parts(const std::string& format) {
    std::vector<std::string> pieces;
    size_t piece = 0;
    for (size_t at = 0; at < format.size();) {
        // Line ends and tabs part the text as conversions do: a page shows neither.
        const bool escape = format.compare(at, 2, "\\n") == 0 || format.compare(at, 2, "\\t") == 0;
        size_t length = escape ? 2 : conversion_length(format, at);
        if (length == 0) {
            ++at;
            continue;
        }
        pieces.push_back(format.substr(piece, at - piece));
        at += length;
        piece = at;
    }
    pieces.push_back(format.substr(piece));

    std::vector<std::string> parts;
    for (const std::string& part : pieces) {
        size_t first = part.find_first_not_of(" :");
        size_t last = part.find_last_not_of(" :");
        if (first == std::string::npos || last - first + 1 < 2) {
            continue;
        }
        parts.push_back(part.substr(first, last - first + 1));
    }
    return parts;
}

struct ProgramManual {
    const char* page;
    std::vector<const char*> sources;
};

void PrintTo(const ProgramManual& manual, std::ostream* out) {
    *out << manual.page;
}

class MessagesInManual : public ::testing::TestWithParam<ProgramManual> {};

TEST_P(MessagesInManual, EveryMessageIsDescribed) {
    const std::string text = searchable_text(man_page(GetParam().page));
    int formats = 0;
    for (const char* name : GetParam().sources) {
        std::string path = std::string(SOURCE_DIR) + "/" + name;
        for (const std::string& format : message_formats(read_file(path))) {
            ++formats;
            for (const std::string& part : fixed_parts(format)) {
                EXPECT_NE(text.find(part), std::string::npos)
                    << name << ": \"" << part << "\" of the message \"" << format << "\" is not in "
                    << "man/" << GetParam().page << ": add it where the page lists its messages";
            }
        }
    }
    EXPECT_GT(formats, 0) << "no message found in the sources of " << GetParam().page;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MessagesInManual,
    ::testing::Values(
        ProgramManual{"wanmode.8",
                      {"wanmode/wanmode.cpp", "wanmode/rejection.cpp", "wanmode/request.cpp",
                       "wanmode/physical.cpp", "wanmode/protocol.cpp", "wanmode/frame_relay.cpp",
                       "wanmode/pvc.cpp", "wanmode/named_pvc.cpp", "wanmode/report.cpp",
                       "wanmode/all.cpp", "wanmode/check.cpp", "wanmode/options.cpp",
                       "wanmode/keywords.h", "wanmode/watch.cpp"}},
        ProgramManual{"chanprobe.8", {"chanprobe/chanprobe.cpp", "common/standard_options.h"}},
        ProgramManual{"loopcount.1", {"loopcount/loopcount.cpp", "common/standard_options.h"}}),
    [](const ::testing::TestParamInfo<ProgramManual>& manual) {
        std::string name = manual.param.page;
        return name.substr(0, name.find('.'));
    });

// The checks above are only as good as the page reader: it must find what the pages mark.
TEST(PageReader, FindsCommandWordsAndMessageParts) {
    const std::string page = ".Op Cm clock Ar source Op Cm rate Ar rate\n"
                             ".Cm hdlc | hdlc\\-eth\n"
                             ".It Cm ansi Oo Cm dce Oc \\\n"
                             "Op Cm n393 Ar value\n"
                             "The word notmarked is text.\n"
                             ".It Sy \"Parameter out of range [\" Ns Ar min Sy \\- Ar max\n";
    EXPECT_EQ(command_words(page),
              (std::set<std::string>{"clock", "rate", "hdlc", "hdlc-eth", "ansi", "dce", "n393"}));
    EXPECT_EQ(fixed_parts("Parameter out of range [%u - %u]: %u\\n"),
              (std::vector<std::string>{"Parameter out of range ["}));
    EXPECT_EQ(fixed_parts("Frame-Relay PVC: DLCI %u, master device %.*s\\n"),
              (std::vector<std::string>{"Frame-Relay PVC: DLCI", ", master device"}));
    EXPECT_NE(searchable_text(page).find("Parameter out of range [ Ns Ar min Sy -"),
              std::string::npos);
}

// ... and the source reader must find the message calls of every kind, and nothing else.
TEST(SourceReader, FindsMessageFormatsConversionsAndGrammarWords) {
    const std::string source = "fail_exit(\"Invalid parameter: %s\\n\", word);\n"
                               "perror_exit(\"open(\" DEVICE);\n"
                               "fprintf(out,\n        \"\\tprotocol %s\\n\", name);\n"
                               "fprintf(file, \"not a message\");\n"
                               "fputs(\"Usage: \\\"x\\\"\", stderr);\n"
                               "return refused(\"Unable to set interface information\");\n"
                               "snprintf(buffer, size, \"%u\", value);\n"
                               "out.number(\"dlci\", \": DLCI %u\", dlci);\n"
                               "out.text(\"unknown interface 0x%x\\n\", kind);\n"
                               "out.json_string(\"protocol\", \"pvc\");\n";
    EXPECT_EQ(message_formats(source),
              (std::vector<std::string>{"Invalid parameter: %s\\n", "open(", "\\tprotocol %s\\n",
                                        "Usage: \\\"x\\\"", "Unable to set interface information",
                                        ": DLCI %u", "unknown interface 0x%x\\n"}));
    EXPECT_EQ(fixed_parts("%-8s%%%5.2lu: rate %*d\\tend\\n"),
              (std::vector<std::string>{"rate", "end"}));
    EXPECT_EQ(fixed_parts("100%q done"), (std::vector<std::string>{"100%q done"}));
    EXPECT_EQ(grammar_words("Usage: wanmode <interface> [v35|x21] rate <val> hdlc-eth Foo e1\n"),
              (std::vector<std::string>{"wanmode", "v35", "x21", "rate", "hdlc-eth", "e1"}));
}

} // namespace
