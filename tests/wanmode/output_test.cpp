// The report when standard output cannot take it: the lines are lost, so the run must say
// so and fail, whatever the kernel answered. Commands that print nothing are not affected.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

// Runs wanmode under the fake kernel with standard output redirected by the shell.
RunResult run_redirected(const std::string& args, const std::string& replies,
                         const std::string& redirection) {
    return run_shell("LD_PRELOAD=" FAKE_KERNEL_LIBRARY " FAKE_KERNEL_LOG=/dev/null "
                     "FAKE_KERNEL_REPLIES='" +
                     replies + "' exec " + program_path("wanmode") + " " + args + " " +
                     redirection);
}

TEST(Output, AReportThatCannotBeWrittenFails) {
    const std::string full = "hdlc0: Unable to write output: No space left on device\n";
    const std::string closed = "hdlc0: Unable to write output: Bad file descriptor\n";
    const struct {
        const char* what;
        std::string replies;
        std::string redirection;
        std::string err;
    } cases[] = {
        {"a whole report, file system full", "errno=22;errno=22", ">/dev/full", full},
        {"a whole report, standard output closed", "errno=22;errno=22", ">&-", closed},
        // With standard input closed as well, the socket is descriptor 0 and the report
        // must still find standard output closed.
        {"both closed", "errno=22;errno=22", "<&- >&-", closed},
        {"a refused interface query", "errno=19", ">/dev/full", full},
        {"a refused protocol query", "errno=22;errno=1", ">/dev/full", full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_redirected("hdlc0", c.replies, c.redirection);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Output, AReportThatIsWrittenStillSucceeds) {
    RunResult r = run_redirected("hdlc0", "errno=22;errno=22", "");
    EXPECT_EQ(r.out, "hdlc0: unknown interface 0x1\n\tno protocol set\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A settings command writes nothing to standard output, so where it goes is no matter.
TEST(Output, CommandsThatPrintNothingIgnoreStandardOutput) {
    for (const char* redirection : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        RunResult r = run_redirected("hdlc0 v35", "ok", redirection);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
