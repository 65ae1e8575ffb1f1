// wanmode --check, in process on the scripted kernel: a settings command against what the
// interface holds, with the exit status, the lines or the object it writes, and the calls
// that reach the kernel: the report's two queries, for a PVC command the question of its
// name and one walk of the links, and never a request that sets anything.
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
#include "scripted_kernel.h"

namespace {

using Tokens = std::vector<std::string>;
using Calls = std::vector<std::string>;

// EINVAL is the answer of a port that has nothing set in the layer asked about, and the comparison
// goes on with it: as the interface answer it reads "unknown interface 0x1", as the protocol
// answer "no protocol set". EPERM, ENODEV or EOPNOTSUPP from the interface itself would end the
// check with status 1.
const std::string einval = "errno=22";
// The calls are compared as whole strings, so these two must match the scripted kernel's log to
// the letter. Type 0x1 is the question for the physical settings and 0x2 the one for the protocol.
const std::string interface_query = "SIOCWANDEV name=hdlc0 type=0x1 size=128 data=out";
const std::string protocol_query = "SIOCWANDEV name=hdlc0 type=0x2 size=128 data=out";
// The complete list for a settings check, in order. It is compared for equality, so a request that
// sets something, a repeated query or a socket left open makes the test fail.
const Calls report_calls = {"socket 2 2 0", interface_query, protocol_query, "close socket"};

// The same question as protocol_query, put to another link. PVC commands ask it of the name given
// on the command line and of links that the walk finds.
std::string protocol_of(const std::string& name) {
    return "SIOCWANDEV name=" + name + " type=0x2 size=128 data=out";
}

// What hdlc0 answers to the report's queries.
struct Holds {
    // The scripted kernel hands out its answers in the order of the queries, so the interface
    // answer has to come first in replies().
    std::string interface_answer;
    std::string protocol_answer;
    std::string replies() const { return interface_answer + ";" + protocol_answer; }
};

// An internal clock at 64000 is also what "clock int" sends without a rate word, so this one
// answer serves both the cases with the rate given and those that leave it out.
const std::string v35_int = reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0));
// The interval comes first in the record and the timeout second: these bytes are reported as
// "interval 10 timeout 25", which is also what a bare "cisco" sends.
const std::string cisco_default = reply(IF_PROTO_CISCO, u32(10) + u32(25));
// After the LMI and a 0 for no DCE role come t391, t392, n391, n392 and n393. The numbers are the
// defaults of a bare "fr", so that command finds nothing to change here.
const std::string fr_ansi = reply(IF_PROTO_FR, fr_record(LMI_ANSI, 0, 10, 15, 6, 3, 4));

