// chanprobe run as a real process: with the fake kernel for the request it sends and the
// answers it gets, and with the real kernel where that gives a real answer.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expect_calls.h"
#include "run_program.h"

namespace {

const std::string usage = "Usage: chanprobe <channel>\n";
const std::string open_line = "open /dev/kest/ctl flags=0x2";

FakeKernel open_fails(int error) {
    FakeKernel kernel;
    kernel.open_errno = error;
    return kernel;
}

FakeKernel replies(const char* script) {
    FakeKernel kernel;
    kernel.replies = script;
    return kernel;
}

FakeKernel real_kernel() {
    FakeKernel kernel;
    kernel.enabled = false;
    return kernel;
}

// A command line and what the fake kernel should then have seen: the channel of the one
// request, or no device access at all.
struct ChannelCase {
    std::vector<std::string> args;
    bool requested; // false: usage text, status 1, the device never opened
    int channel;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << "args {";
    for (const auto& a : c.args) {
        *os << " \"" << a << "\"";
    }
    *os << " }";
}

class ChanprobeArgument : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChanprobeArgument, RequestsTheChannelOrPrintsUsage) {
    const ChannelCase& c = GetParam();
    RunResult r = run_program("chanprobe", c.args, FakeKernel{});
    EXPECT_EQ(r.out, "");
    if (c.requested) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.requests, (std::vector<std::string>{open_line, "KS_CHANDIAG channel=" +
                                                                       std::to_string(c.channel)}));
    } else {
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.requests, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parsing, ChanprobeArgument,
    ::testing::Values(
        // What "%d" reads: white space, a sign, digits; the rest is ignored.
        ChannelCase{{"5"}, true, 5}, ChannelCase{{"5", "9"}, true, 5}, ChannelCase{{"3x"}, true, 3},
        ChannelCase{{"7abc"}, true, 7}, ChannelCase{{"0x10"}, true, 0}, ChannelCase{{"0"}, true, 0},
        ChannelCase{{"-1"}, true, -1}, ChannelCase{{"+8"}, true, 8}, ChannelCase{{"-0"}, true, 0},
        ChannelCase{{" \t\n12"}, true, 12}, ChannelCase{{"1 2"}, true, 1},
        ChannelCase{{"000000000000000000000000042"}, true, 42},
        // The ends of the signed 32-bit range still reach the driver unchanged.
        ChannelCase{{"2147483647"}, true, 2147483647},
        ChannelCase{{"-2147483648"}, true, -2147483647 - 1},
        // No number at all.
        ChannelCase{{}, false, 0}, ChannelCase{{""}, false, 0}, ChannelCase{{"abc"}, false, 0},
        ChannelCase{{"-"}, false, 0}, ChannelCase{{"+"}, false, 0}, ChannelCase{{" "}, false, 0},
        ChannelCase{{"- 5"}, false, 0}, ChannelCase{{"x5", "5"}, false, 0},
        // Beyond the signed 32-bit range: refused rather than wrapped into another channel
        // (4294967301 would wrap to 5); also past the range of long, and at its very ends.
        ChannelCase{{"2147483648"}, false, 0}, ChannelCase{{"-2147483649"}, false, 0},
        ChannelCase{{"4294967301"}, false, 0}, ChannelCase{{"9223372036854775807"}, false, 0},
        ChannelCase{{"-9223372036854775808"}, false, 0},
        ChannelCase{{"99999999999999999999999999999999"}, false, 0},
        ChannelCase{{"-99999999999999999999999999999999"}, false, 0},
        ChannelCase{{"4294967301abc"}, false, 0}));

