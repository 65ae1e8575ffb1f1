// wanmode -w: every generic HDLC interface as "new", then a line for each announcement that
// changes what --all -s reports, in process on the scripted kernel and its scripted stream of
// announcements.
#include <gtest/gtest.h>

#include <errno.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "expected.h"
#include "in_process.h"
#include "json_support.h"
#include "run_program.h"

namespace {

constexpr uint32_t up = IFF_UP;

// The answers to the two queries, and what they make of a line.
const std::string cisco = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)) + ";" +
                          reply(IF_PROTO_CISCO, u32(10) + u32(25));
const std::string cisco_text =
    "interface v35 clock int rate 64000\tprotocol cisco interval 10 timeout 25";
const std::string cisco_members =
    R"("interface":"v35","clock":"int","rate":64000,"loopback":false,"protocol":"cisco",)"
    R"("interval":10,"timeout":25)";
const std::string hdlc = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)) + ";" +
                         reply(IF_PROTO_HDLC, u16(ENCODING_NRZ) + u16(PARITY_CRC16_PR1));
const std::string hdlc_text = "interface v35 clock int rate 64000\tprotocol hdlc nrz crc16";
const std::string pvc = "errno=22;" + reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0"));
const std::string pvc_text = "unknown interface 0x1\tFrame-Relay PVC: DLCI 16, master device hdlc0";
const std::string not_hdlc = "errno=95";

FakeLink link(const std::string& name, int index, uint32_t flags, uint8_t operstate, bool carrier) {
    FakeLink made = state_link(name, flags, operstate, carrier);
    made.index = index;
    return made;
}
FakeLink running(const std::string& name, int index) {
    return link(name, index, up, IF_OPER_UP, true);
}

ScriptedEvent announce(const FakeLink& changed) {
    return {ScriptedEvent::Kind::link, changed};
}
ScriptedEvent removal(const FakeLink& gone) {
    return {ScriptedEvent::Kind::removed, gone};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// The JSON lines of a watch against `expected`, line by line, each compact and as far as the
// members that the expected lines speak of go.
void expect_json_lines(const std::string& out, const std::string& expected) {
    const std::vector<std::string> lines = lines_of(out);
    const std::vector<std::string> wanted = lines_of(expected);
    const std::set<std::string> keys = keys_spoken_of(wanted);
    ASSERT_EQ(lines.size(), wanted.size()) << out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(members_of(lines[i], keys), members_of(wanted[i], keys)) << lines[i];
        EXPECT_EQ(lines[i] + "\n", compact_form(lines[i]));
    }
}

std::string replies(const std::vector<std::string>& answers) {
    std::string joined;
    for (const std::string& answer : answers) {
        joined += (joined.empty() ? "" : ";") + answer;
    }
    return joined;
}

// lo, hdlc0 and pvc0, up and running.
std::vector<FakeLink> three_links() {
    return {running("lo", 1), running("hdlc0", 2), running("pvc0", 3)};
}
const std::string three_answers = replies({not_hdlc, cisco, pvc});
const std::string running_line = "link up carrier on operstate up";

TEST(Watch, StartsWithEveryInterfaceAsNew) {
    const Surroundings surroundings{.links = three_links()};
    RunResult text = run_wanmode({"-w"}, {.replies = three_answers}, surroundings);
    EXPECT_EQ(text.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                            "new pvc0: " + pvc_text + "\t" + running_line + " active\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.status, 0);
    // The announcements are open before the list is read: none goes missing between.
    ASSERT_GE(text.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(text.calls.begin(), text.calls.begin() + 3),
              (std::vector<std::string>{"socket 2 2 0", "EVENTS", "WALK"}));
    EXPECT_EQ(std::vector<std::string>(text.calls.end() - 3, text.calls.end()),
              (std::vector<std::string>{"WAIT", "close events", "close socket"}));

    RunResult json = run_wanmode({"--watch", "-j"}, {.replies = three_answers}, surroundings);
    expect_json_lines(json.out,
                      R"({"event":"new","ifname":"hdlc0",)" + cisco_members +
                          R"(,"up":true,"operstate":"up","carrier":true,"dormant":false})" + "\n" +
                          R"({"event":"new","ifname":"pvc0","interface":"none","protocol":"pvc",)"
                          R"("ether":false,"dlci":16,"master":"hdlc0","up":true,"operstate":"up",)"
                          R"("carrier":true,"dormant":false,"active":true})" +
                          "\n");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.requests, text.requests);
    // -s and -a change nothing of it.
    RunResult options = run_wanmode({"-s", "-a", "-w"}, {.replies = three_answers}, surroundings);
    EXPECT_EQ(options.out, text.out);
}

