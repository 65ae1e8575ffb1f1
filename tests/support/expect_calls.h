// Checks a whole run of a program against what it must do, call by call: the fake kernel's
// requests, the closes of the descriptors it handed out, and the writes of the output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

// A run as it must go. `calls` are those before the output: the output itself must then
// follow, after every other call, standard output's in one write and standard error's in
// one write, each of them only when it is not empty.
struct ExpectedRun {
    int status = 0;
    std::string out;
    std::string err;
    std::vector<std::string> calls;
};

// The line of RunResult::calls for a write of all of `text` on `fd` at once.
inline std::string written(int fd, const std::string& text) {
    return "write " + std::to_string(fd) + " " + std::to_string(text.size());
}

// Runs the program under strace twice, with standard input open and then closed: closed,
// the first descriptor that the program opens is 0, and the run must go the same. `launch`
// gives the rest of the start.
inline void expect_calls(const std::string& program, const std::vector<std::string>& args,
                         const FakeKernel& kernel, const ExpectedRun& expected,
                         Launch launch = {}) {
    if (find_on_path("strace").empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (const std::string why = emulated_because("a trace of the system calls"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::vector<std::string> calls = expected.calls;
    if (!expected.out.empty()) {
        calls.push_back(written(1, expected.out));
    }
    if (!expected.err.empty()) {
        calls.push_back(written(2, expected.err));
    }
    for (bool stdin_closed : {false, true}) {
        SCOPED_TRACE(stdin_closed ? "standard input closed" : "standard input open");
        launch.trace_writes = true;
        launch.stdin_closed = stdin_closed;
        RunResult r = run_program(program, args, kernel, launch);
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(r.err, expected.err);
        EXPECT_EQ(r.calls, calls);
    }
}

// One row of a table of runs: what it stands for, the arguments, the fake kernel's script,
// and how the run must go.
struct CallCase {
    std::string what;
    std::vector<std::string> args;
    FakeKernel kernel;
    ExpectedRun run;
};

inline void expect_calls(const std::string& program, const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.what);
        expect_calls(program, c.args, c.kernel, c.run);
    }
}
