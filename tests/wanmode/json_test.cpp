// wanmode -j NAME: the report as JSON, read back with a real parser and compared with the
// text report of the same answers.
#include <gtest/gtest.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "expected.h"
#include "json_support.h"
#include "in_process.h"
#include "run_program.h"
#include "undefined_codes.h"

namespace {

// The record holds two 16-bit fields, the encoding before the parity. Both are passed as raw
// codes, so that a case can also give a code for which the report has no word, such as encoding 0.
std::string raw_hdlc_record(uint16_t encoding, uint16_t parity) {
    return u16(encoding) + u16(parity);
}

// This answer is no failure of the run. For the interface query it gives "interface": "none", for
// the protocol query "protocol": null, and the exit status stays 0.
const std::string einval = "errno=22";

// One pair of answers, and what both forms must make of them.
struct ReportCase {
    const char* what;
    std::string interface_answer;
    std::string protocol_answer;
    std::string text;    // the two lines after "hdlc0: "
    std::string members; // the object's members after ifname, as from_json() writes them
};

// The members that the cases of a table speak of.
// Runs the text report and the JSON report, plain and pretty, of the answers in `c`; the
// JSON as far as `keys` go.
void check(const ReportCase& c, const std::set<std::string>& keys) {
    SCOPED_TRACE(c.what);
    // The replies are separated by ";" and stand in the order of the queries, the interface's
    // before the protocol's.
    const FakeKernel kernel{.replies = c.interface_answer + ";" + c.protocol_answer};
    // The expected members pass through the same filter and canonical form as the output, so
    // blanks in a case's text do not matter. The object stands in an array because the report of a
    // single name is an array too.
    const std::string value = members_of("[{\"ifname\": \"hdlc0\", " + c.members + "}]", keys);

    RunResult text = run_wanmode({"hdlc0"}, kernel);
    EXPECT_EQ(text.out, "hdlc0: " + c.text);
    EXPECT_EQ(text.status, 0);

    RunResult json = run_wanmode({"-j", "hdlc0"}, kernel);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, "");
    // The first newline has to be the last character, which rules out both a second line and text
    // after the end of the line.
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "not one line: " << json.out;
    EXPECT_EQ(members_of(json.out, keys), value) << json.out;
    // This compares the output with its own value written again, so it checks the layout alone,
    // but over the whole output: members that the filter above leaves out are covered here as
    // well.
    EXPECT_EQ(json.out, compact_form(json.out));
    // The same queries as the text report, whatever the output form.
    EXPECT_EQ(json.requests, text.requests);

    // The long options are used here and the short -j above, so both spellings are exercised by
    // each case.
    RunResult pretty = run_wanmode({"--json", "--pretty", "hdlc0"}, kernel);
    EXPECT_EQ(pretty.status, 0);
    EXPECT_EQ(members_of(pretty.out, keys), value) << pretty.out;
    EXPECT_EQ(pretty.out, pretty_form(pretty.out));
}

std::set<std::string> keys_of(const std::vector<ReportCase>& cases) {
    std::vector<std::string> objects;
    for (const ReportCase& c : cases) {
        // "ifname" is added so that it is among the keys. Without it the filter would drop the
        // member from both sides of the comparison, and a wrong name in the output would go
        // unnoticed. keys_spoken_of() also fails the test when a case's members are not readable
        // JSON, so a slip in a table is reported as such.
        objects.push_back("{\"ifname\": \"hdlc0\", " + c.members + "}");
    }
    return keys_spoken_of(objects);
}

// Each case with the members and lines around its own.
std::vector<ReportCase> around(std::vector<ReportCase> cases, const std::string& text_before,
                               const std::string& text_after, const std::string& members_before,
                               const std::string& members_after) {
    // The vector was passed by value, so the caller's table keeps its short texts. The pieces are
    // joined as they are, and the separators belong to what surrounds a case: line_members ends
    // with a comma, no_protocol_member starts with one, and a case's own members have neither.
    for (ReportCase& c : cases) {
        c.text = text_before + c.text + text_after;
        c.members = members_before + c.members + members_after;
    }
    return cases;
}

