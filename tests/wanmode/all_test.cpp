// wanmode --all: every link of the network namespace that answers, in the kernel's index
// order, each reported as `wanmode NAME` reports it: in process on the scripted kernel's
// links, and as a process on real links, made in a namespace of the test's own, their
// answers from the fake kernel or the real one.
#include <gtest/gtest.h>

#include <errno.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <fstream>
#include <string>
#include <vector>

#include "expected.h"
#include "in_process.h"
#include "json_support.h"
#include "undefined_codes.h"
#include "run_program.h"

namespace {

// The object of a `wanmode -j NAME` report, without the array around it.
std::string object_of(const std::string& report) {
    const std::string end = "]\n";
    EXPECT_TRUE(report.size() > 1 + end.size() && report[0] == '[' &&
                report.compare(report.size() - end.size(), end.size(), end) == 0)
        << report;
    return report.size() > 3 ? report.substr(1, report.size() - 1 - end.size()) : "";
}

class All : public Namespace {};

// Only lo, which answers EOPNOTSUPP: nothing to report, and that is no failure.
TEST_F(All, NothingToReport) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-a"}, ""},
        {{"--all"}, ""},
        {{"-a", "-p"}, ""},
        {{"-a", "-j"}, "[]\n"},
        {{"--json", "--all"}, "[]\n"},
        {{"-a", "-j", "-p"}, "[]\n"},
        {{"-a", "--"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RunResult r = run(wanmode_line(c.args, "", true));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // The empty list is output like any other.
    RunResult full = run(wanmode_line({"-a", "-j"}, "", true) + " >/dev/full");
    EXPECT_EQ(full.err, "wanmode: Unable to write output: No space left on device\n");
    EXPECT_EQ(full.status, 1);
}

// Five links, in the order of the kernel's list: each answers its own pair of replies, and
// a link marked `listed` is reported as `wanmode NAME` reports it with those replies (a
// failure included); the others are left out without a word. In process, on the scripted
// kernel.
struct LinkAnswer {
    std::string replies;
    bool listed;
};

void check(const std::vector<LinkAnswer>& answers) {
    const std::vector<std::string> names = {"lo", "aa0", "zz0", "t0", "br0"};
    ASSERT_EQ(answers.size(), names.size());
    std::vector<FakeLink> links;
    for (const std::string& name : names) {
        links.push_back(ethernet_link(name));
    }
    std::string replies;
    std::string text;
    std::string objects;
    std::string messages;
    int status = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        replies += (i == 0 ? "" : ";") + answers[i].replies;
        if (!answers[i].listed) {
            continue;
        }
        const FakeKernel kernel{.replies = answers[i].replies};
        RunResult one = run_wanmode({names[i]}, kernel);
        text += one.out;
        status |= one.status;
        RunResult json = run_wanmode({"-j", names[i]}, kernel);
        if (json.status == 0) {
            objects += (objects.empty() ? "" : ",") + object_of(json.out);
        }
        messages += json.err;
    }
    const std::string value = from_json("[" + objects + "]");

    RunResult all = run_wanmode({"-a"}, {.replies = replies}, {links});
    EXPECT_EQ(all.out, text);
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(all.status, status);

    RunResult json = run_wanmode({"-a", "-j"}, {.replies = replies}, {links});
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "not one line: " << json.out;
    EXPECT_EQ(from_json(json.out), value) << json.out;
    EXPECT_EQ(json.err, messages);
    EXPECT_EQ(json.status, status);

    RunResult pretty = run_wanmode({"-j", "-p", "--all"}, {.replies = replies}, {links});
    EXPECT_EQ(from_json(pretty.out), value) << pretty.out;
    EXPECT_EQ(pretty.out, pretty_form(pretty.out));
    EXPECT_EQ(pretty.err, messages);
    EXPECT_EQ(pretty.status, status);
}

const std::string e1_line = reply(IF_IFACE_E1, te1_record(2048000, CLOCK_INT, 1, 6));
const std::string v35_line = reply(IF_IFACE_V35, sync_record(64000, CLOCK_TXINT, 0));
const std::string plain_line = reply(IF_IFACE_SYNC_SERIAL, sync_record(0, CLOCK_EXT, 0));

TEST(AllLinks, EveryLinkThatAnswersInTheKernelsOrder) {
    check({
        {e1_line + ";" + reply(IF_PROTO_FR, fr_record(LMI_ANSI, 1, 10, 15, 6, 3, 4)), true},
        {v35_line + ";" + reply(IF_PROTO_CISCO, u32(10) + u32(25)), true},
        {"errno=22;" + reply(IF_PROTO_FR_ETH_PVC, pvc_record(16, "br0")), true},
        {plain_line + ";errno=22", true},
        {reply(undefined_interface) + ";" + reply(IF_PROTO_HDLC, u16(1) + u16(3)), true},
    });
}

// EOPNOTSUPP: no generic HDLC interface (lo, Ethernet); ENODEV: gone since the list was
// read, before either query. Any other refusal is a failure of the run, but the other
// links are still reported.
TEST(AllLinks, LinksWithoutSettingsAreLeftOutAndFailuresTold) {
    const std::string ppp = plain_line + ";" + reply(IF_PROTO_PPP);
    check({{"errno=95", false},
           {ppp, true},
           {"errno=19", false},
           {e1_line + ";errno=19", false},
           {v35_line + ";" + reply(IF_PROTO_X25), true}});
    check({{"errno=95", false},
           {"errno=1", true},
           {ppp, true},
           {e1_line + ";errno=1", true},
           {"errno=19", false}});
    check({{"errno=95", false},
           {"errno=95", false},
           {"errno=19", false},
           {"errno=95", false},
           {"errno=95", false}});
    check({{"errno=95", false},
           {"errno=1", true},
           {"errno=95", false},
           {"errno=22;errno=105", true},
           {"errno=95", false}});
}

// Any byte a name may hold comes back from --all, in JSON as JSON's rules write it; and a
// name given on the command line reaches the kernel as it is.
TEST_F(All, AwkwardNamesComeBackAsTheKernelHoldsThem) {
    setup(R"sh(ip link add "$(printf 'a\042b')" type veth peer name "$(printf 'c\134d')" &&
ip link add "$(printf 'x\001y')" type veth peer name "$(printf '\303\251t\342\202\254')")sh");
    // Not every kernel takes a name that is not UTF-8.
    run(R"sh(ip link add "$(printf 'f\377g')" type veth peer name "$(printf '\303\200\303')")sh");
    const Links known = links();
    ASSERT_GE(known.names.size(), 5u);

    ScratchFile log("");
    RunResult json = run(wanmode_line({"-a", "-j"}, "", false, log.path()));
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(ifnames_of(json.out), known.as_json) << json.out;

    RunResult text = run(wanmode_line({"-a"}, ""));
    std::string expected;
    std::string objects;
    std::string queries; // the fake kernel's log of them, as each name's own report makes them
    for (const std::string& name : known.names) {
        expected += name + ": unknown interface 0x1\n\tunknown protocol 2\n";
        RunResult one = run_program("wanmode", {"-j", name});
        objects += (objects.empty() ? "" : ",") + object_of(one.out);
        for (const std::string& query : kernel_requests(one)) {
            queries += query + "\n";
        }

        RunResult real = run(wanmode_line({"-j", name}, "", true));
        EXPECT_EQ(real.out, "");
        EXPECT_EQ(real.err, name +
                                ": unable to get interface information: Operation not "
                                "supported\n" +
                                not_hdlc_hint(name));
    }
    EXPECT_EQ(text.out, expected);
    EXPECT_EQ(ifnames_of("[" + objects + "]"), known.as_json);

    std::string logged;
    std::ifstream lines(log.path());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SIOCWANDEV ", 0) == 0) {
            logged += line + "\n";
        }
    }
    EXPECT_EQ(logged, queries);
}