// Each announcement asks that one link again; a line comes only when the report differs.
TEST(Watch, EachChangeIsOneLine) {
    const std::vector<ScriptedEvent> events = {
        announce(link("hdlc0", 2, up, IF_OPER_DOWN, false)),                 // carrier off
        announce(link("hdlc0", 2, up, IF_OPER_DOWN, false)),                 // nothing new
        announce(link("hdlc0", 2, up | IFF_DORMANT, IF_OPER_DORMANT, true)), // dormant
        announce(running("hdlc0", 2)),                                       // protocol hdlc
        announce(running("hdlc1", 4)),                                       // a new link
        removal(running("pvc0", 3)),                                         // gone
        announce(running("wan1", 4)),                                        // hdlc1 renamed
        announce(link("lo", 1, up, IF_OPER_UNKNOWN, true)),                  // no HDLC
        announce(link("pvc0", 3, 0, IF_OPER_DOWN, false)),                   // a PVC again
    };
    const std::string answers =
        replies({three_answers, cisco, cisco, cisco, hdlc, cisco, cisco, not_hdlc, pvc});
    RunResult r =
        run_wanmode({"-w"}, {.replies = answers}, {.links = three_links(), .events = events});
    EXPECT_EQ(r.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\t" + running_line + " active\n" +
                         "change hdlc0: " + cisco_text + "\tlink up carrier off operstate down\n" +
                         "change hdlc0: " + cisco_text +
                         "\tlink up carrier on operstate dormant dormant\n" +
                         "change hdlc0: " + hdlc_text + "\t" + running_line + "\n" +
                         "new hdlc1: " + cisco_text + "\t" + running_line + "\n" + "gone pvc0\n" +
                         "gone hdlc1\n" + "new wan1: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\tlink down operstate down inactive\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    RunResult json =
        run_wanmode({"-j", "-w"}, {.replies = answers}, {.links = three_links(), .events = events});
    const std::vector<std::string> lines = lines_of(json.out);
    ASSERT_EQ(lines.size(), 10u) << json.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(from_json(line).rfind("{\"event\": ", 0), 0u) << line;
    }
    EXPECT_EQ(lines[6], R"({"event":"gone","ifname":"pvc0"})");
    expect_json_lines(lines[2] + "\n", R"({"event":"change","ifname":"hdlc0",)" + cisco_members +
                                           R"(,"up":true,"operstate":"down","carrier":false,)"
                                           R"("dormant":false})"
                                           "\n");
}

// Between two waits the requests of one link at most: the interface and protocol queries.
TEST(Watch, AnAnnouncementTakesTheQueriesOfItsLinkAlone) {
    const std::vector<ScriptedEvent> events = {
        announce(running("hdlc0", 2)), announce(running("lo", 1)), announce(running("hdlc7", 9)),
        removal(running("hdlc7", 9))};
    RunResult r = run_wanmode({"-w"}, {.replies = replies({three_answers, cisco, not_hdlc, cisco})},
                              {.links = three_links(), .events = events});
    std::vector<std::vector<std::string>> between;
    for (const std::string& call : r.calls) {
        if (call == "WAIT") {
            between.emplace_back();
        } else if (!between.empty() && call.rfind("SIOCWANDEV", 0) == 0) {
            between.back().push_back(call);
        }
    }
    ASSERT_EQ(between.size(), 5u);
    auto queries = [](const std::string& name, int count) {
        std::vector<std::string> made;
        for (int type = 1; type <= count; ++type) {
            made.push_back("SIOCWANDEV name=" + name + " type=0x" + std::to_string(type) +
                           " size=128 data=out");
        }
        return made;
    };
    EXPECT_EQ(between[0], queries("hdlc0", 2));
    EXPECT_EQ(between[1], queries("lo", 1));
    EXPECT_EQ(between[2], queries("hdlc7", 2));
    EXPECT_TRUE(between[3].empty()) << "a removal asks nothing";
    EXPECT_TRUE(between[4].empty());
}

