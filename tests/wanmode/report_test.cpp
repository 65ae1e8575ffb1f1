// The settings report: the kernel's answers to the two queries, as the lines they print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_calls.h"
#include "expected.h"
#include "in_process.h"
#include "run_program.h"
#include "undefined_codes.h"

namespace {

// The record of a PVC answer in hex: the DLCI, then the master name in a 16-byte field padded with
// zeros. "hdlc0" takes 5 bytes and 11 zero bytes follow. The name must not be longer than 16, or
// the padding count goes negative; at exactly 16 there is no padding and so no NUL.
std::string pvc_record(uint32_t dlci, const std::string& master) {
    std::string name;
    // Read as unsigned char so that a byte of 0x80 or more is not sign-extended on its way to hex.
    for (unsigned char c : master) {
        name += hex_of(c, 1);
    }
    return u32(dlci) + name + zeros(16 - static_cast<int>(master.size()));
}
// One scripted answer for the fake kernel. The kind is written in decimal, so reply(0x1005) is
// "reply=4101:". Without a record the answer sets the kind and brings no bytes.
std::string reply(uint32_t kind, const std::string& record = "") {
    return "reply=" + std::to_string(kind) + ":" + record;
}

// An answer to the interface query that prints "clock ext".
const std::string plain_line = reply(0x1005, sync_record(0, 1, 0));
// EINVAL. To the protocol query it means that no protocol is set, which the report prints as a
// normal line with status 0, unlike the other errors tried here.
const std::string no_protocol = "errno=22";

// The logged form of the first query. Its type 0x1 is also the kind left in place when the kernel
// answers EINVAL, which is why such a port is reported as "unknown interface 0x1".
const std::string interface_query = "SIOCWANDEV name=hdlc0 type=0x1 size=128 data=out";
const std::string protocol_query = "SIOCWANDEV name=hdlc0 type=0x2 size=128 data=out";

// One run of the report: the two scripted answers and what must come out.
struct ReportCase {
    const char* what;
    std::string interface_answer;
    // Left empty where the interface query ends the run, since no second query is sent to use it.
    std::string protocol_answer;
    std::string out;
    int status;
    std::string err = ""; // the hint after a refusal the system text leaves unclear
};

// Runs the report once in process. The answers are joined by ";" and used in turn, so the first
// goes to the interface query and the second to the protocol query. All three results are
// compared, which makes an unexpected hint on standard error fail as well.
void check(const ReportCase& c, const std::string& name = "hdlc0") {
    SCOPED_TRACE(c.what);
    RunResult r = run_wanmode({name}, {.replies = c.interface_answer + ";" + c.protocol_answer});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// The record is rate, clock, loopback. The rate is printed only for clocks 2 and 3, and then even
// when it is 0; for txfromrx a rate of 9600 stays hidden. Loopback is any nonzero value, such as
// 0x8000. Kind 0x1005 prints no interface word, and a kind without a name is shown in hex.
TEST(Report, InterfaceLine) {
    const ReportCase cases[] = {
        {"sync serial, no interface word", reply(0x1005, sync_record(0, 1, 0)), no_protocol,
         "hdlc0: clock ext\n\tno protocol set\n", 0},
        {"v35 internal clock", reply(0x1000, sync_record(64000, 2, 0)), no_protocol,
         "hdlc0: interface v35 clock int rate 64000\n\tno protocol set\n", 0},
        {"v24 txint rate 0", reply(0x1001, sync_record(0, 3, 0)), no_protocol,
         "hdlc0: interface v24 clock txint rate 0\n\tno protocol set\n", 0},
        {"x21 txfromrx shows no rate", reply(0x1002, sync_record(9600, 4, 0)), no_protocol,
         "hdlc0: interface x21 clock txfromrx\n\tno protocol set\n", 0},
        {"clock 0 is type unknown", reply(0x1000, sync_record(9600, 0, 0)), no_protocol,
         "hdlc0: interface v35 clock type unknown\n\tno protocol set\n", 0},
        {"a clock of no code", reply(0x1000, sync_record(9600, undefined_clock, 0)), no_protocol,
         "hdlc0: interface v35 clock type unknown\n\tno protocol set\n", 0},
        {"any loopback value", reply(0x1000, sync_record(1, 2, 0x8000)), no_protocol,
         "hdlc0: interface v35 clock int rate 1 loopback\n\tno protocol set\n", 0},
        {"largest rate", reply(0x1005, sync_record(4294967295u, 2, 1)), no_protocol,
         "hdlc0: clock int rate 4294967295 loopback\n\tno protocol set\n", 0},
        {"a kind of no code", reply(undefined_interface, sync_record(64000, 2, 1)), no_protocol,
         "hdlc0: unknown interface 0x1fff\n\tno protocol set\n", 0},
        {"kind far out", reply(0xdeadbeef), no_protocol,
         "hdlc0: unknown interface 0xdeadbeef\n\tno protocol set\n", 0},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// The map is printed from bit 0 upwards and stops after the highest bit set. So 6, binary 110,
// becomes "011", bit 31 alone becomes 31 zeros and a 1, and 0 prints no digits but keeps the blank
// after "slotmap". Only t1 and e1 have a map: v35 ignores the same bytes.
TEST(Report, SlotMapOfT1AndE1) {
    const ReportCase cases[] = {
        {"e1 empty map ends in a blank", reply(0x1004, te1_record(0, 1, 0, 0)), no_protocol,
         "hdlc0: interface e1 clock ext slotmap \n\tno protocol set\n", 0},
        {"t1 map 1", reply(0x1003, te1_record(0, 1, 0, 1)), no_protocol,
         "hdlc0: interface t1 clock ext slotmap 1\n\tno protocol set\n", 0},
        {"map 6, lowest bit first", reply(0x1004, te1_record(2048000, 2, 1, 6)), no_protocol,
         "hdlc0: interface e1 clock int rate 2048000 loopback slotmap 011\n\tno protocol set\n", 0},
        {"bit 31 alone", reply(0x1003, te1_record(0, 1, 0, 0x80000000u)), no_protocol,
         "hdlc0: interface t1 clock ext slotmap " + std::string(31, '0') + "1\n\tno protocol set\n",
         0},
        {"all but bit 0", reply(0x1003, te1_record(0, 1, 0, 0xfffffffeu)), no_protocol,
         "hdlc0: interface t1 clock ext slotmap 0" + std::string(31, '1') + "\n\tno protocol set\n",
         0},
        {"v35 never shows a map", reply(0x1000, te1_record(0, 1, 0, 6)), no_protocol,
         "hdlc0: interface v35 clock ext\n\tno protocol set\n", 0},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// For Frame Relay the LMI decides how much is shown: with ansi, ccitt or cisco the timers and
// counters follow, with none or an unknown code the line ends there, even when the record holds
// dce and values. The kinds that add or delete a PVC are requests and not states, so as answers
// they are unknown protocols. These are printed in decimal, unlike unknown interfaces: 0x2004
// appears as 8196.
TEST(Report, ProtocolLine) {
    // Each row gets plain_line as its interface answer, so the outputs differ only after this
    // text.
    const std::string prefix = "hdlc0: clock ext\n\t";
    const ReportCase cases[] = {
        {"hdlc", plain_line, reply(0x2000, u16(1) + u16(3)), prefix + "protocol hdlc nrz crc16\n",
         0},
        {"hdlc defaults", plain_line, reply(0x2000, u16(0) + u16(0)),
         prefix + "protocol hdlc unknown unknown\n", 0},
        {"hdlc parity of no code", plain_line, reply(0x2000, u16(5) + u16(undefined_parity)),
         prefix + "protocol hdlc manchester unknown\n", 0},
        {"hdlc-eth", plain_line, reply(0x2007, u16(2) + u16(7)),
         prefix + "protocol hdlc-eth nrzi crc32-itu\n", 0},
        {"ppp", plain_line, reply(0x2001), prefix + "protocol ppp\n", 0},
        {"x25", plain_line, reply(0x2006), prefix + "protocol x25\n", 0},
        {"cisco", plain_line, reply(0x2002, u32(10) + u32(25)),
         prefix + "protocol cisco interval 10 timeout 25\n", 0},
        {"fr ansi dce", plain_line, reply(0x2003, fr_record(2, 1, 10, 15, 6, 3, 4)),
         prefix + "protocol fr lmi ansi dce t391 10 t392 15 n391 6 n392 3 n393 4\n", 0},
        {"fr ccitt dte", plain_line, reply(0x2003, fr_record(3, 0, 1, 2, 3, 4, 1000)),
         prefix + "protocol fr lmi ccitt t391 1 t392 2 n391 3 n392 4 n393 1000\n", 0},
        {"fr none", plain_line, reply(0x2003, fr_record(1, 1, 10, 15, 6, 3, 4)),
         prefix + "protocol fr lmi none\n", 0},
        {"fr default lmi", plain_line, reply(0x2003, fr_record(0, 0, 10, 15, 6, 3, 4)),
         prefix + "protocol fr lmi unknown\n", 0},
        {"fr cisco lmi", plain_line, reply(0x2003, fr_record(4, 0, 10, 15, 6, 3, 4)),
         prefix + "protocol fr lmi cisco t391 10 t392 15 n391 6 n392 3 n393 4\n", 0},
        {"fr lmi of no code", plain_line,
         reply(0x2003, fr_record(undefined_lmi, 0, 10, 15, 6, 3, 4)),
         prefix + "protocol fr lmi unknown\n", 0},
        {"pvc", plain_line, reply(0x200a, pvc_record(16, "hdlc0")),
         prefix + "Frame-Relay PVC: DLCI 16, master device hdlc0\n", 0},
        {"ethernet pvc", plain_line, reply(0x200b, pvc_record(1023, "abcdefghijklmno")),
         prefix + "Frame-Relay PVC (Ethernet emulation): DLCI 1023, master device "
                  "abcdefghijklmno\n",
         0},
        {"add pvc kind", plain_line, reply(0x2004), prefix + "unknown protocol 8196\n", 0},
        {"del pvc kind", plain_line, reply(0x2005), prefix + "unknown protocol 8197\n", 0},
        {"add eth pvc kind", plain_line, reply(0x2008), prefix + "unknown protocol 8200\n", 0},
        {"del eth pvc kind", plain_line, reply(0x2009), prefix + "unknown protocol 8201\n", 0},
        {"below the protocols", plain_line, reply(0x1000), prefix + "unknown protocol 4096\n", 0},
        {"a protocol of no code", plain_line, reply(undefined_protocol),
         prefix + "unknown protocol 12287\n", 0},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// A master name that fills all 16 bytes without a NUL is shown cut at 16, not read past,
// also when the answer goes on with bytes that are not zero.
TEST(Report, MasterNameIsReadWithinItsField) {
    // Sixteen bytes leave no room for a NUL, so pvc_record adds no padding and the field's size is
    // the only thing that ends the name.
    std::string master(16, 'm');
    // Lands right behind the 20-byte record (4 for the DLCI, 16 for the name). If the name were
    // read up to a NUL, "ABCD" would show after the sixteen m's.
    const std::string more = "41424344"; // "ABCD", after the record
    const std::string prefix = "hdlc0: clock ext\n\t";
    const ReportCase cases[] = {
        {"unterminated master", plain_line, reply(0x200a, pvc_record(5, master)),
         prefix + "Frame-Relay PVC: DLCI 5, master device " + master + "\n", 0},
        {"unterminated master, more bytes", plain_line, reply(0x200a, pvc_record(5, master) + more),
         prefix + "Frame-Relay PVC: DLCI 5, master device " + master + "\n", 0},
        {"ethernet pvc, more bytes", plain_line, reply(0x200b, pvc_record(7, master) + more),
         prefix + "Frame-Relay PVC (Ethernet emulation): DLCI 7, master device " + master + "\n",
         0},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// The buffer is all zero before the first query and is not cleared between the two: the
// bytes that a short answer leaves out are zero, or what the interface answer put there.
TEST(Report, ShortAnswersFillOnlyTheirBytes) {
    // Rate 64000, clock 2, loopback 1, map 6. In the last case the protocol answer brings only its
    // kind, so cisco's two values are read from the bytes still there: the rate becomes interval
    // 64000 and the clock becomes timeout 2. After a refused interface query the same answer gives
    // 0 and 0. In the case with the rate alone the clock is still zero, so it is unknown and the
    // rate is not printed.
    const std::string e1_line = reply(0x1004, te1_record(64000, 2, 1, 6));
    const ReportCase cases[] = {
        {"no bytes at all", reply(0x1004), no_protocol,
         "hdlc0: interface e1 clock type unknown slotmap \n\tno protocol set\n", 0},
        {"the rate alone", reply(0x1004, u32(2048000)), no_protocol,
         "hdlc0: interface e1 clock type unknown slotmap \n\tno protocol set\n", 0},
        {"rate and clock: no loopback, an empty map", reply(0x1004, u32(2048000) + u32(2)),
         no_protocol, "hdlc0: interface e1 clock int rate 2048000 slotmap \n\tno protocol set\n",
         0},
        {"a protocol answer without bytes after a refused interface query", "errno=22",
         reply(0x2002), "hdlc0: unknown interface 0x1\n\tprotocol cisco interval 0 timeout 0\n", 0},
        {"a protocol answer without bytes keeps the interface answer's", e1_line, reply(0x2002),
         "hdlc0: interface e1 clock int rate 64000 loopback slotmap 011\n"
         "\tprotocol cisco interval 64000 timeout 2\n",
         0},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// A refusal is part of the report: its text goes to standard output and the status is 1. Standard
// error stays empty except for the hint that goes with errno 95. EINVAL to the interface query is
// no failure: the report goes on to the protocol query and can end with status 0.
TEST(Report, RefusedQueries) {
    const ReportCase cases[] = {
        {"interface query: no such device", "errno=19", "",
         "hdlc0: unable to get interface information: No such device\n", 1},
        {"interface query: not supported", "errno=95", "",
         "hdlc0: unable to get interface information: Operation not supported\n", 1,
         not_hdlc_hint("hdlc0")},
        {"interface query EINVAL: the kind stays IF_GET_IFACE", "errno=22", no_protocol,
         "hdlc0: unknown interface 0x1\n\tno protocol set\n", 0},
        {"EINVAL port with a PVC protocol", "errno=22", reply(0x200a, pvc_record(16, "hdlc0")),
         "hdlc0: unknown interface 0x1\n\tFrame-Relay PVC: DLCI 16, master device hdlc0\n", 0},
        // A failed protocol query must not pass for success.
        {"protocol query: permission", plain_line, "errno=1",
         "hdlc0: clock ext\n\tunable to get protocol information: Operation not permitted\n", 1},
        {"protocol query: no buffer space", plain_line, "errno=105",
         "hdlc0: clock ext\n\tunable to get protocol information: No buffer space available\n", 1},
    };
    for (const ReportCase& c : cases) {
        check(c);
    }
}

// The order matters because the answers are given by position, and because the protocol line is
// printed under the interface line.
TEST(Report, SendsTheTwoQueriesInOrder) {
    RunResult both = run_wanmode({"hdlc0"}, {.replies = plain_line + ";errno=22"});
    EXPECT_EQ(both.requests,
              (std::vector<std::string>{"socket 2 2 0", interface_query, protocol_query}));

    // With one answer scripted, the list must end after the interface query: once that is refused
    // for a reason other than EINVAL, the protocol is not asked for.
    RunResult first_only = run_wanmode({"hdlc0"}, {.replies = "errno=19"});
    EXPECT_EQ(first_only.requests, (std::vector<std::string>{"socket 2 2 0", interface_query}));
}

// The report closes its socket once both lines are made, also after a refused query, and
// the lines leave at exit in one write.
TEST(Report, CallsInOrder) {
    // The full sequence, the same whether the protocol query is answered or refused.
    const std::vector<std::string> both = {"socket 2 2 0", interface_query, protocol_query,
                                           "close socket"};
    // A refused interface query leaves out the second query but not the close.
    const std::vector<std::string> first = {"socket 2 2 0", interface_query, "close socket"};
    // Each entry gives the arguments, the scripted answers and then the expected status, standard
    // output, standard error and calls.
    expect_calls(
        "wanmode",
        {
            {"a protocol",
             {"hdlc0"},
             {.replies = plain_line + ";" + reply(0x2001)},
             {0, "hdlc0: clock ext\n\tprotocol ppp\n", "", both}},
            {"no protocol",
             {"hdlc0"},
             {.replies = plain_line + ";" + no_protocol},
             {0, "hdlc0: clock ext\n\tno protocol set\n", "", both}},
            {"the interface query refused",
             {"hdlc0"},
             {.replies = "errno=19"},
             {1, "hdlc0: unable to get interface information: No such device\n", "", first}},
            {"the protocol query refused",
             {"hdlc0"},
             {.replies = plain_line + ";errno=1"},
             {1,
              "hdlc0: clock ext\n\tunable to get protocol information: Operation not permitted\n",
              "", both}},
        });
}

// With standard output closed, the lines fail to leave in their one write, after the close:
// with standard input open the socket is descriptor 1 until then. The run says so and fails.
TEST(Report, CallsWithStandardOutputClosed) {
    // The same text a normal run prints; here it may appear only in the failed write and not as
    // output.
    const std::string lines = "hdlc0: clock ext\n\tno protocol set\n";
    // The close must come before the write. While the socket holds descriptor 1, the lines would
    // be sent to it; once it is closed, the write meets a closed descriptor and gets EBADF, which
    // the run can report. Both queries succeed here, so the status of 1 comes from the lost output
    // alone.
    expect_calls("wanmode", {"hdlc0"}, {.replies = plain_line + ";" + no_protocol},
                 {1,
                  "",
                  "hdlc0: Unable to write output: Bad file descriptor\n",
                  {"socket 2 2 0", interface_query, protocol_query, "close socket",
                   written(1, lines) + " = -1 EBADF"}},
                 {.stdout_closed = true});
}

} // namespace