// Builds the command line in the order options, interface, command. It does not add the check
// option itself: the caller must have it in `options`, in either spelling.
Tokens with_check(const Tokens& options, const Tokens& command) {
    Tokens args = options;
    args.push_back("hdlc0");
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// The two lines of a command that would change something.
std::string sides(const std::string& now, const std::string& then) {
    // The order is fixed, now before then, and both lines start with the interface of the command
    // line. A PVC's own name, when there is one, is part of the text passed in.
    return "hdlc0: now: " + now + "\nhdlc0: then: " + then + "\n";
}

// The members of one layer of the report's object for `holds`: the physical ones, or the
// protocol's from "protocol" on, as one canonical object.
std::string report_members(const Holds& holds, bool protocol_layer) {
    RunResult report = run_wanmode({"-j", "hdlc0"}, {.replies = holds.replies()});
    JsonValue list;
    std::string why;
    if (!read_json(report.out, list, why) || list.items.size() != 1) {
        return "error: no report: " + report.out + report.err;
    }
    return layer_members(list.items[0], protocol_layer);
}

// One command against one state of the interface. The status is 0 when nothing would change and 2
// when something would; `now` and `then` are read only for status 2, so the cases with status 0
// leave them blank.
struct SettingsCase {
    const char* what;
    Tokens command;
    Holds holds;
    int status;
    std::string now; // the text sides' words, when the command would change something
    std::string then;
};

// Text, JSON and indented JSON of one case: the same status, the same queries and nothing
// else; in text the two lines only with a change, in JSON always the object, whose "now"
// is what the report of the same answers shows of the layer.
void check_settings(const SettingsCase& c, bool protocol_layer) {
    SCOPED_TRACE(std::string(c.what) + ": " + joined(c.command));
    // Each of the runs below gets the same two answers from the start, so text, JSON and indented
    // JSON judge the same state.
    const FakeKernel kernel{.replies = c.holds.replies()};

    RunResult text = run_wanmode(with_check({"--check"}, c.command), kernel);
    EXPECT_EQ(text.status, c.status);
    // With status 0 the text form must write nothing at all, so a script can go by the output as
    // well as by the status.
    EXPECT_EQ(text.out, c.status == 2 ? sides(c.now, c.then) : "");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.calls, report_calls);

    RunResult json = run_wanmode(with_check({"-c", "-j"}, c.command), kernel);
    EXPECT_EQ(json.status, c.status);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.calls, report_calls);
    // The first newline must be the last byte. For empty output both sides are the largest size_t
    // and compare equal, which leaves that case to the parse and the key count below.
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "not one line: " << json.out;
    JsonValue object;
    std::string why;
    // These are ASSERTs because the lines below index the first two keys. A failure returns from
    // this function alone, and the caller's loop goes on with its next case.
    ASSERT_TRUE(read_json(json.out, object, why)) << why << ": " << json.out;
    ASSERT_EQ(object.kind, JsonValue::Kind::object) << json.out;
    ASSERT_EQ(object.keys.size(), 4u) << json.out;
    // The positions of "ifname" and "changed" are fixed here, while "now" and "then" are looked up
    // by name. CheckJson pins the order of the whole object.
    EXPECT_EQ(canonical_json(object.keys[0]) + canonical_json(object.items[0]),
              R"("ifname""hdlc0")");
    EXPECT_EQ(object.keys[1].token, "\"changed\"");
    EXPECT_EQ(object.items[1].kind, JsonValue::Kind::boolean);
    EXPECT_EQ(object.items[1].boolean, c.status == 2);
    const std::string now = canonical_json(member(object, "now"));
    const std::string then = canonical_json(member(object, "then"));
    EXPECT_EQ(now, report_members(c.holds, protocol_layer));
    // The two sides must differ exactly when the status says so. A value that is not compared must
    // therefore not show as a difference either: with a held rate of 9600 and "clock ext", neither
    // side may give a rate that sets them apart.
    EXPECT_EQ(now == then, c.status == 0) << now << " / " << then;

    RunResult pretty = run_wanmode(with_check({"-c", "-j", "-p"}, c.command), kernel);
    EXPECT_EQ(pretty.status, c.status);
    // The values are compared first and the layout after, so a wrong value and a wrong indentation
    // fail on different lines.
    EXPECT_EQ(from_json(pretty.out), from_json(json.out));
    EXPECT_EQ(pretty.out, pretty_form(pretty.out));
}

