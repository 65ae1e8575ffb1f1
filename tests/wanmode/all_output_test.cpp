// wanmode --all when standard output fails part of the way: the report of hundreds of links
// leaves in several writes, and a write that fails anywhere, even one that a later write
// could hide, ends the run at once with the one message and status 1.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "json_support.h"
#include "run_program.h"

namespace {

constexpr int pair_count = 200; // veth pairs: 400 links, about 19 KiB of text report

class AllOutput : public Namespace {
  protected:
    void SetUp() override {
        Namespace::SetUp();
        if (IsSkipped()) {
            return;
        }
        add_veth_pairs(pair_count, "a", "b");
    }

    // `wanmode ARGS` with the Nth write (from 1) of standard output failing with `fault`, as
    // strace's -e inject writes it (EIO, EAGAIN); writes elsewhere go as they do.
    RunResult run_failing_write(const std::vector<std::string>& args, const std::string& fault,
                                int write) {
        ScratchFile out("");
        return run("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                   "strace -qq -o /dev/null -P " +
                   out.path() + " -e trace=write -e inject=write:error=" + fault + ":when=" +
                   std::to_string(write) + " /bin/sh -c " + shell_word(wanmode_line(args, "")) +
                   " >" + out.path() + "; status=$?; cat " + out.path() + "; exit $status");
    }
};

TEST_F(AllOutput, AFailedWriteEndsTheRun) {
    if (run_shell("command -v strace").status != 0) {
        GTEST_SKIP() << "strace is not installed: it makes the writes fail";
    }
    if (const std::string why = emulated_because("a trace of the system calls"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string prefix = "wanmode: Unable to write output: ";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-a"}, {"-a", "-j"}, {"-a", "-j", "-p"}}) {
        const RunResult whole = run(wanmode_line(args, ""));
        ASSERT_EQ(whole.status, 0) << whole.err;
        ASSERT_GT(whole.out.size(), 2u * BUFSIZ) << "too short to leave in three writes";
        const struct {
            const char* what;
            RunResult run;
            size_t reached; // the bytes of the report that reached standard output
            std::string reason;
        } cases[] = {
            // The later writes would succeed and the run would look whole but for a hole.
            {"the first write fails", run_failing_write(args, "EIO", 1), 0, "Input/output error"},
            {"the second write fails", run_failing_write(args, "EAGAIN", 2), BUFSIZ,
             "Resource temporarily unavailable"},
            {"a full device", run(wanmode_line(args, "") + " >/dev/full"), 0,
             "No space left on device"},
            {"a full pipe", run(on_full_pipe(wanmode_line(args, ""))), 0,
             "Resource temporarily unavailable"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(joined(args) + ", " + c.what);
            // Nothing after the failure: the beginning of the report, and no more.
            EXPECT_EQ(c.run.out.size(), c.reached);
            EXPECT_EQ(whole.out.compare(0, c.run.out.size(), c.run.out), 0);
            EXPECT_EQ(c.run.err, prefix + c.reason + "\n");
            EXPECT_EQ(c.run.status, 1);
        }
    }
}

} // namespace