// Each case checked as far as the members that the cases speak of go.
void check_all(const std::vector<ReportCase>& cases) {
    // The keys come from the whole table before any case is checked, so that a member too many is
    // found. "rate" is named by the cases with an internal clock, so it survives the filter in the
    // case of an external clock too, and an output that showed it there would differ from the
    // expected object.
    const std::set<std::string> keys = keys_of(cases);
    for (const ReportCase& c : cases) {
        check(c, keys);
    }
}

// The tab belongs to the text report, whose second line is indented under the interface's name.
const std::string no_protocol_text = "\tno protocol set\n";
const std::string no_protocol_member = ", \"protocol\": null";

// A rate is reported for the clocks int and txint, even when it is 0, and left out for the others:
// the record with 9600 and an external clock shows none. Loopback is true for any nonzero value,
// such as 0x8000. A code without a word keeps its number in a member of its own, which the JSON
// writes in decimal: 0x1fff becomes 8191. The largest rate, 4294967295, needs all 32 bits
// unsigned.
TEST(Json, InterfaceMembers) {
    // A slot map is written from bit 0 upwards and ends at the highest bit set. The value 6 is
    // binary 110, so its bits from the lowest are 0, 1, 1 and the map reads "011"; 0x80000000
    // gives 31 zeros and a 1, and 0 gives an empty string rather than no member. The v35 record
    // carries the same 6 and must show no map, because the kind decides whether there is one, not
    // the length of the answer.
    const ReportCase cases[] = {
        {"v35, internal clock: a rate", reply(IF_IFACE_V35, sync_record(64000, CLOCK_INT, 0)),
         einval, "interface v35 clock int rate 64000\n",
         R"("interface": "v35", "clock": "int", "rate": 64000, "loopback": false)"},
        {"v24, txint at rate 0, loopback", reply(IF_IFACE_V24, sync_record(0, CLOCK_TXINT, 1)),
         einval, "interface v24 clock txint rate 0 loopback\n",
         R"("interface": "v24", "clock": "txint", "rate": 0, "loopback": true)"},
        {"x21, external clock: no rate", reply(IF_IFACE_X21, sync_record(9600, CLOCK_EXT, 0)),
         einval, "interface x21 clock ext\n",
         R"("interface": "x21", "clock": "ext", "loopback": false)"},
        {"txfromrx, any loopback value",
         reply(IF_IFACE_X21, sync_record(9600, CLOCK_TXFROMRX, 0x8000)), einval,
         "interface x21 clock txfromrx loopback\n",
         R"("interface": "x21", "clock": "txfromrx", "loopback": true)"},
        {"clock 0", reply(IF_IFACE_V35, sync_record(9600, 0, 0)), einval,
         "interface v35 clock type unknown\n",
         R"("interface": "v35", "clock": "unknown", "clock_code": 0, "loopback": false)"},
        {"a clock of no code", reply(IF_IFACE_V35, sync_record(9600, undefined_clock, 1)), einval,
         "interface v35 clock type unknown loopback\n",
         R"("interface": "v35", "clock": "unknown", "clock_code": 255, "loopback": true)"},
        {"plain sync serial", reply(IF_IFACE_SYNC_SERIAL, sync_record(0, CLOCK_EXT, 0)), einval,
         "clock ext\n", R"("interface": null, "clock": "ext", "loopback": false)"},
        {"the largest rate", reply(IF_IFACE_SYNC_SERIAL, sync_record(4294967295u, CLOCK_INT, 1)),
         einval, "clock int rate 4294967295 loopback\n",
         R"("interface": null, "clock": "int", "rate": 4294967295, "loopback": true)"},
        {"e1: the slot map, lowest slot first",
         reply(IF_IFACE_E1, te1_record(2048000, CLOCK_INT, 1, 6)), einval,
         "interface e1 clock int rate 2048000 loopback slotmap 011\n",
         R"("interface": "e1", "clock": "int", "rate": 2048000, "loopback": true, )"
         R"("slotmap": "011")"},
        {"t1: an empty slot map", reply(IF_IFACE_T1, te1_record(0, CLOCK_EXT, 0, 0)), einval,
         "interface t1 clock ext slotmap \n",
         R"("interface": "t1", "clock": "ext", "loopback": false, "slotmap": "")"},
        {"t1: every slot", reply(IF_IFACE_T1, te1_record(0, CLOCK_EXT, 0, 0xffffffffu)), einval,
         "interface t1 clock ext slotmap " + std::string(32, '1') + "\n",
         R"("interface": "t1", "clock": "ext", "loopback": false, "slotmap": ")" +
             std::string(32, '1') + "\""},
        {"e1: slot 31 alone", reply(IF_IFACE_E1, te1_record(0, CLOCK_EXT, 0, 0x80000000u)), einval,
         "interface e1 clock ext slotmap " + std::string(31, '0') + "1\n",
         R"("interface": "e1", "clock": "ext", "loopback": false, "slotmap": ")" +
             std::string(31, '0') + "1\""},
        {"v35 has no slot map", reply(IF_IFACE_V35, te1_record(0, CLOCK_EXT, 0, 6)), einval,
         "interface v35 clock ext\n", R"("interface": "v35", "clock": "ext", "loopback": false)"},
        {"a kind of no code", reply(undefined_interface, sync_record(64000, CLOCK_INT, 1)), einval,
         "unknown interface 0x1fff\n", R"("interface": "unknown", "interface_code": 8191)"},
        {"a kind far out", reply(0xdeadbeef), einval, "unknown interface 0xdeadbeef\n",
         R"("interface": "unknown", "interface_code": 3735928559)"},
        // The same text, told apart: the query's own kind answered, or nothing answered.
        {"the kind of the query answered", "ok", einval, "unknown interface 0x1\n",
         R"("interface": "unknown", "interface_code": 1)"},
        {"no physical settings (EINVAL)", einval, einval, "unknown interface 0x1\n",
         R"("interface": "none")"},
    };
    // These cases have no protocol, so what surrounds them comes after: the second text line and
    // the null member.
    check_all(
        around({std::begin(cases), std::end(cases)}, "", no_protocol_text, "", no_protocol_member));
}

