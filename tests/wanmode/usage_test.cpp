// The usage text that the tables make: the golden text, and every row on its line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "keyword_tables.h"
#include "usage.h"

#ifndef USAGE_FILE
#error "USAGE_FILE must name the golden copy of the usage text"
#endif

namespace {

std::string written_usage() {
    return captured(write_usage);
}

std::string golden_usage() {
    std::ifstream file(USAGE_FILE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The alternatives of the grammar rule `name`, from after its ":=" up to the blank line or
// the next rule: "int [rate RATE]", "ext", ...
std::vector<std::string> alternatives(const std::string& usage, const std::string& name) {
    size_t at = usage.find("\n" + name + " := ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no rule " << name << " in\n" << usage;
        return {};
    }
    at += name.size() + 5;
    std::string rule;
    for (size_t end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = usage.substr(at, end - at);
        if (!rule.empty() && line.compare(0, 12, std::string(12, ' ')) != 0) {
            break; // the rule goes on only on lines indented under it
        }
        rule += line.substr(line.find_first_not_of(' '));
    }
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t bar = rule.find(" |", start);
        parts.push_back(rule.substr(start, bar - start));
        if (bar == std::string::npos) {
            return parts;
        }
        start = rule.find_first_not_of(' ', bar + 2);
    }
}

// The one test that pins the text a user reads: a new row of a table shows here first.
TEST(UsageText, IsTheGoldenText) {
    EXPECT_EQ(written_usage(), golden_usage())
        << "The usage text that the tables make is not the golden copy " USAGE_FILE ". If the "
           "change is meant, write the new text there (build/bin/wanmode 2> " USAGE_FILE
           ") and mark each new word in man/wanmode.8.";
}

// Each table's rule lists its rows in order, each with what its row says follows it.
TEST(UsageText, ShowsEveryRowOnItsRule) {
    const std::string usage = written_usage();
    auto expect_rule = [&](const std::string& name, const std::vector<std::string>& rows) {
        EXPECT_EQ(alternatives(usage, name), rows) << "the rule " << name;
    };
    std::vector<std::string> rows;
    for (const InterfaceKind* row = interface_kinds; row->word != nullptr; ++row) {
        rows.push_back(row->word);
    }
    expect_rule("PHYSICAL", rows);
    rows.clear();
    for (const ClockKind* row = clock_kinds; row->word != nullptr; ++row) {
        rows.push_back(std::string(row->word) + (row->takes_rate ? " [rate RATE]" : ""));
    }
    expect_rule("CLOCK", rows);
    expect_rule("LOOPBACK", {loopback_words[0].word, loopback_words[1].word});
    rows.clear();
    for (const LmiKind* row = lmi_kinds; row->word != nullptr; ++row) {
        rows.push_back(std::string(row->word) + (row->has_spec ? " [LMI_SPEC]" : ""));
    }
    expect_rule("LMI", rows);
    for (const auto& [name, table] :
         {std::pair{"ENCODING", encoding_kinds}, std::pair{"PARITY", parity_kinds}}) {
        rows.clear();
        for (const KeywordEntry* row = table; row->word != nullptr; ++row) {
            rows.push_back(row->word);
        }
        expect_rule(name, rows);
    }

    const std::string tails[] = {" [ENCODING] [PARITY]", " [interval val] [timeout val]",
                                 " [lmi LMI]", ""};
    rows.clear();
    for (const ProtocolKind* row = protocol_kinds; row->word != nullptr; ++row) {
        rows.push_back(row->word + tails[static_cast<int>(row->shape)]);
    }
    expect_rule("PROTOCOL", rows);

    std::string spec = "[dce]";
    for (const auto& value : lmi_values) {
        spec += std::string(" [") + value.word + " val]";
    }
    expect_rule("LMI_SPEC", {spec});
}

} // namespace