// The device or the driver failing, as the fake kernel scripts it.
struct FailureCase {
    const char* name;
    FakeKernel kernel;
    std::string err; // the whole of standard error
    std::vector<std::string> requests;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ChanprobeDeviceFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ChanprobeDeviceFailure, PrintsThePerrorLineAndFails) {
    const FailureCase& c = GetParam();
    RunResult r = run_program("chanprobe", {"5"}, c.kernel);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.requests, c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, ChanprobeDeviceFailure,
    ::testing::Values(FailureCase{"OpenMissing",
                                  open_fails(ENOENT),
                                  "open(/dev/kest/ctl: No such file or directory\n",
                                  {open_line}},
                      FailureCase{"OpenDenied",
                                  open_fails(EACCES),
                                  "open(/dev/kest/ctl: Permission denied\n",
                                  {open_line}},
                      FailureCase{"OpenNoDriver",
                                  open_fails(ENXIO),
                                  "open(/dev/kest/ctl: No such device or address\n",
                                  {open_line}},
                      FailureCase{"RequestRefusedEio",
                                  replies("errno=5"),
                                  "ioctl(KS_CHANDIAG): Input/output error\n",
                                  {open_line, "KS_CHANDIAG channel=5"}},
                      FailureCase{"RequestRefusedEinval",
                                  replies("errno=22"),
                                  "ioctl(KS_CHANDIAG): Invalid argument\n",
                                  {open_line, "KS_CHANDIAG channel=5"}}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) {
        return std::string(param_info.param.name);
    });

// Any result but 0 is a refusal, also one that is not -1 and leaves errno as it was.
TEST(ChanprobeRequest, NonZeroResultOtherThanMinusOneIsARefusal) {
    for (const char* reply : {"ret=1", "ret=-2", "ret=4096"}) {
        SCOPED_TRACE(reply);
        RunResult r = run_program("chanprobe", {"5"}, replies(reply));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("ioctl(KS_CHANDIAG): ", 0), 0u) << r.err;
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << r.err;
        EXPECT_EQ(r.status, 1);
    }
}

// Every way a run ends, call by call: the descriptor is left to the exit on every path, and
// the one message leaves in one write.
TEST(ChanprobeCalls, EachWayARunEnds) {
    const std::string request = "KS_CHANDIAG channel=5";
    expect_calls("chanprobe",
                 {
                     {"no argument", {}, {}, {1, "", usage, {}}},
                     {"no number", {"abc"}, {}, {1, "", usage, {}}},
                     {"no device",
                      {"5"},
                      open_fails(ENOENT),
                      {1, "", "open(/dev/kest/ctl: No such file or directory\n", {open_line}}},
                     {"the request refused",
                      {"5"},
                      replies("errno=5"),
                      {1, "", "ioctl(KS_CHANDIAG): Input/output error\n", {open_line, request}}},
                     {"the request done", {"5"}, {}, {0, "", "", {open_line, request}}},
                 });
}

TEST(ChanprobeRealKernel, MissingDeviceNode) {
    if (access("/dev/kest/ctl", F_OK) == 0 || errno != ENOENT) {
        GTEST_SKIP() << "this host has something at /dev/kest/ctl";
    }
    RunResult r = run_program("chanprobe", {"5"}, real_kernel());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "open(/dev/kest/ctl: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

// Runs `command` in a private mount namespace whose /dev is an empty tmpfs holding a plain
// file bind-mounted at /dev/kest/ctl; nothing of it is visible outside the namespace. The
// setup prints "ready" before it runs the command. Returns false, with the reason in
// `why`, when the namespace cannot be made (no privilege for namespaces or mounts).
bool run_with_plain_file_as_device(const std::string& command, RunResult& result,
                                   std::string& why) {
    const std::string setup = "mount --make-rprivate / && mount -t tmpfs tmpfs /dev && "
                              "mkdir /dev/kest && : >/dev/kest/ctl && : >/dev/plain && "
                              "mount --bind /dev/plain /dev/kest/ctl && echo ready && exec " +
                              command;
    for (const char* unshare : {"unshare --mount --propagation private",
                                "unshare --user --map-root-user --mount --propagation private"}) {
        result = run_shell(std::string(unshare) + " /bin/sh -c '" + setup + "'");
        if (result.out.rfind("ready\n", 0) == 0) {
            result.out.erase(0, 6);
            return true;
        }
        why += std::string(unshare) + ": " + result.err;
    }
    return false;
}

TEST(ChanprobeRealKernel, PlainFileAtDevicePathRefusesTheRequest) {
    if (const std::string why = emulated_because("an answer of the real kernel"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    RunResult r;
    std::string why;
    if (!run_with_plain_file_as_device("\"" + program_path("chanprobe") + "\" 5", r, why)) {
        GTEST_SKIP() << "cannot make a private mount namespace with a plain file at "
                        "/dev/kest/ctl: "
                     << why;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ioctl(KS_CHANDIAG): Inappropriate ioctl for device\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
