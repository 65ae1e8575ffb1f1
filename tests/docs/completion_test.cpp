// The bash completion of wanmode, driven in a bash subprocess as a tab would: a table of
// partial command lines and the candidates each must get, and the keyword tables of the
// program against the words the completion offers where each table is due.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <fstream>
#include <map>
#include <ostream>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keyword_tables.h"
#include "run_program.h"

#ifndef COMPLETION_FILE
#error "COMPLETION_FILE must name the bash completion of wanmode"
#endif
#ifndef WORDS_FILE
#error "WORDS_FILE must name the words file that the build writes"
#endif
#ifndef COMPLETE_DRIVER
#error "COMPLETE_DRIVER must name the script that runs a completion"
#endif

namespace {

using Words = std::set<std::string>;

// The candidates that the completion offers for the last word of `line`.
Words complete(const std::string& line) {
    RunResult result = run_shell("bash '" COMPLETE_DRIVER "' '" COMPLETION_FILE "' '" + line + "'");
    EXPECT_EQ(result.status, 0) << "completing \"" << line << "\": " << result.err;
    EXPECT_EQ(result.err, "") << "completing \"" << line << "\"";
    Words words;
    std::istringstream out(result.out);
    for (std::string word; std::getline(out, word);) {
        EXPECT_EQ(words.count(word), 0u)
            << "\"" << word << "\" offered twice for \"" << line << "\"";
        words.insert(word);
    }
    return words;
}

Words operator+(Words a, const Words& b) {
    a.insert(b.begin(), b.end());
    return a;
}

template <class Record, size_t count>
Words value_words(const NamedValue<Record> (&values)[count]) {
    Words words;
    for (const NamedValue<Record>& value : values) {
        words.insert(value.word);
    }
    return words;
}

// The words of a table by the name a case gives it in braces, so that a case follows its
// table: a new row is expected wherever its table is.
const std::map<std::string, Words>& table_placeholders() {
    static const std::map<std::string, Words> tables = [] {
        std::map<std::string, Words> words = {
            {"{interface}", table_words(interface_kinds)},
            {"{clock}", table_words(clock_kinds)},
            {"{loopback}", table_words(loopback_words)},
            {"{protocol}", table_words(protocol_kinds)},
            {"{encoding}", table_words(encoding_kinds)},
            {"{parity}", table_words(parity_kinds)},
            {"{lmi}", table_words(lmi_kinds)},
            {"{lmi-value}", value_words(lmi_values)},
            {"{keepalive}", value_words(keepalive_values)},
            {"{pvc}", table_words(pvc_operations)},
        };
        // Every word that can begin a command.
        words["{command}"] = words["{interface}"] + words["{loopback}"] + words["{protocol}"] +
                             words["{pvc}"] + Words{"clock", "private"};
        return words;
    }();
    return tables;
}

// The candidates a case expects for `line`: its words, each {table} standing for the
// words of that table and each !word taking one out again, then only those that begin
// with the word being completed, as the completion offers them.
Words expected_words(const std::string& line, const std::string& expected) {
    Words words;
    Words removed;
    std::istringstream in(expected);
    for (std::string word; in >> word;) {
        const auto table = table_placeholders().find(word);
        if (table != table_placeholders().end()) {
            words = words + table->second;
        } else if (word[0] == '!') {
            removed.insert(word.substr(1));
        } else {
            words.insert(word);
        }
    }
    const std::string typed = line.substr(line.rfind(' ') + 1);
    Words offered;
    for (const std::string& word : words) {
        if (removed.count(word) == 0 && word.compare(0, typed.size(), typed) == 0) {
            offered.insert(word);
        }
    }
    return offered;
}

// The network interfaces of this machine whose names start with `prefix`.
Words interfaces(const std::string& prefix) {
    Words names;
    DIR* dir = opendir("/sys/class/net");
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

struct Case {
    const char* line;     // what has been typed; a trailing blank starts a new word
    const char* expected; // the candidates, blank-separated, as expected_words() reads them
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.line << '"';
}

// A test name from the typed words after the interface name: "clock int " is clock_int_.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string line = info.param.line;
    std::string name = std::to_string(info.index) + "_";
    for (char c : line.substr(line.find(' ', line.find(' ') + 1) + 1)) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

class CompletionCase : public ::testing::TestWithParam<Case> {};

TEST_P(CompletionCase, OffersWhatCanComeNext) {
    EXPECT_EQ(complete(GetParam().line), expected_words(GetParam().line, GetParam().expected))
        << "for \"" << GetParam().line << "\"";
}

const Case physical_cases[] = {
    {"wanmode eth0 v35 ", "clock {loopback}"},
    {"wanmode eth0 v35 lb ", "clock"},
    {"wanmode eth0 lb v35 clock int ", "rate"},
    {"wanmode eth0 clock tx", "{clock}"},
    {"wanmode eth0 clock int ", "{interface} rate {loopback}"},
    {"wanmode eth0 clock txint rate ", ""},
    {"wanmode eth0 clock txint rate 9600 ", "{interface} {loopback}"},
    {"wanmode eth0 clock int lb rate 1 ", "{interface}"},
    {"wanmode eth0 clock ext ", "{interface} {loopback}"},
    {"wanmode eth0 clock txfromrx t1 loopback ", ""},
    // Lines that no command takes get nothing more.
    {"wanmode eth0 clock fast ", ""},
    {"wanmode eth0 clock int rate fast ", ""},
    {"wanmode eth0 v35 x21 ", ""},
    {"wanmode eth0 lb loopback ", ""},
    {"wanmode eth0 v35 hdlc ", ""},
    {"wanmode eth0 rate ", ""},
    {"wanmode eth0 V35 ", ""},
};
INSTANTIATE_TEST_SUITE_P(Physical, CompletionCase, ::testing::ValuesIn(physical_cases), case_name);

const Case protocol_cases[] = {
    {"wanmode eth0 hd", "{command}"},
    {"wanmode eth0 hdlc crc16-", "{encoding} {parity}"},
    {"wanmode eth0 hdlc nrz crc16 ", ""},
    {"wanmode eth0 hdlc nrz nrzi ", ""},
    {"wanmode eth0 cisco ", "{keepalive}"},
    {"wanmode eth0 cisco timeout 30 ", "{keepalive} !timeout"},
    {"wanmode eth0 cisco interval ", ""},
    {"wanmode eth0 cisco interval 5 timeout 6 ", ""},
    {"wanmode eth0 cisco interval 5x ", ""},
    {"wanmode eth0 cisco interval 5 interval ", ""},
    {"wanmode eth0 ppp ", ""},
    {"wanmode eth0 x25 ", ""},
};
INSTANTIATE_TEST_SUITE_P(Protocol, CompletionCase, ::testing::ValuesIn(protocol_cases), case_name);

const Case frame_relay_cases[] = {
    {"wanmode eth0 fr ", "lmi"},
    {"wanmode eth0 fr lmi none ", ""},
    {"wanmode eth0 fr lmi ansi ", "dce {lmi-value}"},
    {"wanmode eth0 fr lmi ansi n", "dce {lmi-value}"},
    {"wanmode eth0 fr lmi cisco ", "dce {lmi-value}"},
    {"wanmode eth0 fr lmi ccitt n393 7 dce ", "{lmi-value} !n393"},
    {"wanmode eth0 fr lmi ansi t391 ", ""},
    {"wanmode eth0 fr lmi ansi t391 5 t391 ", ""},
    {"wanmode eth0 fr lmi ansi dce dce ", ""},
    {"wanmode eth0 fr lmi ANSI ", ""},
    {"wanmode eth0 fr dce ", ""},
    {"wanmode eth0 fr lmi ansi lmi ", ""},
};
INSTANTIATE_TEST_SUITE_P(FrameRelay, CompletionCase, ::testing::ValuesIn(frame_relay_cases),
                         case_name);

const Case pvc_cases[] = {
    {"wanmode eth0 c", "{command}"},
    {"wanmode eth0 p", "{command}"},
    {"wanmode eth0 create ", "ether"},
    {"wanmode eth0 delete ether ", ""},
    {"wanmode eth0 create 16 ", "private name"},
    {"wanmode eth0 delete ether 1023 ", "private name"},
    {"wanmode eth0 create 16 n", "name"},
    {"wanmode eth0 create ether 16 name ", ""},
    {"wanmode eth0 delete 16 name fr16 ", ""},
    {"wanmode eth0 create 16 private n", ""},
    {"wanmode eth0 create name ", ""},
    {"wanmode eth0 create 16 private ", ""},
    {"wanmode eth0 create 16 ether ", ""},
    {"wanmode eth0 create private ", ""},
    {"wanmode eth0 create ether ether ", ""},
    {"wanmode eth0 private ", ""},
};
INSTANTIATE_TEST_SUITE_P(Pvc, CompletionCase, ::testing::ValuesIn(pvc_cases), case_name);

// Where the interface name is due: the options not given yet, and the interface names.
const Case option_cases[] = {
    {"wanmode -",
     "-a --all -c --check -j --json -p --pretty -s --state -w --watch -h --help -V --version --"},
    {"wanmode --", "--all --check --json --pretty --state --watch --help --version --"},
    {"wanmode --j", "--json"},
    {"wanmode -j -",
     "-a --all -c --check -p --pretty -s --state -w --watch -h --help -V --version --"},
    {"wanmode --json -",
     "-a --all -c --check -p --pretty -s --state -w --watch -h --help -V --version --"},
    {"wanmode -j -j -",
     "-a --all -c --check -p --pretty -s --state -w --watch -h --help -V --version --"},
    {"wanmode -p --all -", "-j --json -s --state"},
    {"wanmode -j -p -", "-a --all -c --check -s --state -w --watch -h --help -V --version --"},
    {"wanmode -s --state -",
     "-a --all -c --check -j --json -p --pretty -w --watch -h --help -V --version --"},
    // --check takes a command, which --all and --watch cannot have.
    {"wanmode -c -", "-j --json -p --pretty -s --state -h --help -V --version --"},
    {"wanmode --check eth0 fr lmi ", "{lmi}"},
    // --watch names no interface either, and writes no indented JSON: -j and -s alone.
    {"wanmode -w ", "-j --json -s --state"},
    {"wanmode --watch -j -", "-s --state"},
    {"wanmode -a -w ", "-j --json -s --state"},
    {"wanmode -w eth0 ", ""},
    // --all names no interface: only -j, -p and -s may follow it.
    {"wanmode -a ", "-j --json -p --pretty -s --state"},
    {"wanmode --all -j ", "-p --pretty -s --state"},
    {"wanmode -a -j -p -s ", ""},
    {"wanmode -a -- ", ""},
    {"wanmode -a eth0 ", ""},
    {"wanmode -j -a eth0 clock ", ""},
    // After --help and --version the run is over; after -- come the names alone.
    {"wanmode -h ", ""},
    {"wanmode -j --version -", ""},
    {"wanmode -- -", ""},
    // The interface name ends the options, wherever it stands; -x, -jp and, after --, -j
    // are names.
    {"wanmode eth0 -", ""},
    {"wanmode -j eth0 -", ""},
    {"wanmode -j eth0 c", "{command}"},
    {"wanmode -j -p eth0 clock ", "{clock}"},
    {"wanmode -a -j -p -- eth0 clock ", ""},
    {"wanmode -j -- eth0 fr lmi ", "{lmi}"},
    {"wanmode -- -j p", "{command}"},
    {"wanmode -x cisco ", "{keepalive}"},
    {"wanmode -jp create ", "ether"},
    {"wanmode --JSON eth0 ", ""},
};
INSTANTIATE_TEST_SUITE_P(Options, CompletionCase, ::testing::ValuesIn(option_cases), case_name);

// The options that `wanmode --help` lists, each word of its "Options:" paragraph that
// starts with a dash.
Words help_options() {
    FakeKernel no_kernel;
    no_kernel.enabled = false;
    RunResult help = run_program("wanmode", {"--help"}, no_kernel);
    EXPECT_EQ(help.status, 0) << help.err;
    Words options;
    std::istringstream lines(help.out.substr(help.out.find("\nOptions:\n") + 1));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word && word[0] == '-';) {
            options.insert(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
    return options;
}

TEST(InterfaceCompletion, OffersTheOptionsAndTheNetworkInterfacesFirst) {
    const Words options = help_options();
    ASSERT_EQ(options.count("--json"), 1u) << "no options found in wanmode --help";
    ASSERT_FALSE(interfaces("").empty()) << "this machine shows no /sys/class/net";
    EXPECT_EQ(complete("wanmode "), options + interfaces(""));
    EXPECT_EQ(complete("wanmode l"), interfaces("l"));
    EXPECT_EQ(complete("wanmode no-such-interface-prefix"), Words{});

    Words after_json = options;
    after_json.erase("-j");
    after_json.erase("--json");
    EXPECT_EQ(complete("wanmode -j "), after_json + interfaces(""));
    EXPECT_EQ(complete("wanmode -j l"), interfaces("l"));
    EXPECT_EQ(complete("wanmode -- "), interfaces(""));
    EXPECT_EQ(complete("wanmode -a l"), Words{});
}

// Where a table of the language is due, the completion offers exactly its words.
TEST(KeywordTablesInCompletion, EachTableIsOfferedWhereItIsDue) {
    EXPECT_EQ(complete("wanmode eth0 "),
              table_words(interface_kinds) + table_words(protocol_kinds) +
                  table_words(pvc_operations) + table_words(loopback_words) +
                  Words({"clock", "private"}));
    EXPECT_EQ(complete("wanmode eth0 clock ext lb "), table_words(interface_kinds));
    EXPECT_EQ(complete("wanmode eth0 clock "), table_words(clock_kinds));
    EXPECT_EQ(complete("wanmode eth0 fr lmi "), table_words(lmi_kinds));
    EXPECT_EQ(complete("wanmode eth0 hdlc "),
              table_words(encoding_kinds) + table_words(parity_kinds));
    EXPECT_EQ(complete("wanmode eth0 hdlc-eth crc16 "), table_words(encoding_kinds));
    EXPECT_EQ(complete("wanmode eth0 hdlc nrz "), table_words(parity_kinds));
    EXPECT_EQ(complete("wanmode -j -p eth0 "), complete("wanmode eth0 "));
    EXPECT_EQ(complete("wanmode -- eth0 hdlc "), complete("wanmode eth0 hdlc "));
}

// Each row of a table is offered where its kind is due, with what its row says follows it.
TEST(KeywordTablesInCompletion, EveryRowLeadsToWhatItTakes) {
    for (const ClockKind* clock = clock_kinds; clock->word != nullptr; ++clock) {
        const Words rate = clock->takes_rate ? Words{"rate"} : Words{};
        EXPECT_EQ(complete(std::string("wanmode eth0 lb v35 clock ") + clock->word + " "), rate)
            << clock->word;
    }
    for (const LmiKind* lmi = lmi_kinds; lmi->word != nullptr; ++lmi) {
        Words spec;
        if (lmi->has_spec) {
            spec.insert("dce");
            for (const auto& value : lmi_values) {
                spec.insert(value.word);
            }
        }
        EXPECT_EQ(complete(std::string("wanmode eth0 fr lmi ") + lmi->word + " "), spec)
            << lmi->word;
    }
    Words keepalive;
    for (const auto& value : keepalive_values) {
        keepalive.insert(value.word);
    }
    const Words after_shape[] = {table_words(encoding_kinds) + table_words(parity_kinds), keepalive,
                                 Words{"lmi"}, Words{}};
    for (const ProtocolKind* protocol = protocol_kinds; protocol->word != nullptr; ++protocol) {
        EXPECT_EQ(complete(std::string("wanmode eth0 ") + protocol->word + " "),
                  after_shape[static_cast<int>(protocol->shape)])
            << protocol->word;
    }
}

// The words file holds each table's words in the table's order, on the table's own line.
TEST(WordsFile, ListsEveryRowInOrder) {
    std::map<std::string, std::vector<std::string>> lists;
    std::ifstream file(WORDS_FILE);
    ASSERT_TRUE(file.good()) << "cannot read " WORDS_FILE;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        EXPECT_EQ(lists.count(name), 0u) << "the list " << name << " is given twice";
        std::vector<std::string>& list = lists[name];
        for (std::string word; words >> word;) {
            list.push_back(word);
        }
    }
    const std::map<std::string, std::string> table_lists = {{"interface_kinds", "interface"},
                                                            {"clock_kinds", "clock"},
                                                            {"lmi_kinds", "lmi"},
                                                            {"parity_kinds", "parity"},
                                                            {"encoding_kinds", "encoding"},
                                                            {"protocol_kinds", "protocol"},
                                                            {"pvc_operations", "pvc"},
                                                            {"operstate_kinds", "operstate"}};
    for (const Table& table : keyword_tables()) {
        std::vector<std::string> words;
        for (const TableRow& row : table.rows) {
            words.push_back(row.word);
        }
        EXPECT_EQ(lists[table_lists.at(table.name)], words) << table.name;
    }
    // Each protocol is in the list of its shape, and in no other.
    const char* shape_lists[] = {"protocol-raw-hdlc", "protocol-cisco", "protocol-frame-relay",
                                 "protocol-bare"};
    std::vector<std::string> shaped[4];
    for (const ProtocolKind* protocol = protocol_kinds; protocol->word != nullptr; ++protocol) {
        shaped[static_cast<int>(protocol->shape)].push_back(protocol->word);
    }
    for (int shape = 0; shape < 4; ++shape) {
        EXPECT_EQ(lists[shape_lists[shape]], shaped[shape]) << shape_lists[shape];
    }
}

} // namespace