TEST(Json, ProtocolMembers) {
    // One fixed interface answer serves the whole table, so that the cases differ in their
    // protocol alone. Plain sync serial with an external clock gives the shortest first line,
    // without a kind or a rate.
    const std::string line = reply(IF_IFACE_SYNC_SERIAL, sync_record(0, CLOCK_EXT, 0));
    // The tab that indents the second line stands here, so the texts in the table begin with the
    // protocol itself.
    const std::string line_text = "clock ext\n\t";
    const std::string line_members = R"("interface": null, "clock": "ext", "loopback": false, )";
    // The five values differ from one another, so two fields swapped in reading the record or in
    // writing the report would show.
    const std::string fr_numbers = R"("t391": 10, "t392": 15, "n391": 6, "n392": 3, "n393": 4)";
    // With lmi none or an unknown lmi, the dce flag and the timers are left out although the
    // record holds them. A PVC's master name is a field of 16 bytes: 15 characters leave room for
    // the NUL, while 16 fill the field, and there the four bytes 41424344 that follow must not run
    // into the name. The add-PVC command has a code among those of the protocols, 0x2004 or 8196,
    // yet it is reported as unknown.
    const ReportCase cases[] = {
        {"hdlc", line, reply(IF_PROTO_HDLC, raw_hdlc_record(ENCODING_NRZ, PARITY_CRC16_PR1)),
         "protocol hdlc nrz crc16\n",
         R"("protocol": "hdlc", "encoding": "nrz", "parity": "crc16")"},
        {"hdlc, codes without a word", line,
         reply(IF_PROTO_HDLC, raw_hdlc_record(0, undefined_parity)),
         "protocol hdlc unknown unknown\n",
         R"("protocol": "hdlc", "encoding": "unknown", "encoding_code": 0, "parity": "unknown", )"
         R"("parity_code": 255)"},
        {"hdlc-eth", line,
         reply(IF_PROTO_HDLC_ETH, raw_hdlc_record(ENCODING_NRZI, PARITY_CRC32_PR1_CCITT)),
         "protocol hdlc-eth nrzi crc32-itu\n",
         R"("protocol": "hdlc-eth", "encoding": "nrzi", "parity": "crc32-itu")"},
        {"fm-mark, crc16-pr0", line,
         reply(IF_PROTO_HDLC, raw_hdlc_record(ENCODING_FM_MARK, PARITY_CRC16_PR0)),
         "protocol hdlc fm-mark crc16-pr0\n",
         R"("protocol": "hdlc", "encoding": "fm-mark", "parity": "crc16-pr0")"},
        {"fm-space, crc16-itu", line,
         reply(IF_PROTO_HDLC, raw_hdlc_record(ENCODING_FM_SPACE, PARITY_CRC16_PR1_CCITT)),
         "protocol hdlc fm-space crc16-itu\n",
         R"("protocol": "hdlc", "encoding": "fm-space", "parity": "crc16-itu")"},
        {"manchester, crc16-itu-pr0", line,
         reply(IF_PROTO_HDLC_ETH, raw_hdlc_record(ENCODING_MANCHESTER, PARITY_CRC16_PR0_CCITT)),
         "protocol hdlc-eth manchester crc16-itu-pr0\n",
         R"("protocol": "hdlc-eth", "encoding": "manchester", "parity": "crc16-itu-pr0")"},
        {"no-parity", line, reply(IF_PROTO_HDLC, raw_hdlc_record(ENCODING_NRZ, PARITY_NONE)),
         "protocol hdlc nrz no-parity\n",
         R"("protocol": "hdlc", "encoding": "nrz", "parity": "no-parity")"},
        {"ppp", line, reply(IF_PROTO_PPP), "protocol ppp\n", R"("protocol": "ppp")"},
        {"x25", line, reply(IF_PROTO_X25), "protocol x25\n", R"("protocol": "x25")"},
        {"cisco", line, reply(IF_PROTO_CISCO, u32(10) + u32(25)),
         "protocol cisco interval 10 timeout 25\n",
         R"("protocol": "cisco", "interval": 10, "timeout": 25)"},
        {"fr ansi, dce", line, reply(IF_PROTO_FR, fr_record(LMI_ANSI, 1, 10, 15, 6, 3, 4)),
         "protocol fr lmi ansi dce t391 10 t392 15 n391 6 n392 3 n393 4\n",
         R"("protocol": "fr", "lmi": "ansi", "dce": true, )" + fr_numbers},
        {"fr ccitt, dte", line, reply(IF_PROTO_FR, fr_record(LMI_CCITT, 0, 10, 15, 6, 3, 4)),
         "protocol fr lmi ccitt t391 10 t392 15 n391 6 n392 3 n393 4\n",
         R"("protocol": "fr", "lmi": "ccitt", "dce": false, )" + fr_numbers},
        {"fr without lmi: no dce, no timers", line,
         reply(IF_PROTO_FR, fr_record(LMI_NONE, 1, 10, 15, 6, 3, 4)), "protocol fr lmi none\n",
         R"("protocol": "fr", "lmi": "none")"},
        {"fr cisco, dce", line, reply(IF_PROTO_FR, fr_record(LMI_CISCO, 1, 10, 15, 6, 3, 4)),
         "protocol fr lmi cisco dce t391 10 t392 15 n391 6 n392 3 n393 4\n",
         R"("protocol": "fr", "lmi": "cisco", "dce": true, )" + fr_numbers},
        {"fr, an lmi without a word", line,
         reply(IF_PROTO_FR, fr_record(undefined_lmi, 1, 10, 15, 6, 3, 4)),
         "protocol fr lmi unknown\n", R"("protocol": "fr", "lmi": "unknown", "lmi_code": 255)"},
        {"pvc", line, reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0")),
         "Frame-Relay PVC: DLCI 16, master device hdlc0\n",
         R"("protocol": "pvc", "ether": false, "dlci": 16, "master": "hdlc0")"},
        {"pvc with Ethernet emulation", line,
         reply(IF_PROTO_FR_ETH_PVC, pvc_record(1023, "abcdefghijklmno")),
         "Frame-Relay PVC (Ethernet emulation): DLCI 1023, master device abcdefghijklmno\n",
         R"("protocol": "pvc", "ether": true, "dlci": 1023, "master": "abcdefghijklmno")"},
        {"pvc, a master name without its NUL", line,
         reply(IF_PROTO_FR_PVC, pvc_record(5, std::string(16, 'm')) + "41424344"),
         "Frame-Relay PVC: DLCI 5, master device " + std::string(16, 'm') + "\n",
         R"("protocol": "pvc", "ether": false, "dlci": 5, "master": ")" + std::string(16, 'm') +
             "\""},
        {"a kind of a command, not of a protocol", line, reply(IF_PROTO_FR_ADD_PVC),
         "unknown protocol 8196\n", R"("protocol": "unknown", "protocol_code": 8196)"},
        {"a protocol of no code", line, reply(undefined_protocol), "unknown protocol 12287\n",
         R"("protocol": "unknown", "protocol_code": 12287)"},
        {"no protocol", line, einval, "no protocol set\n", R"("protocol": null)"},
    };
    // line_text and line_members are put in front here, before the PVC device joins the list,
    // since that case has another first line and brings its text and members complete.
    std::vector<ReportCase> all =
        around({std::begin(cases), std::end(cases)}, line_text, "", line_members, "");
    // A PVC device has no physical settings, yet its protocol.
    all.push_back({"pvc device", einval, reply(IF_PROTO_FR_PVC, pvc_record(16, "hdlc0")),
                   "unknown interface 0x1\n\tFrame-Relay PVC: DLCI 16, master device hdlc0\n",
                   R"("interface": "none", "protocol": "pvc", "ether": false, "dlci": 16, )"
                   R"("master": "hdlc0")"});
    // The check comes after the last case is added, so that its members count among the keys of
    // all the others.
    check_all(all);
}

