// chanprobe's -h/--help and -V/--version: answered at once, only as the first argument and
// only as these exact words, without touching the control device. Any other first argument
// is read as the channel number, as it always was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_program.h"
#include "standard_options_check.h"

namespace {

const std::string usage_line = "Usage: chanprobe <channel>";

enum class Outcome {
    help,      // the help text on standard output, status 0
    version,   // the version text on standard output, status 0
    channel_5, // the request for channel 5
    usage,     // the usage line on standard error, status 1
};

struct ArgumentCase {
    std::vector<std::string> args;
    Outcome outcome;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << "args {";
    for (const std::string& arg : c.args) {
        *out << " \"" << arg << "\"";
    }
    *out << " }";
}

RunResult run(const std::vector<std::string>& args) {
    return run_program("chanprobe", args, FakeKernel{});
}

TEST(ChanprobeHelp, IsInTheFormHelp2manReads) {
    RunResult r = run({"--help"});
    expect_help_form(usage_line, r.out);
}

class ChanprobeFirstArgument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ChanprobeFirstArgument, IsAnOptionOnlyWhenItIsOneExactly) {
    const ArgumentCase& c = GetParam();
    RunResult r = run(c.args);
    switch (c.outcome) {
    case Outcome::help:
        EXPECT_EQ(r.out, run({"--help"}).out);
        EXPECT_NE(r.out, "");
        break;
    case Outcome::version:
        EXPECT_EQ(r.out, expected_version("chanprobe"));
        break;
    case Outcome::channel_5:
    case Outcome::usage:
        EXPECT_EQ(r.out, "");
        break;
    }
    const bool failed = c.outcome == Outcome::usage;
    EXPECT_EQ(r.err, failed ? usage_line + "\n" : "");
    EXPECT_EQ(r.status, failed ? 1 : 0);
    if (c.outcome == Outcome::channel_5) {
        EXPECT_EQ(r.requests, (std::vector<std::string>{"open /dev/kest/ctl flags=0x2",
                                                        "KS_CHANDIAG channel=5"}));
    } else {
        EXPECT_EQ(r.requests, std::vector<std::string>{}) << "the device was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ChanprobeFirstArgument,
    ::testing::Values(
        // The options, alone or with anything after them.
        ArgumentCase{{"-h"}, Outcome::help}, ArgumentCase{{"--help"}, Outcome::help},
        ArgumentCase{{"--help", "5"}, Outcome::help},
        ArgumentCase{{"-h", "--version"}, Outcome::help}, ArgumentCase{{"-V"}, Outcome::version},
        ArgumentCase{{"--version"}, Outcome::version},
        ArgumentCase{{"-V", "abc"}, Outcome::version},
        ArgumentCase{{"--version", "-h"}, Outcome::version},
        // After a channel number nothing is looked at.
        ArgumentCase{{"5", "--help"}, Outcome::channel_5},
        ArgumentCase{{"5", "-V"}, Outcome::channel_5},
        // Near misses: no option, and no number either.
        ArgumentCase{{"--HELP"}, Outcome::usage}, ArgumentCase{{"-H"}, Outcome::usage},
        ArgumentCase{{"-v"}, Outcome::usage}, ArgumentCase{{"-help"}, Outcome::usage},
        ArgumentCase{{"--h"}, Outcome::usage}, ArgumentCase{{"-hV"}, Outcome::usage},
        ArgumentCase{{"--help=yes"}, Outcome::usage}, ArgumentCase{{"--help "}, Outcome::usage},
        ArgumentCase{{" --help"}, Outcome::usage}, ArgumentCase{{"---help"}, Outcome::usage},
        ArgumentCase{{"--versio"}, Outcome::usage}, ArgumentCase{{"--"}, Outcome::usage},
        ArgumentCase{{"--", "--help"}, Outcome::usage}, ArgumentCase{{"", "-h"}, Outcome::usage}));

TEST(ChanprobeOptions, ReportOutputThatCannotBeWritten) {
    for (const char* option : {"--help", "-V"}) {
        expect_lost_output_reported("chanprobe", option);
    }
}

} // namespace
