// The report when standard output cannot take it: the lines are lost, so the run must say
// so and fail, whatever the kernel answered; so must the help and the version. Commands that
// print nothing are not affected.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "standard_options_check.h"

namespace {

// The shell command line of `wanmode ARGS` under the fake kernel.
std::string wanmode_line(const std::string& args, const std::string& replies) {
    return "LD_PRELOAD=" FAKE_KERNEL_LIBRARY " FAKE_KERNEL_LOG=/dev/null "
           "FAKE_KERNEL_REPLIES='" +
           replies + "' exec " + program_path("wanmode") + " " + args;
}

TEST(Output, AReportThatCannotBeWrittenFails) {
    const std::string full = "hdlc0: Unable to write output: No space left on device\n";
    const std::string closed = "hdlc0: Unable to write output: Bad file descriptor\n";
    const std::string again = "hdlc0: Unable to write output: Resource temporarily unavailable\n";
    const std::string report = wanmode_line("hdlc0", "errno=22;errno=22");
    const struct {
        const char* what;
        std::string line;
        std::string err;
    } cases[] = {
        {"a whole report, file system full", report + " >/dev/full", full},
        {"a whole report, standard output closed", report + " >&-", closed},
        // With standard input closed as well, the socket is descriptor 0 and the report
        // must still find standard output closed.
        {"both closed", report + " <&- >&-", closed},
        {"a whole report, full pipe", on_full_pipe(report), again},
        {"a JSON report, full pipe", on_full_pipe(wanmode_line("-j hdlc0", "errno=22;errno=22")),
         again},
        {"a refused interface query", wanmode_line("hdlc0", "errno=19") + " >/dev/full", full},
        {"a refused protocol query", wanmode_line("hdlc0", "errno=22;errno=1") + " >/dev/full",
         full},
        {"a refused protocol query, full pipe",
         on_full_pipe(wanmode_line("hdlc0", "errno=22;errno=1")), again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_shell(c.line);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Output, TheHelpAndVersionThatCannotBeWrittenFail) {
    for (const char* option : {"--help", "-V"}) {
        expect_lost_output_reported("wanmode", option);
    }
}

TEST(Output, AReportThatIsWrittenStillSucceeds) {
    RunResult r = run_shell(wanmode_line("hdlc0", "errno=22;errno=22"));
    EXPECT_EQ(r.out, "hdlc0: unknown interface 0x1\n\tno protocol set\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A settings command writes nothing to standard output, so where it goes is no matter.
TEST(Output, CommandsThatPrintNothingIgnoreStandardOutput) {
    for (const char* redirection : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirection);
        RunResult r = run_shell(wanmode_line("hdlc0 v35", "ok") + " " + redirection);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
