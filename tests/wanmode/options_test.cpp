// wanmode's options: only the exact option words, only before the interface name. --help
// and --version answer at once; the rest set how the report is written or which reports.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "json_support.h"
#include "in_process.h"
#include "run_program.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The help text as help2man reads it: the usage text with its "Usage:" line, then the
// paragraph "Options:" with one option to a line, indented by two columns, and its
// description after two blanks or more.
void expect_help(const RunResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.requests.empty()) << "help opened a socket";
    ASSERT_EQ(r.out.substr(0, usage_text.size()), usage_text);
    EXPECT_NE(usage_text.find("\nUsage: wanmode "), std::string::npos);
    const std::vector<std::string> options = lines_of(r.out.substr(usage_text.size()));
    ASSERT_GE(options.size(), 2u) << r.out;
    EXPECT_EQ(options[0], "");
    EXPECT_EQ(options[1], "Options:");
    std::string listed;
    for (size_t i = 2; i < options.size(); ++i) {
        const std::string& line = options[i];
        const size_t gap = line.find("  ", 2);
        EXPECT_TRUE(line.rfind("  -", 0) == 0 && gap != std::string::npos &&
                    line.find_first_not_of(' ', gap) != std::string::npos)
            << line;
        const std::string option = line.substr(2, gap - 2);
        EXPECT_TRUE(option == "--" ||
                    (option.size() > 6 && isalpha(static_cast<unsigned char>(option[1])) &&
                     option.compare(2, 4, ", --") == 0))
            << line;
        listed += option + "\n";
    }
    EXPECT_EQ(listed, "-a, --all\n-c, --check\n-j, --json\n-p, --pretty\n-s, --state\n-w, --watch\n"
                      "-h, --help\n-V, --version\n--\n");
}

void expect_version(const RunResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.requests.empty()) << "version opened a socket";
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "wanmode (wantools) 1.15");
    EXPECT_EQ(lines[1].rfind("Copyright (C) ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("License GPLv2+: ", 0), 0u) << lines[2];
}

// Wherever they stand among the options, and whatever follows them.
TEST(Options, HelpAndVersionAnswerAtOnce) {
    const std::vector<std::vector<std::string>> help = {
        {"--help"},
        {"-h"},
        {"-j", "--help"},
        {"-a", "-p", "-h"},
        {"-h", "hdlc0"},
        {"-h", "-bogus"},
        {"-j", "-h", "hdlc0", "v35"},
        {"-h", "-V"},
    };
    for (const auto& args : help) {
        SCOPED_TRACE(joined(args));
        expect_help(run_wanmode(args));
    }
    const std::vector<std::vector<std::string>> version = {
        {"--version"},          {"-V"},       {"-j", "--version"}, {"-a", "-V"},
        {"-V", "hdlc0", "ppp"}, {"-V", "-h"},
    };
    for (const auto& args : version) {
        SCOPED_TRACE(joined(args));
        expect_version(run_wanmode(args));
    }
}

// Only the exact option words before the name are options: anything else that starts with
// a dash is the interface's name, and after "--" even an option word is.
TEST(Options, AnyOtherArgumentIsTheInterfaceName) {
    const std::string text = ": unknown interface 0x1\n\tno protocol set\n";
    const struct {
        std::vector<std::string> args;
        std::string name;
        bool json;
    } cases[] = {
        {{"--", "-j"}, "-j", false},
        {{"--", "--help"}, "--help", false},
        {{"--", "--"}, "--", false},
        {{"-j", "--", "-a"}, "-a", true},
        {{"-x"}, "-x", false},
        {{"-jp"}, "-jp", false},
        {{"-J"}, "-J", false},
        {{"--JSON"}, "--JSON", false},
        {{"--json=1"}, "--json=1", false},
        {{"--he"}, "--he", false},
        {{"-"}, "-", false},
        {{"---"}, "---", false},
        {{"-j", "-x"}, "-x", true},
        {{"--json", "-hv"}, "-hv", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RunResult r = run_wanmode(c.args, {.replies = "errno=22;errno=22"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.json ? "[{\"ifname\":\"" + c.name +
                                      "\",\"interface\":\"none\",\"protocol\":null}]\n"
                                : c.name + text);
        const std::string query = "SIOCWANDEV name=" + c.name + " type=0x";
        EXPECT_EQ(kernel_requests(r), (std::vector<std::string>{query + "1 size=128 data=out",
                                                                query + "2 size=128 data=out"}));
    }
}

// A line that names no interface, or an interface with --all, or options after the name
// (where they are tokens of a command that does not exist): the usage text on standard
// error, and no request. Only the bare program name asks for the text and succeeds.
TEST(Options, LinesWithoutAReportGetTheUsageText) {
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 0},
        {{"-j"}, 1},
        {{"-p"}, 1},
        {{"-j", "-p"}, 1},
        {{"--"}, 1},
        {{"-j", "--"}, 1},
        {{"-a", "hdlc0"}, 1},
        {{"--all", "--", "hdlc0"}, 1},
        {{"-j", "-a", "-p", "hdlc0"}, 1},
        {{"-a", "hdlc0", "v35"}, 1},
        {{"hdlc0", "-j"}, 1},
        {{"hdlc0", "-a"}, 1},
        {{"hdlc0", "--help"}, 1},
        {{"hdlc0", "-V"}, 1},
        {{"hdlc0", "--"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RunResult r = run_wanmode(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage_text);
        EXPECT_TRUE(kernel_requests(r).empty());
    }
}

// Options before a settings command change nothing: the same request, the same messages,
// nothing on standard output.
TEST(Options, ChangeNothingOfACommand) {
    const struct {
        std::vector<std::string> command;
        std::string replies;
    } commands[] = {
        {{"hdlc0", "v35"}, ""},
        {{"hdlc0", "e1", "clock", "int", "rate", "2048000", "lb"}, ""},
        {{"hdlc0", "ppp"}, ""},
        {{"hdlc0", "fr", "lmi", "ansi", "dce"}, ""},
        {{"hdlc0", "create", "ether", "16"}, ""},
        {{"hdlc0", "cisco"}, "errno=1"},
        {{"hdlc0", "clock", "bogus"}, ""},
        {{"hdlc0", "private"}, "ret=3"},
    };
    const std::vector<std::vector<std::string>> prefixes = {
        {"-j"}, {"--json"}, {"-p"}, {"-j", "-p"}, {"-j", "--"}, {"--"}, {"-s"}, {"--state", "-j"},
    };
    for (const auto& c : commands) {
        RunResult plain = run_wanmode(c.command, {.replies = c.replies});
        ASSERT_EQ(plain.out, "");
        for (const auto& prefix : prefixes) {
            std::vector<std::string> args = prefix;
            args.insert(args.end(), c.command.begin(), c.command.end());
            SCOPED_TRACE(joined(args));
            RunResult r = run_wanmode(args, {.replies = c.replies});
            EXPECT_EQ(r.status, plain.status);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, plain.err);
            EXPECT_EQ(r.requests, plain.requests);
        }
    }
}

} // namespace
