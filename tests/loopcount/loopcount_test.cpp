// loopcount run as a real process: its one line, its status and its five seconds, and
// what it does when the line cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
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
        // The alarm is in real time, so a loaded machine delays the end only by the time
        // it takes to start the process and get it scheduled once the alarm is due.
        EXPECT_GE(run.seconds, 4.95);
        EXPECT_LT(run.seconds, 5.5);
        // Any processor this runs on gets through some cycles in five seconds.
        EXPECT_NE(run.result.out, "Count: 0\n");
    }
}

struct OutputCase {
    const char* name;
    std::string command; // for sh
    const char* err;
    int status;
};

// A full device, a closed descriptor or a full non-blocking pipe is reported, never passed
// off as success, while a reader that has gone away still ends the program by SIGPIPE, as
// it does any filter: the shell reports the status the program got.
std::vector<OutputCase> output_cases() {
    const std::string program = program_command("loopcount");
    return {
        {"full device", "exec " + program + " >/dev/full",
         "loopcount: Unable to write output: No space left on device\n", 1},
        {"closed", "exec " + program + " >&-",
         "loopcount: Unable to write output: Bad file descriptor\n", 1},
        {"full pipe", on_full_pipe("exec " + program),
         "loopcount: Unable to write output: Resource temporarily unavailable\n", 1},
        {"reader gone", "{ " + program + "; echo \"status $?\" >&2; } | :", "status 141\n", 0},
    };
}

// All at once, so the test takes five seconds and not twenty.
TEST(LoopcountRun, ReportsOutputThatCannotBeWritten) {
    // The runs inherit the disposition of SIGPIPE, and the pipe case needs the default.
    signal(SIGPIPE, SIG_DFL);
    const std::vector<OutputCase> cases = output_cases();
    std::vector<std::future<RunResult>> runs;
    for (const OutputCase& c : cases) {
        runs.push_back(std::async(std::launch::async, run_shell, c.command));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const OutputCase& c = cases[i];
        RunResult result = runs[i].get();
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
}

} // namespace
