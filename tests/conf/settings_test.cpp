// The parse of one settings file, on bytes of our own: each form of a line, and each line
// whose meaning is not plain.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "settings.h"

namespace {

// The values as "KEY=[WORDS]@LINE" in key order, then the fault as "LINE: MESSAGE".
std::string render(std::string_view text) {
    // A buffer as long as the text is enough for the words of every value, which
    // WordsNeverTakeMoreThanTheText checks at its edge. It stays alive until render() returns, so
    // the values can be read from it all the way down.
    std::vector<char> words(text.size());
    const Settings settings = parse_settings(text, words);
    std::string out;
    // One index serves both key_names and settings.values, so the output follows the order of the
    // keys and not that of the file: a text that sets IF_WAN_PVC before IF_WAN_PHYSICAL still
    // renders IF_WAN_PHYSICAL first.
    for (int i = 0; i < key_count; ++i) {
        const Value& value = settings.values[i];
        // A key set to nothing still counts as given: "IF_WAN_PVC=" renders as IF_WAN_PVC=[]@1,
        // while an absent key leaves no trace.
        if (!value.given) {
            continue;
        }
        out += std::string(key_names[i]) + "=[" + std::string(value.words) + "]@" +
               std::to_string(value.line) + (value.repeated ? " repeated" : "") + " ";
    }
    // Settings holds a single fault, the first in the file. It is printed after the values, so a
    // case also shows which other lines were still read.
    if (settings.problem) {
        out += std::to_string(settings.problem.line) + ": " + settings.problem.message;
    }
    // Each value leaves a blank behind it, which is left over at the end when no fault follows.
    // The empty() test comes first because back() on an empty string is undefined, and an empty
    // file renders as nothing.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// The text is a std::string because one case holds a NUL byte, where a C string would end, and so
// gives its length, 29; another builds a long key at run time.
struct Case {
    const char* what;
    std::string text;
    const char* expected;
};

const Case plain_cases[] = {
    {"empty file", "", ""},
    {"one value", "IF_WAN_PVC=16\n", "IF_WAN_PVC=[16]@1"},
    {"words joined by one space", "IF_WAN_PHYSICAL=v35 \t clock  int\n",
     "IF_WAN_PHYSICAL=[v35 clock int]@1"},
    {"blanks around = and the value", "  IF_WAN_PVC \t=  16 \t\n", "IF_WAN_PVC=[16]@1"},
    {"empty value", "IF_WAN_PVC=\n", "IF_WAN_PVC=[]@1"},
    {"empty value at the end", "IF_WAN_PVC=", "IF_WAN_PVC=[]@1"},
    {"no final newline", "IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=16",
     "IF_WAN_MASTER=[hdlc0]@1 IF_WAN_PVC=[16]@2"},
    {"CRLF line ends", "IF_WAN_MASTER=hdlc0\r\n\r\nIF_WAN_PVC= 16 \r\n",
     "IF_WAN_MASTER=[hdlc0]@1 IF_WAN_PVC=[16]@3"},
    {"blank and comment lines", "\n  \t\n# IF_WAN_PVC=1\n  ; IF_WAN_PVC=2\n#\nIF_WAN_PVC=3\n",
     "IF_WAN_PVC=[3]@6"},
    {"comment with CRLF", "# a comment\r\nIF_WAN_PVC=3\r\n", "IF_WAN_PVC=[3]@2"},
    {"a backslash inside a comment escapes its next byte", "# C:\\\\\nIF_WAN_PVC=3\n",
     "IF_WAN_PVC=[3]@2"},
    {"a comment's backslash before CRLF swallows only the CR", "# a \\\r\nIF_WAN_PVC=3\n",
     "IF_WAN_PVC=[3]@2"},
    {"# inside a value is no comment", "IF_WAN_PROTOCOL=fr # lmi\n",
     "IF_WAN_PROTOCOL=[fr # lmi]@1"},
    {"double quotes", "IF_WAN_PVC=\"ether  17\"\n", "IF_WAN_PVC=[ether 17]@1"},
    {"single quotes", "IF_WAN_PVC='ether 17'\n", "IF_WAN_PVC=[ether 17]@1"},
    {"blanks around quotes", "IF_WAN_PVC = \" ether 17 \"  \r\n", "IF_WAN_PVC=[ether 17]@1"},
    {"empty quotes", "IF_WAN_PVC=''\n", "IF_WAN_PVC=[]@1"},
    {"a backslash inside single quotes is itself", "IF_WAN_PVC='a\\b'\n", "IF_WAN_PVC=[a\\b]@1"},
    {"other quotes inside quotes", "IF_WAN_PVC=\"it's\"\n", "IF_WAN_PVC=[it's]@1"},
    {"continuation", "IF_WAN_PHYSICAL=v35 clock \\\n   int rate 64000\nIF_WAN_PVC=1\n",
     "IF_WAN_PHYSICAL=[v35 clock int rate 64000]@1 IF_WAN_PVC=[1]@3"},
    {"continuation joins without a blank", "IF_WAN_PVC=eth\\\ner 17\n", "IF_WAN_PVC=[ether 17]@1"},
    {"continuation right after =", "IF_WAN_PVC=\\\n16\n", "IF_WAN_PVC=[16]@1"},
    {"continuation inside double quotes", "IF_WAN_PVC=\"ether \\\n17\"\n",
     "IF_WAN_PVC=[ether 17]@1"},
    {"tab inside quotes", "IF_WAN_PVC=\"ether\t17\"\n", "IF_WAN_PVC=[ether 17]@1"},
    {"UTF-8 in a value", "IF_WAN_PVC=\xc3\xa9t\xc3\xa9\n", "IF_WAN_PVC=[\xc3\xa9t\xc3\xa9]@1"},
    {"all four keys", "IF_WAN_PHYSICAL=v35\nIF_WAN_PROTOCOL=fr\nIF_WAN_MASTER=a\nIF_WAN_PVC=1\n",
     "IF_WAN_PHYSICAL=[v35]@1 IF_WAN_PROTOCOL=[fr]@2 IF_WAN_MASTER=[a]@3 IF_WAN_PVC=[1]@4"},
};

// A faulty line gives no value of its own, yet the lines after it are read. What counts as the
// same line matters: an unknown key still takes its continuation with it, so the
// IF_WAN_MASTER=hdlc0 below it sets nothing, whereas a comment ending in a backslash leaves the
// next line to be read as a setting. A fault is numbered by the line it stands on, 2 for one in
// the second half of a continued value.
const Case fault_cases[] = {
    {"unknown key", "IFACE=hdlc1\n", "1: unknown key IFACE"},
    {"misspelt key", "IF_WAN_MASTER=hdlc0\nIF_WAN_MATER=hdlc0\n",
     "IF_WAN_MASTER=[hdlc0]@1 2: unknown key IF_WAN_MATER"},
    {"key in lower case", "if_wan_pvc=16\n", "1: unknown key if_wan_pvc"},
    {"key with a blank inside", "IF_WAN PVC=16\n", "1: unknown key IF_WAN PVC"},
    {"long key cut short", "IF_WAN_PVC_" + std::string(80, 'X') + "=1\n",
     "1: unknown key IF_WAN_PVC_XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX..."},
    {"no =", "IF_WAN_PVC 16\n", "1: no = in IF_WAN_PVC 16"},
    {"no = at the end", "IF_WAN_PVC", "1: no = in IF_WAN_PVC"},
    {"no key", " = 16\n", "1: no key before ="},
    {"repeated key", "IF_WAN_PVC=16\n\nIF_WAN_PVC=17\n",
     "IF_WAN_PVC=[16]@1 repeated 3: IF_WAN_PVC given again, first on line 1"},
    {"backslash escape", "IF_WAN_PVC=16\\ 17\n", "1: " /* message below */},
    {"escape inside double quotes", "IF_WAN_PVC=\"a\\$b\"\n", "1: "},
    {"backslash before CRLF", "IF_WAN_PVC=ether \\\r\n17\r\n",
     "1: a backslash before a CRLF line end, which joins no lines"},
    {"backslash ends the file", "IF_WAN_PVC=16\\", "1: a backslash at the end of the file"},
    {"comment ends in a backslash", "# old setting \\\nIF_WAN_PVC=16\n",
     "IF_WAN_PVC=[16]@2 1: a comment that ends in a backslash, which takes the next line into "
     "it"},
    {"quote after the value", "IF_WAN_PVC=\"ether\" 17\n",
     "1: quotes that do not enclose the whole value"},
    {"quote inside the value", "IF_WAN_PVC=ether\"17\"\n",
     "1: quotes that do not enclose the whole value"},
    {"quotes after a continuation", "IF_WAN_PVC=\\\n\"17\"\n",
     "2: quotes that do not enclose the whole value"},
    {"two quoted parts", "IF_WAN_PVC='ether' '17'\n",
     "1: quotes that do not enclose the whole value"},
    {"quote not closed", "IF_WAN_PVC=\"ether\nIF_WAN_MASTER=hdlc0\n",
     "IF_WAN_MASTER=[hdlc0]@2 1: a quote that is not closed on its line"},
    {"single quote not closed before CRLF", "IF_WAN_PVC='17\r\n",
     "1: a quote that is not closed on its line"},
    {"quote not closed at the end", "IF_WAN_PVC='17", "1: a quote that is not closed on its line"},
    {"a CR alone", "IF_WAN_PVC=16\rIF_WAN_MASTER=x\n", "1: a control character (0x0d)"},
    {"control character in a value", "IF_WAN_PVC=1\x1b[6\n", "1: a control character (0x1b)"},
    {"control character in quotes", "IF_WAN_PVC='1\x7f'\n", "1: a control character (0x7f)"},
    {"control character in a comment", "# \x0c\nIF_WAN_PVC=1\n",
     "IF_WAN_PVC=[1]@2 1: a control character (0x0c)"},
    {"a backslash in a comment hides no control character", "# a \\\x01\nIF_WAN_PVC=1\n",
     "IF_WAN_PVC=[1]@2 1: a control character (0x01)"},
    {"control character in a key", "IF_WAN\x01=1\n", "1: a control character (0x01)"},
    {"NUL byte", std::string("IF_WAN_PVC=1\0IF_WAN_MASTER=x\n", 29), "1: a NUL byte"},
    {"not UTF-8", "IF_WAN_PVC=\xc3(\n", "1: a value that is not UTF-8"},
    {"overlong UTF-8", "IF_WAN_PVC=\xc0\xaf\n", "1: a value that is not UTF-8"},
    {"UTF-8 surrogate", "IF_WAN_PVC=\xed\xa0\x80\n", "1: a value that is not UTF-8"},
    {"first fault is the file's", "A=1\nB=2\nIF_WAN_PVC=3\n", "IF_WAN_PVC=[3]@3 1: unknown key A"},
    {"the line after a fault is read on its own", "IF_WAN_PVC='x\nIF_WAN_MASTER=y\n",
     "IF_WAN_MASTER=[y]@2 1: a quote that is not closed on its line"},
    {"unknown key with a continued value", "IF_WAN_MATER=\\\nIF_WAN_MASTER=hdlc0\n",
     "1: unknown key IF_WAN_MATER"},
    {"fault on a continued line", "IF_WAN_PVC=1 \\\n2 \\x\n", "2: "},
};

TEST(ParseSettings, PlainLines) {
    for (const Case& c : plain_cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row,
        // each by its `what`.
        EXPECT_EQ(render(c.text), c.expected) << c.what;
    }
}

TEST(ParseSettings, LinesWhoseMeaningIsNotPlain) {
    const std::string escape =
        "a backslash inside a line: only one at the end of a line, joining the next, is read";
    for (const Case& c : fault_cases) {
        std::string expected = c.expected;
        // A row whose expected text stops after the line number, such as "1: " or "2: ", stands
        // for the long backslash message. Rows with a message of their own do not end in a colon
        // and a blank, so they are compared as written.
        if (expected.ends_with(": ")) {
            expected += escape;
        }
        EXPECT_EQ(render(c.text), expected) << c.what;
    }
}

TEST(ParseSettings, WordsNeverTakeMoreThanTheText) {
    // The words of all values together, blank collapsing included, fit in text.size().
    const std::string text = "IF_WAN_PVC=a b\nIF_WAN_PHYSICAL=\"c d\"\nIF_WAN_MASTER=e\\\nf\n";
    // Eight guard bytes follow the part the parser is given: the text is 56 bytes long, so the
    // guard is bytes 56 to 63. The text has no '#', so no byte copied from it could pass for an
    // untouched guard.
    std::vector<char> words(text.size() + 8, '#');
    // The span ends at text.size(), which hides the guard from the parser. The result is dropped,
    // as only the writes matter here.
    parse_settings(text, std::span<char>(words.data(), text.size()));
    EXPECT_EQ(std::string(words.data() + text.size(), 8), "########");
}

} // namespace