// A word left out counts as what the command sends for it: no type word keeps the type,
// no clock is the default clock (0), no loopback is none, no rate of an internal clock is
// 64000. What the report does not show, the rate of a clock from the line, is not
// compared. No word sets the slot map: a type word of E1 or T1 sends a map of 0, for every
// time slot that carries data, and without a type word the map is kept.
TEST(CheckPhysical, EachWordLeftOutAsTheCommandSendsIt) {
    const Holds v35 = {v35_int, cisco_default};
    const Holds v35_ext_9600 = {reply(IF_IFACE_V35, sync_record(9600, CLOCK_EXT, 0)), einval};
    const Holds x21_lb = {reply(IF_IFACE_X21, sync_record(0, CLOCK_TXFROMRX, 1)), einval};
    const Holds e1 = {reply(IF_IFACE_E1, te1_record(0, CLOCK_EXT, 0, 0xfffffffeu)), einval};
    const Holds plain = {reply(IF_IFACE_SYNC_SERIAL, sync_record(0, CLOCK_EXT, 0)), einval};
    const Holds unset = {einval, einval};
    const Holds e1_part = {reply(IF_IFACE_E1, te1_record(0, CLOCK_EXT, 0, 0x0000fffeu)), einval};
    const std::string e1_map = "slotmap 0" + std::string(31, '1');
    const std::string part_map = "slotmap 0" + std::string(15, '1');
    const SettingsCase cases[] = {
        {"the same", {"v35", "clock", "int", "rate", "64000"}, v35, 0, "", ""},
        {"the default rate", {"v35", "clock", "int"}, v35, 0, "", ""},
        {"no type word keeps the type", {"clock", "int"}, v35, 0, "", ""},
        {"another rate",
         {"v35", "clock", "int", "rate", "128000"},
         v35,
         2,
         "interface v35 clock int rate 64000",
         "interface v35 clock int rate 128000"},
        {"the default rate against another",
         {"clock", "int"},
         {reply(IF_IFACE_V35, sync_record(56000, CLOCK_INT, 0)), einval},
         2,
         "interface v35 clock int rate 56000",
         "interface v35 clock int rate 64000"},
        {"another type",
         {"x21", "clock", "int"},
         v35,
         2,
         "interface v35 clock int rate 64000",
         "interface x21 clock int rate 64000"},
        {"no clock word sends the default clock",
         {"v35"},
         v35,
         2,
         "interface v35 clock int rate 64000",
         "interface v35 clock type unknown"},
        {"loopback added",
         {"v35", "clock", "int", "lb"},
         v35,
         2,
         "interface v35 clock int rate 64000",
         "interface v35 clock int rate 64000 loopback"},
        {"a clock from the line has no rate to compare",
         {"v35", "clock", "ext"},
         v35_ext_9600,
         0,
         "",
         ""},
        {"another clock",
         {"v35", "clock", "txint"},
         v35_ext_9600,
         2,
         "interface v35 clock ext",
         "interface v35 clock txint rate 64000"},
        {"loopback kept", {"x21", "clock", "txfromrx", "loopback"}, x21_lb, 0, "", ""},
        {"no loopback word turns it off",
         {"x21", "clock", "txfromrx"},
         x21_lb,
         2,
         "interface x21 clock txfromrx loopback",
         "interface x21 clock txfromrx"},
        {"E1 again: the driver's map is every slot of data", {"e1", "clock", "ext"}, e1, 0, "", ""},
        {"E1 again takes every slot of data back",
         {"e1", "clock", "ext"},
         e1_part,
         2,
         "interface e1 clock ext " + part_map,
         "interface e1 clock ext " + e1_map},
        {"the slot map is kept without a type word", {"clock", "ext"}, e1_part, 0, "", ""},
        {"from E1 to T1",
         {"t1", "clock", "ext"},
         e1,
         2,
         "interface e1 clock ext " + e1_map,
         "interface t1 clock ext slotmap " + std::string(24, '1')},
        {"from V.24 to E1",
         {"e1", "clock", "ext"},
         {reply(IF_IFACE_V24, sync_record(0, CLOCK_EXT, 0)), einval},
         2,
         "interface v24 clock ext",
         "interface e1 clock ext " + e1_map},
        {"a plain port", {"clock", "ext"}, plain, 0, "", ""},
        {"a plain port given a type",
         {"v24", "clock", "ext"},
         plain,
         2,
         "clock ext",
         "interface v24 clock ext"},
        {"a port without physical settings",
         {"clock", "ext"},
         unset,
         2,
         "unknown interface 0x1",
         "clock ext"},
    };
    for (const SettingsCase& c : cases) {
        check_settings(c, false);
    }
}

