// wanmode -s: the link's state after the settings, as a third line of text and as members of
// the JSON object; for one interface from one request of its own, for --all from the dump.
// In process, on the scripted kernel.
#include <gtest/gtest.h>

#include <errno.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <set>
#include <string>
#include <vector>

#include "expected.h"
#include "in_process.h"
#include "json_support.h"
#include "run_program.h"
#include "undefined_codes.h"

namespace {

const std::string cisco_answers = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)) + ";" +
                                  reply(IF_PROTO_CISCO, u32(10) + u32(25));
const std::string cisco_text =
    "hdlc0: interface v35 clock int rate 64000\n\tprotocol cisco interval 10 timeout 25\n";
const std::string cisco_members =
    R"("ifname": "hdlc0", "interface": "v35", "clock": "int", "rate": 64000, )"
    R"("loopback": false, "protocol": "cisco", "interval": 10, "timeout": 25)";

const std::string pvc_answers = "errno=22;" + reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc1"));
const std::string pvc_text =
    "hdlc0: unknown interface 0x1\n\tFrame-Relay PVC: DLCI 16, master device hdlc1\n";
const std::string pvc_members =
    R"("ifname": "hdlc0", "interface": "none", "protocol": "pvc", "ether": false, )"
    R"("dlci": 16, "master": "hdlc1")";

constexpr uint32_t up = IFF_UP;

// The members these tests speak of: the settings' of the two answers, and the state's.
const std::set<std::string>& state_keys() {
    static const std::set<std::string> keys = keys_spoken_of(
        {"{" + cisco_members + "}", "{" + pvc_members + "}",
         R"({"up": 0, "operstate": 0, "operstate_code": 0, "carrier": 0, "dormant": 0, )"
         R"("active": 0})"});
    return keys;
}

struct StateCase {
    const char* what;
    FakeLink link;
    std::string line;    // the state line, after its tab
    std::string members; // the members after the settings'
};