// The messages of --all's own calls, on standard error alone: in JSON not even "[" is left.
const std::vector<std::vector<std::string>> all_lines = {{"-a"}, {"-a", "-j"}, {"-a", "-j", "-p"}};

TEST(AllMessages, NoSocket) {
    for (const auto& args : all_lines) {
        SCOPED_TRACE(joined(args));
        RunResult r = run_wanmode(args, {.socket_errno = 24}, {{card_link("hdlc0")}});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "wanmode: Unable to create socket: Too many open files\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.calls, std::vector<std::string>{"socket 2 2 0"});
    }
}

// A list that fails, even after a report, leaves nothing on standard output; the socket
// stays open to the end of the run.
TEST(AllMessages, AListThatFails) {
    for (const auto& args : all_lines) {
        SCOPED_TRACE(joined(args));
        RunResult r = run_wanmode(args, {}, {{card_link("hdlc0")}, ENOBUFS});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "wanmode: Unable to list interfaces: No buffer space available\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"socket 2 2 0", "WALK"}));
    }
}

// One list of the links, then the queries of each link in the kernel's order, on the one
// socket, closed at the end.
TEST(AllMessages, OneSocketForEveryQuery) {
    RunResult r = run_wanmode({"-a"}, {.replies = "errno=95;errno=22;errno=22"},
                              {{ethernet_link("eth0"), card_link("hdlc0")}});
    EXPECT_EQ(r.out, "hdlc0: unknown interface 0x1\n\tno protocol set\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{
                           "socket 2 2 0",
                           "WALK",
                           "SIOCWANDEV name=eth0 type=0x1 size=128 data=out",
                           "SIOCWANDEV name=hdlc0 type=0x1 size=128 data=out",
                           "SIOCWANDEV name=hdlc0 type=0x2 size=128 data=out",
                           "close socket",
                       }));
}