// A refused query leaves no object and no brackets: standard output stays empty, and the
// text report's message goes to standard error.
TEST(Json, ARefusedQueryGivesTheMessageAlone) {
    // An answered interface query, for the cases in which the protocol query is the one refused.
    const std::string line = reply(IF_IFACE_SYNC_SERIAL, sync_record(0, CLOCK_EXT, 0));
    // EINVAL to the interface query is not a refusal: the run goes on to the protocol query, and
    // in the last case it is errno 105 there that ends it. A case that gives no hint leaves the
    // string empty, which then stands for nothing more on standard error.
    const struct {
        const char* what;
        std::string replies;
        std::string message;
        std::string hint; // on standard error in text as well
    } cases[] = {
        {"interface query: no such device", "errno=19",
         "hdlc0: unable to get interface information: No such device\n"},
        {"interface query: not supported", "errno=95",
         "hdlc0: unable to get interface information: Operation not supported\n",
         not_hdlc_hint("hdlc0")},
        {"interface query: permission", "errno=1",
         "hdlc0: unable to get interface information: Operation not permitted\n"},
        {"protocol query: permission", line + ";errno=1",
         "hdlc0: unable to get protocol information: Operation not permitted\n"},
        {"protocol query after EINVAL", einval + ";errno=105",
         "hdlc0: unable to get protocol information: No buffer space available\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult text = run_wanmode({"hdlc0"}, {.replies = c.replies});
        ASSERT_EQ(text.status, 1);
        // The text report ends with the message; its name prefix starts the first line.
        const std::string message = c.message.substr(std::string("hdlc0: ").size());
        // Without this, a shorter output would make the subtraction below wrap around, and
        // substr() would throw instead of the test failing with a message.
        ASSERT_GE(text.out.size(), message.size());
        // Only the end is compared, because a refused protocol query comes after the interface's
        // line has been written. The prefix "hdlc0: " is cut from the expected message for the
        // same reason: in that report it stands at the start of the first line, not before the
        // message.
        EXPECT_EQ(text.out.substr(text.out.size() - message.size()), message);
        EXPECT_EQ(text.err, c.hint);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-j", "hdlc0"}, {"-j", "-p", "hdlc0"}}) {
            RunResult r = run_wanmode(args, {.replies = c.replies});
            EXPECT_EQ(r.out, "");
            // In JSON the message moves to standard error with its name prefix, and the hint
            // follows it there.
            EXPECT_EQ(r.err, c.message + c.hint);
            EXPECT_EQ(r.status, 1);
            // A refusal must not change what is asked: the JSON run stops after the same query as
            // the text run.
            EXPECT_EQ(r.requests, text.requests);
        }
    }
}