// The text and the JSON report, compact and pretty, of one interface with the answers and
// the link of `c`: the settings as without -s, then the state.
void check(const StateCase& c, const std::string& answers, const std::string& text,
           const std::string& members) {
    SCOPED_TRACE(c.what);
    const FakeKernel kernel{.replies = answers};
    const Surroundings links{.links = {c.link}};

    RunResult plain = run_wanmode({"hdlc0"}, kernel, links);
    ASSERT_EQ(plain.out, text);
    RunResult r = run_wanmode({"-s", "hdlc0"}, kernel, links);
    EXPECT_EQ(r.out, text + "\t" + c.line + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // One request more than without -s, after the queries, for the link by its name.
    std::vector<std::string> requests = plain.requests;
    requests.push_back("GETLINK name=hdlc0");
    EXPECT_EQ(r.requests, requests);

    const std::string value = "[{" + members + ", " + c.members + "}]";
    RunResult json = run_wanmode({"--state", "-j", "hdlc0"}, kernel, links);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "not one line: " << json.out;
    EXPECT_EQ(members_of(json.out, state_keys()), value) << json.out;
    EXPECT_EQ(json.requests, requests);

    RunResult pretty = run_wanmode({"-j", "-p", "-s", "hdlc0"}, kernel, links);
    EXPECT_EQ(members_of(pretty.out, state_keys()), value) << pretty.out;
    EXPECT_EQ(pretty.out, pretty_form(pretty.out));
}

TEST(State, EachOperstateItsWord) {
    const struct {
        uint8_t code;
        const char* word;
    } states[] = {
        {IF_OPER_UNKNOWN, "unknown"}, {IF_OPER_NOTPRESENT, "notpresent"},
        {IF_OPER_DOWN, "down"},       {IF_OPER_LOWERLAYERDOWN, "lowerlayerdown"},
        {IF_OPER_TESTING, "testing"}, {IF_OPER_DORMANT, "dormant"},
        {IF_OPER_UP, "up"},
    };
    for (const auto& state : states) {
        const std::string word = state.word;
        check({state.word, state_link("hdlc0", up, state.code, true),
               "link up carrier on operstate " + word,
               R"("up": true, "operstate": ")" + word + R"(", "carrier": true, "dormant": false)"},
              cisco_answers, cisco_text, cisco_members);
    }
}

// A code without a word reads "unknown" as IF_OPER_UNKNOWN does; JSON tells them apart.
TEST(State, AnOperstateWithoutAWordShowsItsCodeInJson) {
    for (const uint8_t code : {uint8_t{IF_OPER_UP + 1}, undefined_operstate}) {
        const std::string number = std::to_string(code);
        check({"code", state_link("hdlc0", up, code, false),
               "link up carrier off operstate unknown",
               R"("up": true, "operstate": "unknown", "operstate_code": )" + number +
                   R"(, "carrier": false, "dormant": false)"},
              cisco_answers, cisco_text, cisco_members);
    }
}

TEST(State, CarrierCountsOnlyWhileTheLinkIsUp) {
    const StateCase cases[] = {
        {"up, no carrier", state_link("hdlc0", up, IF_OPER_DOWN, false),
         "link up carrier off operstate down",
         R"("up": true, "operstate": "down", "carrier": false, "dormant": false)"},
        // The kernel gives the driver's carrier of a link that is down; it means nothing yet.
        {"down, the driver's carrier on", state_link("hdlc0", 0, IF_OPER_DOWN, true),
         "link down operstate down",
         R"("up": false, "operstate": "down", "carrier": null, "dormant": false)"},
        {"down, no carrier", state_link("hdlc0", 0, IF_OPER_DOWN, false),
         "link down operstate down",
         R"("up": false, "operstate": "down", "carrier": null, "dormant": false)"},
        {"dormant: Cisco HDLC before its keepalive is answered",
         state_link("hdlc0", up | IFF_DORMANT, IF_OPER_DORMANT, true),
         "link up carrier on operstate dormant dormant",
         R"("up": true, "operstate": "dormant", "carrier": true, "dormant": true)"},
        {"other flags are not the state",
         state_link("hdlc0", up | IFF_POINTOPOINT | IFF_NOARP, IF_OPER_UP, true),
         "link up carrier on operstate up",
         R"("up": true, "operstate": "up", "carrier": true, "dormant": false)"},
    };
    for (const StateCase& c : cases) {
        check(c, cisco_answers, cisco_text, cisco_members);
    }
}

// A PVC is active while it is up and its carrier is on: the LMI is reliable and the PVC
// active in the last full status.
TEST(State, APvcIsActiveOrInactive) {
    const StateCase cases[] = {
        {"up with carrier", state_link("hdlc0", up, IF_OPER_UP, true),
         "link up carrier on operstate up active",
         R"("up": true, "operstate": "up", "carrier": true, "dormant": false, "active": true)"},
        {"up without carrier", state_link("hdlc0", up, IF_OPER_LOWERLAYERDOWN, false),
         "link up carrier off operstate lowerlayerdown inactive",
         R"("up": true, "operstate": "lowerlayerdown", "carrier": false, "dormant": false, )"
         R"("active": false)"},
        {"down with carrier", state_link("hdlc0", 0, IF_OPER_DOWN, true),
         "link down operstate down inactive",
         R"("up": false, "operstate": "down", "carrier": null, "dormant": false, )"
         R"("active": false)"},
    };
    for (const StateCase& c : cases) {
        check(c, pvc_answers, pvc_text, pvc_members);
    }
    // An Ethernet-emulating PVC alike.
    const std::string ether = "errno=22;" + reply(IF_PROTO_FR_ETH_PVC, pvc_record(17, "hdlc1"));
    RunResult r = run_wanmode({"-s", "hdlc0"}, {.replies = ether},
                              {.links = {state_link("hdlc0", up, IF_OPER_UP, true)}});
    EXPECT_EQ(r.out, "hdlc0: unknown interface 0x1\n\tFrame-Relay PVC (Ethernet emulation): "
                     "DLCI 17, master device hdlc1\n\tlink up carrier on operstate up active\n");
}

// The state request fails as a query does: the text ends with its message, the JSON output
// has no object and the message goes to standard error; status 1.
TEST(State, AFailedStateRequestFailsTheReport) {
    const struct {
        const char* what;
        Surroundings surroundings;
        std::string reason;
    } cases[] = {
        {"no such link", {.links = {state_link("hdlc1", up, IF_OPER_UP, true)}}, "No such device"},
        {"refused",
         {.links = {state_link("hdlc0", up, IF_OPER_UP, true)}, .link_state_error = EPERM},
         "Operation not permitted"},
        {"a truncated answer", {.link_state_error = EMSGSIZE}, "Message too long"},
        {"an error for an answer",
         {.links = {state_link("hdlc0", up, IF_OPER_UP, true)}, .state_answers = {.error = EPERM}},
         "Operation not permitted"},
        {"an empty answer",
         {.links = {state_link("hdlc0", up, IF_OPER_UP, true)}, .state_answers = {.nothing = true}},
         "Protocol error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeKernel kernel{.replies = cisco_answers};
        RunResult text = run_wanmode({"-s", "hdlc0"}, kernel, c.surroundings);
        EXPECT_EQ(text.out, cisco_text + "\tunable to get link state: " + c.reason + "\n");
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(text.status, 1);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-s", "-j", "hdlc0"}, {"-j", "-p", "-s", "hdlc0"}}) {
            RunResult json = run_wanmode(args, kernel, c.surroundings);
            EXPECT_EQ(json.out, "");
            EXPECT_EQ(json.err, "hdlc0: unable to get link state: " + c.reason + "\n");
            EXPECT_EQ(json.status, 1);
            EXPECT_EQ(json.requests, text.requests);
        }
    }
}

// A report that fails in its queries asks for no state; a query answered with EINVAL is no
// failure, so the state follows.
TEST(State, AskedOnlyWhenTheSettingsAreWhole) {
    const Surroundings links{.links = {state_link("hdlc0", up, IF_OPER_UP, true)}};
    const struct {
        std::string answers;
        std::string out;
        int status;
    } cases[] = {
        {"errno=1", "hdlc0: unable to get interface information: Operation not permitted\n", 1},
        {cisco_answers.substr(0, cisco_answers.find(';')) + ";errno=19",
         "hdlc0: interface v35 clock int rate 64000\n"
         "\tunable to get protocol information: No such device\n",
         1},
        {"errno=22;errno=22",
         "hdlc0: unknown interface 0x1\n\tno protocol set\n\tlink up carrier on operstate up\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        RunResult r = run_wanmode({"-s", "hdlc0"}, {.replies = c.answers}, links);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        RunResult plain = run_wanmode({"hdlc0"}, {.replies = c.answers}, links);
        if (c.status != 0) {
            EXPECT_EQ(r.requests, plain.requests);
        }
    }
}

// The interface requests take a name up to its first colon, and so does the state request.
TEST(State, AnAliasAsksForItsLink) {
    RunResult r = run_wanmode({"-s", "hdlc0:1"}, {.replies = cisco_answers},
                              {.links = {state_link("hdlc0", up, IF_OPER_UP, true)}});
    EXPECT_EQ(r.out, "hdlc0:1: interface v35 clock int rate 64000\n"
                     "\tprotocol cisco interval 10 timeout 25\n"
                     "\tlink up carrier on operstate up\n");
    ASSERT_FALSE(r.requests.empty());
    EXPECT_EQ(r.requests.back(), "GETLINK name=hdlc0");
}

// --all -s takes each link's state from the dump that it walks: no request more than --all.
TEST(State, AllTakesTheStateFromTheDump) {
    std::vector<FakeLink> links = {
        state_link("lo", up, IF_OPER_UNKNOWN, true),
        state_link("hdlc0", up | IFF_DORMANT, IF_OPER_DORMANT, true),
        state_link("pvc0", 0, IF_OPER_DOWN, false),
    };
    const std::string answers = "errno=95;" + cisco_answers + ";" + pvc_answers;
    RunResult plain = run_wanmode({"-a"}, {.replies = answers}, {.links = links});
    RunResult r = run_wanmode({"-a", "-s"}, {.replies = answers}, {.links = links});
    EXPECT_EQ(r.out, cisco_text + "\tlink up carrier on operstate dormant dormant\n" +
                         "pvc0: unknown interface 0x1\n"
                         "\tFrame-Relay PVC: DLCI 16, master device hdlc1\n"
                         "\tlink down operstate down inactive\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.requests, plain.requests);

    RunResult json = run_wanmode({"-s", "-a", "-j"}, {.replies = answers}, {.links = links});
    const std::string pvc0 = R"("ifname": "pvc0")" + pvc_members.substr(17);
    EXPECT_EQ(members_of(json.out, state_keys()),
              "[{" + cisco_members +
                  R"(, "up": true, "operstate": "dormant", "carrier": true, "dormant": true}, )" +
                  "{" + pvc0 +
                  R"(, "up": false, "operstate": "down", "carrier": null, "dormant": false, )"
                  R"("active": false}])")
        << json.out;
    EXPECT_EQ(json.requests, plain.requests);
}

// Without -s nothing of the state shows, whatever the link's state.
TEST(State, WithoutTheOptionNothingChanges) {
    const Surroundings links{.links = {state_link("hdlc0", up | IFF_DORMANT, IF_OPER_UP, true)}};
    RunResult r = run_wanmode({"hdlc0"}, {.replies = cisco_answers}, links);
    EXPECT_EQ(r.out, cisco_text);
    for (const std::string& request : r.requests) {
        EXPECT_EQ(request.find("GETLINK"), std::string::npos);
    }
    RunResult json = run_wanmode({"-j", "hdlc0"}, {.replies = cisco_answers}, links);
    EXPECT_EQ(members_of(json.out, state_keys()), "[{" + cisco_members + "}]");
}

} // namespace
