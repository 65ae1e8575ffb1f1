// loopcount's -h/--help and -V/--version: answered at once when they are the first
// argument, exactly; any other argument, these words after the first one included, is
// ignored and the count runs its five seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "run_program.h"
#include "standard_options_check.h"

namespace {

struct TimedRun {
    RunResult result;
    double seconds;
};

TimedRun timed_run(const std::vector<std::string>& args) {
    FakeKernel real_kernel;
    real_kernel.enabled = false;
    const auto start = std::chrono::steady_clock::now();
    RunResult result = run_program("loopcount", args, real_kernel);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {result, elapsed.count()};
}

TEST(LoopcountHelp, IsInTheFormHelp2manReads) {
    expect_help_form("Usage: loopcount", timed_run({"--help"}).result.out);
}

TEST(LoopcountOptions, AreAnsweredAtOnceAsTheFirstArgument) {
    const std::string help = timed_run({"--help"}).result.out;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-h"}, help},
        {{"--help", "-x"}, help},
        {{"-h", "--version"}, help},
        {{"-V"}, expected_version("loopcount")},
        {{"--version"}, expected_version("loopcount")},
        {{"-V", "--help"}, expected_version("loopcount")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TimedRun run = timed_run(c.args);
        EXPECT_EQ(run.result.out, c.out);
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_LT(run.seconds, 1.0) << "the count ran first";
    }
}

// Near misses of the options, and the options after another argument, run the count: all
// at once, so the test takes five seconds and not thirty.
TEST(LoopcountOptions, AnyOtherArgumentRunsTheCount) {
    const std::vector<std::vector<std::string>> cases = {
        {"--HELP"}, {"-v"}, {"-hV"}, {"--help=yes"}, {"--", "--help"}, {"5", "-V"},
    };
    std::vector<std::future<TimedRun>> runs;
    for (const auto& args : cases) {
        runs.push_back(std::async(std::launch::async, timed_run, args));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(cases[i]));
        const TimedRun run = runs[i].get();
        EXPECT_EQ(run.result.out.rfind("Count: ", 0), 0u) << run.result.out;
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_GE(run.seconds, 4.95);
    }
}

TEST(LoopcountOptions, ReportOutputThatCannotBeWritten) {
    for (const char* option : {"--help", "-V"}) {
        expect_lost_output_reported("loopcount", option);
    }
}

} // namespace