// The names of the system calls of one whole run under strace, in order.
std::vector<std::string> traced_calls(const std::vector<std::string>& args,
                                      const std::string& replies, bool real) {
    // The file is created empty to reserve a name for strace's output, and is removed on return,
    // once the names have been read from it.
    ScratchFile trace("");
    std::string environment;
    if (!real) {
        // With -E the variables are set for the traced program and not for strace, so the fake
        // kernel's library is loaded into wanmode alone. For a real run nothing is set and the
        // replies are not used.
        environment = "-E LD_PRELOAD=" FAKE_KERNEL_LIBRARY " -E FAKE_KERNEL_LOG=/dev/null "
                      "-E FAKE_KERNEL_REPLIES=" +
                      shell_word(replies) + " ";
    }
    // -f follows child processes, -qq leaves out strace's own notices, and "--" ends its options,
    // so that the words after it are the command to trace.
    const std::string line =
        "strace -f -qq -o " + trace.path() + " " + environment + "-- " + wanmode_words(args);
    // LeakSanitizer cannot run under a tracer.
    run_shell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec " + line +
              " >/dev/null 2>&1");
    std::vector<std::string> names;
    std::ifstream file(trace.path());
    for (std::string call; std::getline(file, call);) {
        // With -f a line can start with a process number, which is skipped along with the blanks:
        // "1234 write(1, ..." gives "write". Lines without a parenthesis are not calls and are
        // passed over. The arguments are dropped because they differ by nature between the two
        // forms, in the command line and in the bytes written.
        const size_t start = call.find_first_not_of("0123456789 ");
        const size_t open = call.find('(', start);
        if (start != std::string::npos && open != std::string::npos) {
            names.push_back(call.substr(start, open - start));
        }
    }
    return names;
}