// An announcement whose message names no link is passed over: the watch waits again, and
// asks nothing.
TEST(Watch, AnAnnouncementWithoutAUsableNameIsPassedOver) {
    for (const MessageOddity oddity : {MessageOddity::no_name, MessageOddity::name_unterminated,
                                       MessageOddity::attribute_too_long}) {
        SCOPED_TRACE(static_cast<int>(oddity));
        FakeLink odd = link("hdlc0", 2, 0, IF_OPER_DOWN, false);
        odd.oddity = oddity;
        const Surroundings surroundings{.links = three_links(), .events = {announce(odd)}};
        RunResult r = run_wanmode({"-w"}, {.replies = three_answers}, surroundings);
        RunResult quiet = run_wanmode({"-w"}, {.replies = three_answers}, {.links = three_links()});
        EXPECT_EQ(r.out, quiet.out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(std::vector<std::string>(r.calls.end() - 4, r.calls.end()),
                  (std::vector<std::string>{"WAIT", "WAIT", "close events", "close socket"}));
        EXPECT_EQ(r.requests.size(), quiet.requests.size() + 1) << "one wait more, no query";
    }
}

// A link whose queries now say it is gone, or no generic HDLC interface, goes.
TEST(Watch, ALinkThatNoLongerAnswersGoes) {
    for (const std::string& answer :
         {std::string("errno=19"), std::string("errno=95"),
          reply(IF_IFACE_V35, sync_record(0, CLOCK_EXT, 0)) + ";errno=19"}) {
        SCOPED_TRACE(answer);
        RunResult r =
            run_wanmode({"-w"}, {.replies = replies({three_answers, answer})},
                        {.links = three_links(), .events = {announce(running("hdlc0", 2))}});
        EXPECT_EQ(r.out.substr(r.out.rfind("\n", r.out.size() - 2) + 1), "gone hdlc0\n");
        EXPECT_EQ(r.status, 0);
    }
}

// A report that fails is told on standard error, and the link stays as last reported.
TEST(Watch, AFailedReportIsToldAndTheLinkKept) {
    const std::vector<ScriptedEvent> events = {announce(running("hdlc0", 2)),
                                               announce(running("hdlc0", 2))};
    const std::string refused = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)) + ";errno=1";
    RunResult r = run_wanmode({"-w"}, {.replies = replies({three_answers, refused, cisco})},
                              {.links = three_links(), .events = events});
    EXPECT_EQ(r.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\t" + running_line + " active\n");
    EXPECT_EQ(r.err, "hdlc0: unable to get protocol information: Operation not permitted\n");
    EXPECT_EQ(r.status, 0);
}

// After lost announcements (ENOBUFS) the list is read again, and what changed meanwhile is
// told: a change, a new link, and one gone.
TEST(Watch, LostAnnouncementsReadTheListAgain) {
    ScriptedEvent lost = {ScriptedEvent::Kind::lost};
    lost.links_after = {running("lo", 1), link("hdlc0", 2, up, IF_OPER_DOWN, false),
                        running("hdlc1", 5)};
    RunResult r = run_wanmode({"-w"}, {.replies = replies({three_answers, not_hdlc, cisco, hdlc})},
                              {.links = three_links(), .events = {lost}});
    EXPECT_EQ(r.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\t" + running_line + " active\n" +
                         "change hdlc0: " + cisco_text + "\tlink up carrier off operstate down\n" +
                         "new hdlc1: " + hdlc_text + "\t" + running_line + "\n" + "gone pvc0\n");
    EXPECT_EQ(r.status, 0);
    int walks = 0;
    for (const std::string& call : r.calls) {
        walks += call == "WALK" ? 1 : 0;
    }
    EXPECT_EQ(walks, 2);
}

// The announcements that came before a loss are dropped before the list is read again:
// they are older than it. One of them names hdlc1 under the index of a link since gone,
// whose name a new link (index 5) has taken; read after the list, it would make a second
// hdlc1 that never goes.
TEST(Watch, TheAnnouncementsOlderThanALossAreDropped) {
    ScriptedEvent lost = {ScriptedEvent::Kind::lost};
    lost.links_after = {running("lo", 1), running("hdlc0", 2), running("pvc0", 3),
                        running("hdlc1", 5)};
    lost.stale = 2;
    const std::vector<ScriptedEvent> events = {lost, announce(running("hdlc1", 4)),
                                               removal(running("hdlc1", 4)),
                                               removal(running("hdlc1", 5))};
    RunResult r =
        run_wanmode({"-w"}, {.replies = replies({three_answers, not_hdlc, cisco, pvc, hdlc})},
                    {.links = three_links(), .events = events});
    EXPECT_EQ(r.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\t" + running_line + " active\n" +
                         "new hdlc1: " + hdlc_text + "\t" + running_line + "\n" + "gone hdlc1\n");
    EXPECT_EQ(r.status, 0);
    const auto drop = std::find(r.calls.begin(), r.calls.end(), "DROP");
    ASSERT_NE(drop, r.calls.end());
    EXPECT_EQ(*(drop - 1), "WAIT");
    EXPECT_EQ(*(drop + 1), "WALK") << "dropped before the list is read again";
}

