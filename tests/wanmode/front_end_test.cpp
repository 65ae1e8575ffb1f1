// The entry of wanmode: usage text, the interface name and the socket in process; the calls
// of the process, and the real kernel's answers on this machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_calls.h"
#include "expected.h"
#include "in_process.h"
#include "run_program.h"

namespace {

const std::string v35_request = "SIOCWANDEV name=%s type=0x1000 size=12 data=" + zeros(12);

std::string request_for(const std::string& name) {
    std::string line = v35_request;
    return line.replace(line.find("%s"), 2, name);
}

TEST(FrontEnd, NoInterfaceGivesTheUsageTextAndOpensNoSocket) {
    RunResult r = run_wanmode({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage_text);
    EXPECT_TRUE(r.requests.empty());
}

TEST(FrontEnd, TheInterfaceNameIsSentAndPrefixesEveryMessage) {
    struct Case {
        std::string name;
        std::string logged; // as the fake kernel quotes it
    };
    const Case cases[] = {
        {"hdlc0", "hdlc0"},
        {"abcdefghijklmno", "abcdefghijklmno"}, // 15 characters: the longest Linux name
        {"-v", "-v"},                           // no options: a name like any other
        {"", ""},
        {"a b", "a\\x20b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult ok = run_wanmode({c.name, "v35"});
        EXPECT_EQ(ok.status, 0);
        EXPECT_EQ(ok.err, "");
        EXPECT_EQ(ok.requests, (std::vector<std::string>{"socket 2 2 0", request_for(c.logged)}));

        RunResult refused = run_wanmode({c.name, "v35"}, {.replies = "errno=1"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  c.name + ": Unable to set interface information: Operation not permitted\n");
    }
}

TEST(FrontEnd, ANameTooLongForLinuxIsRefusedBeforeAnyRequest) {
    const std::vector<std::vector<std::string>> lines = {
        {"abcdefghijklmnop"},          {"abcdefghijklmnopqrst"},
        {"abcdefghijklmnop", "v35"},   {"abcdefghijklmnopqrst", "create", "16"},
        {"abcdefghijklmnop", "bogus"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE(args.size());
        RunResult r = run_wanmode(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, args[0] + ": Interface name too long\n");
        EXPECT_TRUE(kernel_requests(r).empty());
    }
}

TEST(FrontEnd, SocketFailureIsReportedWithAnEmptyPrefix) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"hdlc0"}, std::vector<std::string>{"hdlc0", "ppp"}}) {
        RunResult r = run_wanmode(args, {.socket_errno = 97});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, ": Unable to create socket: Address family not supported by protocol\n");
        EXPECT_EQ(r.requests, std::vector<std::string>{"socket 2 2 0"});
    }
}

// The exits that the front end takes before any command: no socket is made, or none is left
// to close, and the one message leaves in one write.
TEST(FrontEnd, ExitsBeforeAnyCommandCallByCall) {
    const std::string too_long = "abcdefghijklmnop";
    expect_calls(
        "wanmode",
        {
            {"no interface", {}, {}, {0, "", usage_text, {}}},
            {"a name too long",
             {too_long, "v35"},
             {},
             {1, "", too_long + ": Interface name too long\n", {}}},
            {"no socket for a report",
             {"hdlc0"},
             {.socket_errno = 97},
             {1,
              "",
              ": Unable to create socket: Address family not supported by protocol\n",
              {"socket 2 2 0"}}},
            {"no socket for a command",
             {"hdlc0", "ppp"},
             {.socket_errno = 24},
             {1, "", ": Unable to create socket: Too many open files\n", {"socket 2 2 0"}}},
        });
}

// This machine's kernel has no HDLC interface; its own refusals are real answers. A fresh
// network namespace holds lo alone, whatever the host has.
class RealKernel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = emulated_because("an answer of the real kernel");
            !why.empty()) {
            GTEST_SKIP() << why;
        }
        RunResult probe = run_shell("unshare -n true");
        if (probe.status != 0) {
            GTEST_SKIP() << "cannot make a network namespace (unshare -n): " << probe.err;
        }
    }
    RunResult run(const std::string& args) {
        return run_shell("unshare -n " + program_command("wanmode") + " " + args);
    }
};

TEST_F(RealKernel, LoopbackHasNoWanSettings) {
    RunResult report = run("lo");
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.out, "lo: unable to get interface information: Operation not supported\n");
    EXPECT_EQ(report.err, not_hdlc_hint("lo"));

    RunResult set = run("lo v35");
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.err, "lo: Unable to set interface information: Operation not supported\n" +
                           not_hdlc_hint("lo"));
}

TEST_F(RealKernel, AnInterfaceThatDoesNotExist) {
    RunResult report = run("nosuch0");
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.out, "nosuch0: unable to get interface information: No such device\n");

    RunResult pvc = run("nosuch0 create 16");
    EXPECT_EQ(pvc.status, 1);
    EXPECT_EQ(pvc.err, "nosuch0: Unable to create PVC: No such device\n");
}

} // namespace
