// loopcount run as a real process: its one line, its status and its five seconds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

struct TimedRun {
    RunResult result;
    double seconds;
};

TimedRun timed_run(std::vector<std::string> args) {
    auto start = std::chrono::steady_clock::now();
    FakeKernel real_kernel;
    real_kernel.enabled = false;
    RunResult result = run_program("loopcount", args, real_kernel);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {result, elapsed.count()};
}

// "Count: ", a decimal number without sign or leading zeros, a line end, and nothing else.
bool is_count_line(const std::string& text) {
    const std::string prefix = "Count: ";
    if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + 2 || text.back() != '\n') {
        return false;
    }
    const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return digits == "0" || digits[0] != '0';
}

// Both runs at once, so the test takes five seconds and not ten; arguments change nothing.
TEST(LoopcountRun, PrintsOneCountLineAfterFiveSecondsWithOrWithoutArguments) {
    auto plain = std::async(std::launch::async, timed_run, std::vector<std::string>{});
    auto with_args = std::async(std::launch::async, timed_run,
                                std::vector<std::string>{"-x", "100", "--help", ""});
    const TimedRun runs[] = {plain.get(), with_args.get()};
    for (const TimedRun& run : runs) {
        EXPECT_TRUE(is_count_line(run.result.out)) << run.result.out;
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_GE(run.seconds, 4.95);
        EXPECT_LT(run.seconds, 6.5);
        // Any processor this runs on gets through some cycles in five seconds.
        EXPECT_NE(run.result.out, "Count: 0\n");
    }
}

} // namespace