// What the list lacks after lost announcements has gone, in the order of the indexes,
// whatever the order in which the watch came to know the links.
TEST(Watch, WhatTheListLacksGoesInTheKernelsOrder) {
    ScriptedEvent lost = {ScriptedEvent::Kind::lost};
    lost.links_after = {running("lo", 1)};
    const std::vector<ScriptedEvent> events = {removal(running("hdlc0", 2)),
                                               announce(running("hdlc9", 9)), lost};
    RunResult r = run_wanmode({"-w"}, {.replies = replies({three_answers, cisco, not_hdlc})},
                              {.links = three_links(), .events = events});
    EXPECT_EQ(r.out, "new hdlc0: " + cisco_text + "\t" + running_line + "\n" +
                         "new pvc0: " + pvc_text + "\t" + running_line + " active\n" +
                         "gone hdlc0\n" + "new hdlc9: " + cisco_text + "\t" + running_line + "\n" +
                         "gone pvc0\n" + "gone hdlc9\n");
    EXPECT_EQ(r.status, 0);
}

// The watch follows every interface the host has, thousands of them: each is new once,
// then an announcement of any of them is a change or a rename, a removal is gone, and a
// list read again after lost announcements finds what went meanwhile; and an announcement
// takes the queries of its link alone, however many there are.
TEST(Watch, FollowsThousandsOfInterfaces) {
    constexpr int count = 5000;
    std::vector<FakeLink> links;
    std::string expected;
    auto line = [](const std::string& name, const std::string& state) {
        return name + ": unknown interface 0x1\tunknown protocol 2\t" + state + "\n";
    };
    for (int i = 1; i <= count; ++i) {
        const std::string name = "hdlc" + std::to_string(i);
        links.push_back(running(name, i));
        expected += "new " + line(name, running_line);
    }
    ScriptedEvent lost = {ScriptedEvent::Kind::lost};
    lost.links_after = links;
    lost.links_after[1] = running("wan2", 2);
    lost.links_after.erase(lost.links_after.begin() + 2999); // hdlc3000 went meanwhile
    lost.links_after.erase(lost.links_after.begin() + 9);    // and hdlc10
    const std::vector<ScriptedEvent> events = {
        announce(link("hdlc4999", 4999, up, IF_OPER_DOWN, false)), // a change
        removal(running("hdlc1", 1)),
        announce(running("wan2", 2)),  // hdlc2 renamed
        announce(running("hdlc1", 1)), // hdlc1 again, under its old index
        announce(running("hdlc9000", 9000)),
        lost,
    };
    for (int i = 0; i < 4; ++i) {
    }
    for (int i = 1; i <= count - 2; ++i) {
    }
    // Every query answered alike ("ok" past the end of an empty script): a script of its own
    // for each would cost the fake kernel a read of it from its start for each query.
    RunResult r = run_wanmode({"-w"}, {}, {.links = links, .events = events});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string after = r.out.substr(std::min(r.out.size(), expected.size()));
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(after, "change " + line("hdlc4999", "link up carrier off operstate down") +
                         "gone hdlc1\n" + "gone hdlc2\nnew " + line("wan2", running_line) + "new " +
                         line("hdlc1", running_line) + "new " + line("hdlc9000", running_line) +
                         // the list again: hdlc4999 up as before, then those gone by index
                         "change " + line("hdlc4999", running_line) + "gone hdlc10\n" +
                         "gone hdlc3000\n" + "gone hdlc9000\n");
    // After the list, each announcement asks its own link alone.
    size_t last_wait = 0;
    size_t queries_after = 0;
    for (size_t i = 0; i < r.calls.size(); ++i) {
        if (r.calls[i] == "WAIT" && last_wait == 0) {
            last_wait = i;
        }
        queries_after += last_wait != 0 && r.calls[i].rfind("SIOCWANDEV", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(queries_after, 2u * (4 + count - 2))
        << "the queries of five announcements and a list";
}

// Each line and each message waits until its stream can take it, beside the signals: a
// signal that comes while the output is full ends the watch at once with status 0, what
// waited dropped and nothing asked or written after it; a wait that fails ends it with
// status 1.
TEST(Watch, ASignalEndsTheWaitForTheOutput) {
    const OutputWait ready = {OutputWait::Kind::ready, 0};
    const OutputWait signal = {OutputWait::Kind::ended, 0};
    const std::string first = "new hdlc0: " + cisco_text + "\t" + running_line + "\n";
    const std::string refused = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)) + ";errno=1";
    const struct {
        const char* what;
        std::vector<OutputWait> waits;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"the first line", {signal}, "", "", 0},
        {"the second line", {ready, signal}, first, "", 0},
        {"a message on standard error",
         {ready, ready, signal},
         first + "new pvc0: " + pvc_text + "\t" + running_line + " active\n",
         "",
         0},
        {"a wait that fails",
         {ready, {OutputWait::Kind::failed, ENOMEM}},
         first,
         "wanmode: Unable to watch interfaces: Cannot allocate memory\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After the list, hdlc0's report fails (a message), then hdlc9 is new.
        const Surroundings surroundings{
            .links = three_links(),
            .events = {announce(running("hdlc0", 2)), announce(running("hdlc9", 9))},
            .output_waits = c.waits};
        RunResult r = run_wanmode({"-w"}, {.replies = replies({three_answers, refused, cisco})},
                                  surroundings);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        // Nothing after the wait that ended it but the closes (and the failure's message).
        const auto last_wait = std::find(r.calls.rbegin(), r.calls.rend(), "OUTPUT");
        ASSERT_NE(last_wait, r.calls.rend());
        std::vector<std::string> after(last_wait.base(), r.calls.end());
        std::erase(after, "OUTPUT");
        EXPECT_EQ(after, (std::vector<std::string>{"close events", "close socket"}));
    }
}