// The dump as the kernel may lay it out, read by wanmode's own reader: in pieces, its end
// apart, messages that name no link (passed over without a query), and a dump that ends in
// an error or whose last piece did not fit (the links before it are reported first).
TEST(AllMessages, TheDumpIsReadAsTheKernelLaysItOut) {
    auto odd = [](const std::string& name, MessageOddity oddity, bool removal = false) {
        FakeLink made = ethernet_link(name);
        made.oddity = oddity;
        made.removal = removal;
        return made;
    };
    const std::vector<FakeLink> three = {ethernet_link("a0"), ethernet_link("a1"),
                                         ethernet_link("a2")};
    const struct {
        const char* what;
        std::vector<FakeLink> links;
        DumpShape dump;
        std::vector<std::string> queried;
        std::string err;
    } cases[] = {
        {"one piece", three, {}, {"a0", "a1", "a2"}, ""},
        {"a piece for each link, the end apart", three, {1, true}, {"a0", "a1", "a2"}, ""},
        {"two pieces, the end in the last", three, {2}, {"a0", "a1", "a2"}, ""},
        {"the end alone", {}, {0, true}, {}, ""},
        {"no usable name",
         {ethernet_link("a0"), odd("n1", MessageOddity::no_name),
          odd("u2", MessageOddity::name_unterminated), odd("l3", MessageOddity::attribute_too_long),
          odd("d4", MessageOddity::none, true), ethernet_link("a5")},
         {},
         {"a0", "a5"},
         ""},
        {"a name too long for an interface",
         {ethernet_link("sixteen_letters0"), ethernet_link("a1")},
         {},
         {"a1"},
         ""},
        {"an error in place of the end",
         three,
         {2, false, EBUSY},
         {"a0", "a1", "a2"},
         "wanmode: Unable to list interfaces: Device or resource busy\n"},
        {"the last piece too large",
         three,
         {2, false, 0, true},
         {"a0", "a1"},
         "wanmode: Unable to list interfaces: Message too long\n"},
        {"the piece of the end too large",
         three,
         {3, true, 0, true},
         {"a0", "a1", "a2"},
         "wanmode: Unable to list interfaces: Message too long\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_wanmode({"-a"}, {.replies = "errno=95;errno=95;errno=95"},
                                  {.links = c.links, .dump = c.dump});
        std::vector<std::string> calls = {"socket 2 2 0", "WALK"};
        for (const std::string& name : c.queried) {
            calls.push_back("SIOCWANDEV name=" + name + " type=0x1 size=128 data=out");
        }
        if (c.err.empty()) {
            calls.push_back("close socket"); // a failed list leaves it to the end of the run
        }
        EXPECT_EQ(r.calls, calls);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
}

TEST(AllMessages, NoList) {
    if (run_shell("command -v strace").status != 0) {
        GTEST_SKIP() << "strace is not installed: it makes the list's calls fail";
    }
    if (const std::string why = emulated_because("a trace of the system calls"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const struct {
        std::string call;
        std::string fault; // as strace's -e inject=CALL:FAULT takes it
        std::string reason;
    } faults[] = {
        {"socket", "error=EMFILE:when=2", "Too many open files"}, // the netlink socket
        {"sendto", "error=EACCES", "Permission denied"},
        {"recvmmsg", "error=EIO", "Input/output error"},
        {"recvmmsg", "error=ENOBUFS", "No buffer space available"},
    };
    for (const auto& f : faults) {
        for (const auto& args : all_lines) {
            SCOPED_TRACE(f.call + ":" + f.fault + ", " + joined(args));
            RunResult r = run_shell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                                    "exec strace -qq -o /dev/null -e trace=" +
                                    f.call + " -e inject=" + f.call + ":" + f.fault + " " +
                                    wanmode_words(args));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "wanmode: Unable to list interfaces: " + f.reason + "\n");
            EXPECT_EQ(r.status, 1);
        }
    }
}

} // namespace