// The JSON report is the text report written otherwise: the same system calls, one by one,
// but where a failed text report, whose last line is on standard output, writes its hint on
// standard error as well.
TEST(Json, MakesTheSystemCallsOfTheTextReport) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime makes calls of its own, around the writes as well";
#endif
    // The shell's "command -v" ends with a nonzero status when it finds no such program.
    if (run_shell("command -v strace").status != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (const std::string why = emulated_because("a trace of the system calls"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string line = reply(IF_IFACE_E1, te1_record(2048000, CLOCK_INT, 1, 6));
    // Where real is true the replies are ignored and the machine's own kernel answers, so those
    // names were chosen for what they do there: lo exists but is no HDLC device, and nosuch0 is
    // meant not to exist.
    const struct {
        const char* what;
        std::string name;
        std::string replies;
        bool real;
        bool hint = false; // a text report's hint: one more write
    } cases[] = {
        {"both answered", "hdlc0", line + ";" + reply(IF_PROTO_FR, fr_record(2, 1, 1, 2, 3, 4, 5)),
         false},
        {"no protocol", "hdlc0", line + ";" + einval, false},
        {"interface query refused", "hdlc0", "errno=19", false},
        {"protocol query refused", "hdlc0", line + ";errno=1", false},
        {"lo, this machine's kernel", "lo", "", true, true},
        {"no such interface, this machine's kernel", "nosuch0", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> text = traced_calls({c.name}, c.replies, c.real);
        // traced_calls() returns an empty list when strace could not run, and three empty lists
        // would compare as equal.
        ASSERT_GT(text.size(), 3u) << "strace gave no trace";
        if (c.hint) {
            // The hint's write is looked for from the end of the trace, and one write is taken out
            // so that the rest can be compared call by call.
            const auto hint_write = std::find(text.rbegin(), text.rend(), "write");
            ASSERT_NE(hint_write, text.rend());
            // The base() of a reverse iterator points one past its element, so the iterator is
            // moved on by one first. In {ioctl, write, exit_group} the write is found at index 1,
            // where base() would give index 2 and erase exit_group; after std::next() it gives
            // index 1.
            text.erase(std::next(hint_write).base());
        }
        // The lists are compared in order, so a call that moved fails the test just as an added or
        // missing one does.
        EXPECT_EQ(traced_calls({"-j", c.name}, c.replies, c.real), text);
        EXPECT_EQ(traced_calls({"-j", "-p", c.name}, c.replies, c.real), text);
    }
}

// Names hold any byte but NUL, and JSON's rules say how each is written: valid UTF-8 as it
// is, quotes, backslashes and control characters escaped, any other byte as \u00XX.
TEST(Json, NamesAreEscapedByJsonRules) {
    const struct {
        std::string name;
        std::string written; // as the string stands in the output
        std::string read;    // as from_json() gives it back
    } cases[] = {
        {"a\"b", R"("a\"b")", R"("a\"b")"},
        {"c\\d", R"("c\\d")", R"("c\\d")"},
        {"x\x01y", R"("x\u0001y")", R"("x\u0001y")"},
        {"\x1f", R"("\u001f")", R"("\u001f")"},
        {"a\nb", R"("a\nb")", R"("a\nb")"},
        {"a\tb", R"("a\tb")", R"("a\tb")"},
        {"\x7f", R"("\u007f")", R"("\u007f")"},
        {"a/b<>", R"("a/b<>")", R"("a/b<>")"},
        {"\xc3\xa9", "\"\xc3\xa9\"", R"("\u00e9")"},         // é
        {"\xc2\x80", "\"\xc2\x80\"", R"("\u0080")"},         // the smallest of two bytes
        {"\xe2\x82\xac", "\"\xe2\x82\xac\"", R"("\u20ac")"}, // €
        {"\xed\x9f\xbf", "\"\xed\x9f\xbf\"", R"("\ud7ff")"}, // below the surrogates
        {"\xee\x80\x80", "\"\xee\x80\x80\"", R"("\ue000")"}, // above them
        {"\xef\xbf\xbf", "\"\xef\xbf\xbf\"", R"("\uffff")"}, // the largest of three
        {"\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\"", R"("\ud800\udc00")"},
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\"", R"("\udbff\udfff")"}, // U+10FFFF
        {"\xff", R"("\u00ff")", R"("\u00ff")"},
        {"\x80", R"("\u0080")", R"("\u0080")"},    // a lone continuation
        {"\xc3", R"("\u00c3")", R"("\u00c3")"},    // cut off at the end
        {"\xc3(", R"("\u00c3(")", R"("\u00c3(")"}, // cut off by an ASCII byte
        {"\xe2\x82", R"("\u00e2\u0082")", R"("\u00e2\u0082")"},
        {"\xc0\xaf", R"("\u00c0\u00af")", R"("\u00c0\u00af")"}, // overlong
        {"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")", R"("\u00e0\u0080\u00af")"},
        {"\xf0\x8f\xbf\xbf", R"("\u00f0\u008f\u00bf\u00bf")", R"("\u00f0\u008f\u00bf\u00bf")"},
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")", R"("\u00ed\u00a0\u0080")"}, // a surrogate
        {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")", R"("\u00f4\u0090\u0080\u0080")"},
        {"\xf5\x80\x80\x80", R"("\u00f5\u0080\u0080\u0080")", R"("\u00f5\u0080\u0080\u0080")"},
        {"\xc3\xa9\xff\xc3\xa9", "\"\xc3\xa9\\u00ff\xc3\xa9\"", R"("\u00e9\u00ff\u00e9")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // EINVAL to both queries gives a short successful report with fixed members, so the name
        // is the one part that varies and the whole line can be compared byte for byte.
        RunResult r = run_wanmode({"-j", c.name}, {.replies = "errno=22;errno=22"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  "[{\"ifname\":" + c.written + ",\"interface\":\"none\",\"protocol\":null}]\n");
        // The comparison above pins the spelling; this one shows that a strict reader gets the
        // intended characters back from it.
        EXPECT_EQ(ifnames_of(r.out), "[" + c.read + "]");
    }
}

} // namespace