TEST(Watch, AFailedWriteEndsIt) {
    RunResult r = run_wanmode({"-w"}, {.replies = three_answers},
                              {.links = three_links(),
                               .output_error = ENOSPC,
                               .events = {announce(running("hdlc0", 2))}});
    EXPECT_EQ(r.err, "wanmode: Unable to write output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    for (const std::string& call : r.calls) {
        EXPECT_NE(call, "WAIT") << "the watch went on after the write failed";
    }
}

// A signal ends the watch with status 0, and nothing after it is read; a watch that cannot
// start or go on ends with its message and status 1.
TEST(Watch, EndsOnASignalOrAFailure) {
    const ScriptedEvent signal = {ScriptedEvent::Kind::signal};
    RunResult ended =
        run_wanmode({"-w"}, {.replies = three_answers},
                    {.links = three_links(), .events = {signal, announce(running("hdlc9", 9))}});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out.find("hdlc9"), std::string::npos);
    EXPECT_EQ(ended.err, "");

    const struct {
        const char* what;
        FakeKernel kernel;
        Surroundings surroundings;
        std::string message;
    } cases[] = {
        {"no socket",
         {.socket_errno = EMFILE},
         {},
         "wanmode: Unable to create socket: "
         "Too many open files\n"},
        {"no announcements",
         {},
         {.events_error = EPERM},
         "wanmode: Unable to watch interfaces: Operation not permitted\n"},
        {"no list",
         {},
         {.walk_error = EBUSY},
         "wanmode: Unable to list interfaces: Device or resource busy\n"},
        {"a wait that fails",
         {.replies = three_answers},
         {.links = three_links(), .events = {{ScriptedEvent::Kind::failure, {}, {}, EIO}}},
         "wanmode: Unable to watch interfaces: Input/output error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_wanmode({"-w"}, c.kernel, c.surroundings);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 1);
    }
}

// A watch names no interface and writes one line for each event: an interface name, -p
// and --check (which takes a command) get the usage text and status 1, and nothing is asked.
TEST(Watch, TakesNoNameAndNoIndentedJson) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-w", "hdlc0"},
                                                 {"-w", "-p"},
                                                 {"-p", "-j", "--watch"},
                                                 {"-w", "--", "hdlc0"},
                                                 {"-c", "-w"},
                                                 {"-w", "--check"}}) {
        SCOPED_TRACE(joined(args));
        RunResult r = run_wanmode(args, {}, {.links = three_links()});
        EXPECT_EQ(r.err, usage_text);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.calls.empty());
    }
}

} // namespace
