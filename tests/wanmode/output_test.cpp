// The report when standard output cannot take it: the lines are lost, so the run must say
// so and fail, whatever the kernel answered; so must the help and the version. Commands that
// print nothing are not affected. In process on a stream whose writes fail, and as a process
// on real descriptors.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>
#include <vector>

#include "in_process.h"
#include "json_support.h"
#include "run_program.h"
#include "standard_options_check.h"

namespace {

// The shell command line of `wanmode ARGS` under the fake kernel.
std::string wanmode_line(const std::string& args, const std::string& replies) {
    return "LD_PRELOAD=" FAKE_KERNEL_LIBRARY " FAKE_KERNEL_LOG=/dev/null "
           "FAKE_KERNEL_REPLIES='" +
           replies + "' exec " + program_command("wanmode") + " " + args;
}

TEST(Output, LostOutputIsToldOnce) {
    const std::string lost = ": Unable to write output: Input/output error\n";
    const struct {
        std::vector<std::string> args;
        std::string replies;
        std::string err;
    } cases[] = {
        {{"hdlc0"}, "errno=22;errno=22", "hdlc0" + lost},
        {{"-j", "hdlc0"}, "errno=22;errno=22", "hdlc0" + lost},
        {{"-j", "-p", "hdlc0"}, "", "hdlc0" + lost},
        {{"hdlc0"}, "errno=19", "hdlc0" + lost},
        {{"hdlc0"}, "errno=22;errno=1", "hdlc0" + lost},
        {{"-a"}, "", "wanmode" + lost},
        {{"-a", "-j"}, "", "wanmode" + lost},
        {{"--help"}, "", "wanmode" + lost},
        {{"-V"}, "", "wanmode" + lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RunResult r = run_wanmode(c.args, {.replies = c.replies},
                                  {.links = {card_link("hdlc0")}, .output_error = EIO});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// A list too long for the stream's buffer: the first write that fails ends the run, with
// no query after it.
TEST(Output, LostOutputEndsTheListAtOnce) {
    std::vector<FakeLink> links;
    for (int i = 0; i < 400; ++i) {
        links.push_back(card_link("hdlc" + std::to_string(i)));
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-a"}, {"-a", "-j"}}) {
        SCOPED_TRACE(joined(args));
        RunResult whole = run_wanmode(args, {}, {.links = links});
        ASSERT_EQ(whole.status, 0);
        ASSERT_GT(whole.out.size(), 2u * BUFSIZ);

        RunResult r = run_wanmode(args, {}, {.links = links, .output_error = ENOSPC});
        EXPECT_EQ(r.err, "wanmode: Unable to write output: No space left on device\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_LT(kernel_requests(r).size(), kernel_requests(whole).size() / 2);
        EXPECT_NE(r.calls.back(), "close socket");
    }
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