// A protocol command is compared with its defaults filled in: the parser's values, and
// what the kernel puts in place of a default encoding, parity and LMI.
TEST(CheckProtocol, EachProtocolWithItsDefaults) {
    const Holds cisco = {v35_int, cisco_default};
    // A physical layer that is set with no protocol on it: the protocol query gets EINVAL, which
    // counts as "no protocol set" and not as a failure.
    const Holds none = {v35_int, einval};
    // NRZ with this CRC, written "crc16-itu", is what the kernel stores for a default encoding and
    // parity. So "hdlc", "hdlc nrz" and "hdlc crc16-itu" all match it, while "nrzi" or "no-parity"
    // is a change.
    const Holds raw = {v35_int,
                       reply(IF_PROTO_HDLC, u16(ENCODING_NRZ) + u16(PARITY_CRC16_PR1_CCITT))};
    const Holds fr = {v35_int, fr_ansi};
    // The kernel keeps the timers of Frame Relay without LMI, which the report does not show.
    const Holds fr_none = {v35_int, reply(IF_PROTO_FR, fr_record(LMI_NONE, 1, 20, 30, 7, 5, 9))};
    const Holds ppp = {v35_int, reply(IF_PROTO_PPP)};
    // Here the interface asked about is itself a PVC device: it has no physical settings, and its
    // protocol answer names a DLCI and a master. Any protocol command on it counts as a change.
    const Holds pvc = {einval, reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0"))};
    // What a bare "fr" amounts to: ANSI LMI from the kernel's default, the five numbers from the
    // parser's. It serves as the state before in some cases and after in others.
    const std::string fr_line = "protocol fr lmi ansi t391 10 t392 15 n391 6 n392 3 n393 4";
    // The record in fr_none differs from the defaults in the DCE flag and in all five numbers (20,
    // 30, 7, 5, 9 against 10, 15, 6, 3, 4), so status 0 for "fr lmi none" shows that none of them
    // is compared once LMI is off.
    const SettingsCase cases[] = {
        {"cisco's defaults", {"cisco"}, cisco, 0, "", ""},
        {"cisco's values given", {"cisco", "timeout", "25", "interval", "10"}, cisco, 0, "", ""},
        {"another interval",
         {"cisco", "interval", "5"},
         cisco,
         2,
         "protocol cisco interval 10 timeout 25",
         "protocol cisco interval 5 timeout 25"},
        {"another protocol", {"fr"}, cisco, 2, "protocol cisco interval 10 timeout 25", fr_line},
        {"none set yet", {"ppp"}, none, 2, "no protocol set", "protocol ppp"},
        {"the kernel's encoding and parity", {"hdlc"}, raw, 0, "", ""},
        {"the kernel's parity", {"hdlc", "nrz"}, raw, 0, "", ""},
        {"the kernel's encoding", {"hdlc", "crc16-itu"}, raw, 0, "", ""},
        {"another encoding",
         {"hdlc", "nrzi"},
         raw,
         2,
         "protocol hdlc nrz crc16-itu",
         "protocol hdlc nrzi crc16-itu"},
        {"another parity",
         {"hdlc", "no-parity"},
         raw,
         2,
         "protocol hdlc nrz crc16-itu",
         "protocol hdlc nrz no-parity"},
        {"the Ethernet form is another protocol",
         {"hdlc-eth"},
         raw,
         2,
         "protocol hdlc nrz crc16-itu",
         "protocol hdlc-eth nrz crc16-itu"},
        {"the kernel's LMI", {"fr"}, fr, 0, "", ""},
        {"LMI values given", {"fr", "lmi", "ansi", "t391", "10", "n393", "4"}, fr, 0, "", ""},
        {"another LMI",
         {"fr", "lmi", "ccitt"},
         fr,
         2,
         fr_line,
         "protocol fr lmi ccitt t391 10 t392 15 n391 6 n392 3 n393 4"},
        {"the DCE role",
         {"fr", "lmi", "ansi", "dce"},
         fr,
         2,
         fr_line,
         "protocol fr lmi ansi dce t391 10 t392 15 n391 6 n392 3 n393 4"},
        {"another counter",
         {"fr", "lmi", "ansi", "n393", "7"},
         fr,
         2,
         fr_line,
         "protocol fr lmi ansi t391 10 t392 15 n391 6 n392 3 n393 7"},
        {"no LMI: no timers to compare", {"fr", "lmi", "none"}, fr_none, 0, "", ""},
        {"from no LMI to the kernel's", {"fr"}, fr_none, 2, "protocol fr lmi none", fr_line},
        {"PPP again", {"ppp"}, ppp, 0, "", ""},
        {"X.25 after PPP", {"x25"}, ppp, 2, "protocol ppp", "protocol x25"},
        {"a PVC device", {"fr"}, pvc, 2, "Frame-Relay PVC: DLCI 16, master device hdlc0", fr_line},
    };
    for (const SettingsCase& c : cases) {
        check_settings(c, true);
    }
}

// The whole object, compact and indented, as far as the members it speaks of go.
TEST(CheckJson, TheObjectOfAComparison) {
    auto expect_object = [](const RunResult& r, const std::string& expected, bool pretty) {
        const std::set<std::string> keys = keys_spoken_of({expected});
        EXPECT_EQ(members_of(r.out, keys), members_of(expected, keys)) << r.out;
        EXPECT_EQ(r.out, pretty ? pretty_form(r.out) : compact_form(r.out));
    };
    RunResult r = run_wanmode({"-c", "-j", "hdlc0", "fr", "lmi", "ccitt", "dce"},
                              {.replies = v35_int + ";" + cisco_default});
    EXPECT_EQ(r.status, 2);
    expect_object(r,
                  R"({"ifname":"hdlc0","changed":true,)"
                  R"("now":{"protocol":"cisco","interval":10,"timeout":25},)"
                  R"("then":{"protocol":"fr","lmi":"ccitt","dce":true,"t391":10,"t392":15,)"
                  R"("n391":6,"n392":3,"n393":4}})",
                  false);
    r = run_wanmode({"--check", "--json", "--pretty", "hdlc0", "clock", "int"},
                    {.replies = v35_int + ";" + einval});
    EXPECT_EQ(r.status, 0);
    expect_object(r,
                  R"({"ifname":"hdlc0","changed":false,)"
                  R"("now":{"interface":"v35","clock":"int","rate":64000,"loopback":false},)"
                  R"("then":{"interface":"v35","clock":"int","rate":64000,"loopback":false}})",
                  true);
    // The indented layout of an object within an object.
    EXPECT_EQ(r.out.substr(0, r.out.find("\"interface\"")),
              "{\n    \"ifname\": \"hdlc0\",\n    \"changed\": false,\n    \"now\": {\n        ");
}

// PVC commands: the card's queries, then, with a name, that name's protocol, and for a
// create whose name is free (or without a name) one walk of the links, with the protocol
// question of each link of the PVC's link type.
struct PvcCase {
    const char* what;
    Tokens command;
    std::vector<FakeLink> links;    // what the walk lists
    std::vector<std::string> asked; // the answers after the card's, in order
    int status;
    std::string out;
    std::string err;
    Calls calls; // between the card's queries and the close of the socket
};

TEST(CheckPvc, WhetherThePvcIsThere) {
    const std::string plain16 = reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0"));
    const std::string ether16 = reply(IF_PROTO_FR_ETH_PVC, pvc_record(16, "hdlc0"));
    const std::string on_hdlc1 = reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc1"));
    const std::string pvc16 = "Frame-Relay PVC: DLCI 16, master device hdlc0";
    const std::string eth16 = "Frame-Relay PVC (Ethernet emulation): DLCI 16, master device hdlc0";
    const std::string no16 = "no Frame-Relay PVC of DLCI 16";
    const std::string no_eth16 = "no Frame-Relay PVC (Ethernet emulation) of DLCI 16";
    const std::vector<FakeLink> card_only = {card_link("hdlc0")};
    const std::vector<FakeLink> with_pvc0 = {card_link("hdlc0"), pvc_link("pvc0", 16)};
    const std::string walk = "WALK";
    const PvcCase cases[] = {
        {"create: not there", {"create", "16"}, card_only, {}, 2, sides(no16, pvc16), "", {walk}},
        {"create: there",
         {"create", "16"},
         with_pvc0,
         {plain16},
         0,
         "",
         "",
         {walk, protocol_of("pvc0")}},
        {"create: the same DLCI on another card",
         {"create", "16"},
         {card_link("hdlc0"), card_link("hdlc1"), pvc_link("pvc0", 16, false, false, "hdlc1")},
         {on_hdlc1},
         2,
         sides(no16, pvc16),
         "",
         {walk, protocol_of("pvc0")}},
        {"create: a plain PVC is no Ethernet one",
         {"create", "ether", "16"},
         with_pvc0,
         {},
         2,
         sides(no_eth16, eth16),
         "",
         {walk}},
        {"create: an Ethernet PVC among Ethernet links",
         {"create", "ether", "16"},
         {card_link("hdlc0"), ethernet_link("eth0"), pvc_link("pvceth0", 16, true)},
         {"errno=95", ether16},
         0,
         "",
         "",
         {walk, protocol_of("eth0"), protocol_of("pvceth0")}},
        {"delete: there",
         {"delete", "16"},
         with_pvc0,
         {plain16},
         2,
         sides("pvc0: " + pvc16, no16),
         "",
         {walk, protocol_of("pvc0")}},
        {"delete: not there", {"delete", "16"}, card_only, {}, 0, "", "", {walk}},
        {"create by name: the name is the PVC",
         {"create", "16", "name", "fr16"},
         card_only,
         {plain16},
         0,
         "",
         "",
         {protocol_of("fr16")}},
        {"create by name: under the kernel's name",
         {"create", "16", "name", "fr16"},
         with_pvc0,
         {"errno=19", plain16},
         2,
         sides("pvc0: " + pvc16, "fr16: " + pvc16),
         "",
         {protocol_of("fr16"), walk, protocol_of("pvc0")}},
        {"create by name: not there",
         {"create", "16", "name", "fr16"},
         card_only,
         {"errno=19"},
         2,
         sides(no16, "fr16: " + pvc16),
         "",
         {protocol_of("fr16"), walk}},
        {"create by name: under another name is refused",
         {"create", "16", "name", "fr16"},
         {card_link("hdlc0"), pvc_link("wan16", 16)},
         {"errno=19", plain16},
         1,
         "",
         "hdlc0: DLCI 16 is wan16\n",
         {protocol_of("fr16"), walk, protocol_of("wan16")}},
        // Another run names the PVC between the two questions: NAME holds it, as a
        // check a moment later finds.
        {"create by name: the name came while the links were walked",
         {"create", "16", "name", "fr16"},
         {card_link("hdlc0"), pvc_link("fr16", 16)},
         {"errno=19", plain16},
         0,
         "",
         "",
         {protocol_of("fr16"), walk, protocol_of("fr16")}},
        {"create by name: the name is another link",
         {"create", "16", "name", "fr16"},
         card_only,
         {"errno=95"},
         1,
         "",
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         {protocol_of("fr16")}},
        // The kernel answers EINVAL for an HDLC device without a protocol: a link all the
        // same, whose name a create cannot take and a delete must not pass over.
        {"create by name: the name is a port without a protocol",
         {"create", "16", "name", "fr16"},
         card_only,
         {einval},
         1,
         "",
         "hdlc0: fr16 exists, and is not DLCI 16\n",
         {protocol_of("fr16")}},
        {"delete by name: the name is a port without a protocol",
         {"delete", "ether", "16", "name", "fr16"},
         with_pvc0,
         {einval},
         1,
         "",
         "hdlc0: fr16 exists, and is not ether DLCI 16\n",
         {protocol_of("fr16")}},
        {"create by name: the name's question fails",
         {"create", "16", "name", "fr16"},
         card_only,
         {"errno=1"},
         1,
         "",
         "hdlc0: Unable to get protocol information of fr16: Operation not permitted\n",
         {protocol_of("fr16")}},
        {"delete by name: there",
         {"delete", "16", "name", "fr16"},
         card_only,
         {plain16},
         2,
         sides("fr16: " + pvc16, no16),
         "",
         {protocol_of("fr16")}},
        {"delete by name: the name is free",
         {"delete", "16", "name", "fr16"},
         with_pvc0,
         {"errno=19"},
         0,
         "",
         "",
         {protocol_of("fr16")}},
        {"delete by name: an Ethernet PVC",
         {"delete", "ether", "16", "name", "br16"},
         card_only,
         {ether16},
         2,
         sides("br16: " + eth16, no_eth16),
         "",
         {protocol_of("br16")}},
    };
    for (const PvcCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + joined(c.command));
        std::string replies = v35_int + ";" + fr_ansi;
        for (const std::string& answer : c.asked) {
            replies += ";" + answer;
        }
        RunResult r = run_wanmode(with_check({"-c"}, c.command), {.replies = replies}, {c.links});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        Calls calls = {"socket 2 2 0", interface_query, protocol_query};
        calls.insert(calls.end(), c.calls.begin(), c.calls.end());
        calls.push_back("close socket");
        EXPECT_EQ(r.calls, calls);
    }
}

// In JSON a PVC that is not there is null, and one whose name the kernel has yet to choose is an
// object with a null "ifname". The text form has no name on that line instead.
TEST(CheckPvc, AsJson) {
    const std::string card = v35_int + ";" + fr_ansi;
    const std::string plain16 = reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0"));
    // A piece of an object without its braces and "ifname", so that it can follow either a null
    // name or a given one.
    const std::string pvc16 = R"("protocol":"pvc","ether":false,"dlci":16,"master":"hdlc0")";
    RunResult r = run_wanmode({"-c", "-j", "hdlc0", "create", "16"}, {.replies = card},
                              {{card_link("hdlc0")}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, R"({"ifname":"hdlc0","changed":true,"now":null,"then":{"ifname":null,)" +
                         pvc16 + "}}\n");
    // The one answer after the card's is for the question about fr16. It matches the DLCI and the
    // master, so no walk is needed and the deletion would change something.
    r = run_wanmode({"-c", "-j", "hdlc0", "delete", "16", "name", "fr16"},
                    {.replies = card + ";" + plain16}, {{card_link("hdlc0")}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, R"({"ifname":"hdlc0","changed":true,"now":{"ifname":"fr16",)" + pvc16 +
                         R"(},"then":null})"
                         "\n");
    // The named Ethernet PVC already exists, so both sides are the same full object and the status
    // is 0.
    r = run_wanmode({"-c", "-j", "-p", "hdlc0", "create", "ether", "17", "name", "br17"},
                    {.replies = card + ";" + reply(IF_PROTO_FR_ETH_PVC, pvc_record(17, "hdlc0"))},
                    {{card_link("hdlc0")}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_json(r.out),
              R"({"ifname": "hdlc0", "changed": false, "now": {"ifname": "br17", "protocol": )"
              R"("pvc", "ether": true, "dlci": 17, "master": "hdlc0"}, "then": {"ifname": )"
              R"("br17", "protocol": "pvc", "ether": true, "dlci": 17, "master": "hdlc0"}})");
    EXPECT_EQ(r.out, pretty_form(r.out));
}

// Whatever keeps the comparison from being made is status 1 with the usual message, and
// nothing on standard output; a command refused by wanmode's own checks reaches no query.
TEST(CheckFailures, StatusOneWithTheUsualMessage) {
    const std::string card = v35_int + ";" + fr_ansi;
    // The runs differ in how far they get, and `calls` shows it: a bad word ends the run with the
    // socket still open and no query made, the private request closes the socket without a query,
    // and later failures come after one query, both queries or the walk. The case of the failing
    // output needs a command that changes something (ccitt against ansi), because the text form
    // writes nothing when there is no change.
    const struct {
        const char* what;
        Tokens args;
        std::string replies;
        Surroundings surroundings;
        std::string err;
        Calls calls;
    } cases[] = {
        {"a word out of range",
         {"-c", "hdlc0", "cisco", "interval", "0"},
         "",
         {},
         "hdlc0: Parameter out of range [1 - 100]: 0\n",
         {"socket 2 2 0"}},
        {"a word that no command takes",
         {"-c", "hdlc0", "v35", "hdlc"},
         "",
         {},
         "hdlc0: Invalid parameter: hdlc\n",
         {"socket 2 2 0"}},
        {"the private request",
         {"-c", "hdlc0", "private"},
         "",
         {},
         "hdlc0: Unable to check the private request: only the driver knows what it does\n",
         {"socket 2 2 0", "close socket"}},
        {"the private request of a PVC command",
         {"-c", "-j", "hdlc0", "create", "16", "private"},
         "",
         {},
         "hdlc0: Unable to check the private request: only the driver knows what it does\n",
         {"socket 2 2 0", "close socket"}},
        {"no such interface",
         {"-c", "hdlc9", "v35", "clock", "ext"},
         "errno=19",
         {},
         "hdlc9: unable to get interface information: No such device\n",
         {"socket 2 2 0", "SIOCWANDEV name=hdlc9 type=0x1 size=128 data=out", "close socket"}},
        {"no generic HDLC interface, for a PVC command",
         {"-c", "-j", "hdlc0", "create", "16"},
         "errno=95",
         {{card_link("hdlc0")}},
         "hdlc0: unable to get interface information: Operation not supported\n"
         "hdlc0: hint: not a generic HDLC interface; wanmode works on synchronous serial ports "
         "and their PVCs\n",
         {"socket 2 2 0", interface_query, "close socket"}},
        {"the protocol query fails",
         {"-c", "hdlc0", "ppp"},
         v35_int + ";errno=1",
         {},
         "hdlc0: unable to get protocol information: Operation not permitted\n",
         {"socket 2 2 0", interface_query, protocol_query, "close socket"}},
        {"the links cannot be listed",
         {"-c", "hdlc0", "delete", "16"},
         card,
         {{card_link("hdlc0")}, ENOBUFS},
         "hdlc0: Unable to list interfaces: No buffer space available\n",
         {"socket 2 2 0", interface_query, protocol_query, "WALK", "close socket"}},
        {"the output cannot be written",
         {"-c", "hdlc0", "fr", "lmi", "ccitt"},
         card,
         {.output_error = ENOSPC},
         "hdlc0: Unable to write output: No space left on device\n",
         {"socket 2 2 0", interface_query, protocol_query, "close socket"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_wanmode(c.args, {.replies = c.replies}, c.surroundings);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.calls, c.calls);
    }
}

// --check takes a settings command: without one, or with --all, it is the usage text with
// status 1, and nothing is opened.
TEST(CheckFailures, NoCommandToCheck) {
    // Even a valid command does not help beside --all. "bogus" gets the usage text because no
    // command starts with it, unlike the stray "hdlc" after "v35" in the test above, which has a
    // message of its own.
    const std::vector<Tokens> lines = {
        {"-c"},
        {"--check"},
        {"-c", "hdlc0"},
        {"-c", "-j", "hdlc0"},
        {"-c", "--all"},
        {"-a", "--check"},
        {"-c", "-a", "hdlc0", "ppp"},
        {"-c", "hdlc0", "bogus"},
    };
    for (const Tokens& args : lines) {
        SCOPED_TRACE(joined(args));
        // The kernel is given good answers, so a run that went on by mistake would get as far as a
        // report or a comparison, and the checks below would show it.
        RunResult r = run_wanmode(args, {.replies = v35_int + ";" + cisco_default});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage_text);
        EXPECT_TRUE(kernel_requests(r).empty());
    }
}

} // namespace
