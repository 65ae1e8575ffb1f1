// The settings commands on the scripted kernel, in process, and call by call as processes
// under the preloaded one: the record each command line sends, how a rejected line is reported, how
// the kernel's refusals read, and which parser ends up with a line (physical, then protocol, then
// PVC, then private request, then usage).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expect_calls.h"
#include "expected.h"
#include "in_process.h"
#include "run_program.h"

namespace {

using Tokens = std::vector<std::string>;
using Requests = std::vector<std::string>;

// The name that run puts first on the command line, and that logged and failure put into the
// expected texts. The hints and pvc_answer spell it out themselves, so a change here has to be
// made there too.
const std::string interface_name = "hdlc0";

// The kernel's codes, written out here so that a wrong constant in the program shows.
namespace kind {
constexpr uint32_t v35 = 0x1000;
constexpr uint32_t v24 = 0x1001;
constexpr uint32_t x21 = 0x1002;
constexpr uint32_t t1 = 0x1003;
constexpr uint32_t e1 = 0x1004;
// The kind of a physical line that names no interface: "clock ext" or "loopback" alone sends this
// one. It is also what a bare "private" carries.
constexpr uint32_t sync_serial = 0x1005;
constexpr uint32_t hdlc = 0x2000;
constexpr uint32_t ppp = 0x2001;
constexpr uint32_t cisco = 0x2002;
constexpr uint32_t fr = 0x2003;
// The four PVC kinds are requests to add or delete. A PVC that exists answers the protocol query
// with other kinds, plain_pvc and ether_pvc below.
constexpr uint32_t add_pvc = 0x2004;
constexpr uint32_t del_pvc = 0x2005;
constexpr uint32_t x25 = 0x2006;
constexpr uint32_t hdlc_eth = 0x2007;
constexpr uint32_t add_eth_pvc = 0x2008;
constexpr uint32_t del_eth_pvc = 0x2009;
} // namespace kind

// A line without the word "clock" sends 0 instead of one of these. The two that take a rate are
// clock_int and clock_txint, and they get 64000 when the line gives none.
constexpr uint32_t clock_ext = 1;
constexpr uint32_t clock_int = 2;
constexpr uint32_t clock_txint = 3;
constexpr uint32_t clock_txfromrx = 4;

// An encoding that the line does not name is sent as 0, so "hdlc" alone sends two zeros and leaves
// the choice to the kernel.
constexpr uint16_t nrz = 1;
constexpr uint16_t nrzi = 2;
constexpr uint16_t fm_mark = 3;
constexpr uint16_t fm_space = 4;
constexpr uint16_t manchester = 5;

// As with the encodings, 0 stands for a parity not given. There is no constant for 6, and the
// report prints that value as "unknown".
constexpr uint16_t no_parity = 1;
constexpr uint16_t crc16_pr0 = 2;
constexpr uint16_t crc16 = 3;
constexpr uint16_t crc16_itu_pr0 = 4;
constexpr uint16_t crc16_itu = 5;
constexpr uint16_t crc32_itu = 7;

// A bare "fr" sends 0 here, which differs from "fr lmi none" with its 1.
constexpr uint16_t lmi_none = 1;
constexpr uint16_t lmi_ansi = 2;
constexpr uint16_t lmi_ccitt = 3;
constexpr uint16_t lmi_cisco = 4;

// Builds the number from its lowest hex digit, putting each new digit in front, so there are no
// leading zeros: 0x1005 yields 5, 0, 0, 1 and reads "0x1005".
std::string hex_kind(uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The test comes after the body so that a value of 0 still gets its one digit.
    do {
        text.insert(text.begin(), digits[value & 0xf]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// One request line as the fake kernel logs it; an empty record stands for a null pointer.
std::string logged(const char* request, uint32_t type, const std::string& record) {
    // The record is hex text with two characters to a byte, so its size is half the length: a DLCI
    // of 8 characters logs "size=4". An empty record logs "size=0 data=null".
    return std::string(request) + " name=" + interface_name + " type=" + hex_kind(type) +
           " size=" + std::to_string(record.size() / 2) +
           " data=" + (record.empty() ? "null" : record);
}
// Settings use the same ioctl as the queries, so it is the type that tells the kernel what is
// being set.
std::string sent(uint32_t type, const std::string& record) {
    return logged("SIOCWANDEV", type, record);
}

// The physical settings record: sync_serial_settings, or te1_settings for t1 and e1.
struct Line {
    // The defaults are what a line with none of these words sends. The 64000 of a clock without a
    // rate is not among them, and the tests write it out. Designated initializers have to follow
    // this order, clock type before rate, although the record holds the rate first.
    uint32_t clock_type = 0;
    uint32_t clock_rate = 0;
    uint16_t loopback = 0;
};
// T1 and E1 take the longer record, which ends in a slot map. That is 0 here, since the command
// line has no word for it: "v35 slotmap 1" is rejected at "slotmap".
std::string physical(uint32_t type, Line line) {
    const bool te1 = type == kind::t1 || type == kind::e1;
    return sent(type, te1 ? te1_record(line.clock_rate, line.clock_type, line.loopback, 0)
                          : sync_record(line.clock_rate, line.clock_type, line.loopback));
}

// The encoding comes first in the record whatever the order on the command line, so "nrz crc16"
// and "crc16 nrz" have the same expected request.
std::string raw_hdlc(uint32_t type, uint16_t encoding, uint16_t parity) {
    return sent(type, u16(encoding) + u16(parity));
}

// The interval goes first. The callers write out the defaults, 10 and 25, so a row that sets one
// value also shows that the other was left alone.
std::string cisco(uint32_t interval, uint32_t timeout) {
    return sent(kind::cisco, u32(interval) + u32(timeout));
}

// fr_proto, with the defaults that a command line leaves in place.
struct Lmi {
    // The five numbers are sent even when the LMI type makes no use of them: a bare "fr" and "fr
    // lmi none" both carry 10, 15, 6, 3 and 4.
    uint16_t lmi = 0;
    uint16_t dce = 0;
    uint32_t t391 = 10;
    uint32_t t392 = 15;
    uint32_t n391 = 6;
    uint32_t n392 = 3;
    uint32_t n393 = 4;
};
// Passes the fields on in the order of the record. The tables name the fields they change, so a
// row does not depend on that order beyond the initializer's own rule.
std::string frame_relay(Lmi fr) {
    return sent(kind::fr, fr_record(fr.lmi, fr.dce, fr.t391, fr.t392, fr.n391, fr.n392, fr.n393));
}

std::string pvc(uint32_t type, uint32_t dlci) {
    return sent(type, u32(dlci));
}

// The protocol query of a named PVC's name, and its answer as a PVC of hdlc0:
// fr_proto_pvc_info, the DLCI and the master's name.
std::string ask_protocol(const std::string& name) {
    // Not built with logged, because that fixes the name to hdlc0, while this query goes to the
    // PVC's own interface.
    return "SIOCWANDEV name=" + name + " type=0x2 size=128 data=out";
}
// The name field is 16 bytes, as in the kernel's record: 5 for "hdlc0" and 11 zeros. The kind goes
// out in decimal, so a plain PVC answers with "reply=8202:".
std::string pvc_answer(uint32_t type, uint32_t dlci) {
    return "reply=" + std::to_string(type) + ":" + u32(dlci) + "68646c6330" + zeros(11);
}
// The kinds that an existing PVC reports about itself. The program reads them and sends the add
// and delete kinds instead.
constexpr uint32_t plain_pvc = 0x200a;
constexpr uint32_t ether_pvc = 0x200b;

// For the protocols without settings, PPP and X.25: the type says it all, and the log shows size 0
// and a null pointer.
std::string bare(uint32_t type) {
    return sent(type, "");
}

// The private request passes the block as the parse left it: a kind, no record.
std::string private_request(uint32_t type) {
    // The ioctl differs from the one the settings use. A DLCI on the line is checked but not
    // passed on: "create 16 private" sends the add kind with size 0 and no data.
    return logged("SIOCDEVPRIVATE", type, "");
}

// Puts the name before the first line alone. A hint that follows in the same message brings its
// own "hdlc0: ", and the usage text is compared without any prefix.
std::string failure(const std::string& message) {
    return interface_name + ": " + message;
}

// The hints that follow some refusals, on the same stream.
const std::string busy_hint = "hdlc0: hint: the interface is up; its protocol can be set only "
                              "while it is down (ip link set hdlc0 down)\n";
const std::string private_hint = "hdlc0: hint: the interface's driver takes no private request\n";

// The quotes make tokens such as "" and "private " readable in a failure message.
std::string describe(const Tokens& tokens) {
    std::string text = "wanmode " + interface_name;
    for (const std::string& token : tokens) {
        text += " '" + token + "'";
    }
    return text;
}

// Runs the program in process with the interface name first. The default kernel has no scripted
// answers, and requests then succeed, which expect_accepted relies on.
RunResult run(const Tokens& tokens, const FakeKernel& kernel = {}) {
    Tokens args{interface_name};
    args.insert(args.end(), tokens.begin(), tokens.end());
    return run_wanmode(args, kernel);
}

// Every command line with an interface name opens the one socket, once.
void expect_one_socket(const RunResult& r) {
    // Looks at the full log, because kernel_requests leaves the socket lines out. It holds for
    // rejected lines too: the socket is opened before the words are parsed.
    int sockets = 0;
    for (const std::string& line : r.requests) {
        // Searching backwards from position 0 can match at the start of the line alone, so this is
        // a test for the prefix.
        if (line.rfind("socket ", 0) == 0) {
            ++sockets;
            EXPECT_EQ(line, "socket 2 2 0");
        }
    }
    EXPECT_EQ(sockets, 1);
}

// A whole run: nothing on standard output, then the given stderr, status and requests.
void expect_run(const Tokens& tokens, const FakeKernel& kernel, int status, const std::string& err,
                const Requests& requests) {
    // The requests are compared as a whole list, so a request that is missing, repeated or out of
    // order fails the run, as does an extra one.
    RunResult r = run(tokens, kernel);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(kernel_requests(r), requests);
    expect_one_socket(r);
}

struct Accepted {
    Tokens tokens;
    std::string request;
};

// Each row must succeed in silence with exactly one request.
void expect_accepted(const std::vector<Accepted>& table) {
    for (const Accepted& c : table) {
        SCOPED_TRACE(describe(c.tokens));
        expect_run(c.tokens, {}, 0, "", {c.request});
    }
}

// The words may come in any order as long as a rate belongs to a clock that takes one: "lb e1
// clock ext" sends the same kind of record as the usual order. "clock int lb rate 1" shows that
// another word may stand between the clock and its rate.
TEST(Settings, PhysicalCommandsSendTheLineRecord) {
    // With no rate given, int and txint send 64000, while ext and txfromrx send 0. The rows with 1
    // and 4294967295 are the two ends of the range.
    expect_accepted({
        {{"v35"}, physical(kind::v35, {})},
        {{"v24"}, physical(kind::v24, {})},
        {{"x21"}, physical(kind::x21, {})},
        {{"t1"}, physical(kind::t1, {})},
        {{"e1"}, physical(kind::e1, {})},
        {{"clock", "int"},
         physical(kind::sync_serial, {.clock_type = clock_int, .clock_rate = 64000})},
        {{"clock", "txint"},
         physical(kind::sync_serial, {.clock_type = clock_txint, .clock_rate = 64000})},
        {{"clock", "ext"}, physical(kind::sync_serial, {.clock_type = clock_ext})},
        {{"clock", "txfromrx"}, physical(kind::sync_serial, {.clock_type = clock_txfromrx})},
        {{"x21", "clock", "txint", "rate", "1"},
         physical(kind::x21, {.clock_type = clock_txint, .clock_rate = 1})},
        {{"clock", "int", "rate", "4294967295"},
         physical(kind::sync_serial, {.clock_type = clock_int, .clock_rate = 4294967295})},
        {{"clock", "int", "lb", "rate", "1"},
         physical(kind::sync_serial, {.clock_type = clock_int, .clock_rate = 1, .loopback = 1})},
        {{"lb", "e1", "clock", "ext"},
         physical(kind::e1, {.clock_type = clock_ext, .loopback = 1})},
        {{"clock", "txfromrx", "t1", "loopback"},
         physical(kind::t1, {.clock_type = clock_txfromrx, .loopback = 1})},
        {{"loopback"}, physical(kind::sync_serial, {.loopback = 1})},
        {{"lb", "v24"}, physical(kind::v24, {.loopback = 1})},
    });
}

TEST(Settings, ProtocolCommandsSendTheirRecord) {
    // The pairs of rows with their words swapped must give one and the same record, which shows
    // that a word is placed by its meaning and not by its position. "cisco interval 7" keeps the
    // default timeout of 25.
    expect_accepted({
        {{"hdlc"}, raw_hdlc(kind::hdlc, 0, 0)},
        {{"hdlc-eth"}, raw_hdlc(kind::hdlc_eth, 0, 0)},
        {{"hdlc", "nrz", "crc16"}, raw_hdlc(kind::hdlc, nrz, crc16)},
        {{"hdlc", "crc16", "nrz"}, raw_hdlc(kind::hdlc, nrz, crc16)},
        {{"hdlc-eth", "crc32-itu", "nrzi"}, raw_hdlc(kind::hdlc_eth, nrzi, crc32_itu)},
        {{"hdlc", "fm-mark", "no-parity"}, raw_hdlc(kind::hdlc, fm_mark, no_parity)},
        {{"hdlc", "fm-space", "crc16-pr0"}, raw_hdlc(kind::hdlc, fm_space, crc16_pr0)},
        {{"hdlc", "manchester", "crc16-itu-pr0"}, raw_hdlc(kind::hdlc, manchester, crc16_itu_pr0)},
        {{"hdlc-eth", "crc16-itu"}, raw_hdlc(kind::hdlc_eth, 0, crc16_itu)},
        {{"cisco"}, cisco(10, 25)},
        {{"cisco", "timeout", "30", "interval", "5"}, cisco(5, 30)},
        {{"cisco", "interval", "1", "timeout", "100"}, cisco(1, 100)},
        {{"cisco", "timeout", "100", "interval", "1"}, cisco(1, 100)},
        {{"cisco", "interval", "7"}, cisco(7, 25)},
        {{"ppp"}, bare(kind::ppp)},
        {{"x25"}, bare(kind::x25)},
    });
}

TEST(Settings, FrameRelayCommandsSendTheLmiRecordWithDefaults) {
    // The last row gives all five numbers, out of record order, with values that differ from each
    // other and from the defaults. A number stored in the wrong field, or a default left standing,
    // would therefore change the record.
    expect_accepted({
        {{"fr"}, frame_relay({})},
        {{"fr", "lmi", "none"}, frame_relay({.lmi = lmi_none})},
        {{"fr", "lmi", "ansi"}, frame_relay({.lmi = lmi_ansi})},
        {{"fr", "lmi", "ansi", "dce", "t391", "20"},
         frame_relay({.lmi = lmi_ansi, .dce = 1, .t391 = 20})},
        {{"fr", "lmi", "ccitt", "n393", "7", "t392", "30"},
         frame_relay({.lmi = lmi_ccitt, .t392 = 30, .n393 = 7})},
        {{"fr", "lmi", "ccitt", "n393", "7", "dce", "t392", "30"},
         frame_relay({.lmi = lmi_ccitt, .dce = 1, .t392 = 30, .n393 = 7})},
        {{"fr", "lmi", "cisco"}, frame_relay({.lmi = lmi_cisco})},
        {{"fr", "lmi", "cisco", "t391", "5", "dce"},
         frame_relay({.lmi = lmi_cisco, .dce = 1, .t391 = 5})},
        {{"fr", "lmi", "ansi", "t391", "1"}, frame_relay({.lmi = lmi_ansi, .t391 = 1})},
        {{"fr", "lmi", "ansi", "t391", "1000"}, frame_relay({.lmi = lmi_ansi, .t391 = 1000})},
        {{"fr", "lmi", "ccitt", "n392", "9", "n391", "8", "n393", "11", "t392", "12", "t391", "13",
          "dce"},
         frame_relay({.lmi = lmi_ccitt,
                      .dce = 1,
                      .t391 = 13,
                      .t392 = 12,
                      .n391 = 8,
                      .n392 = 9,
                      .n393 = 11})},
    });
}

TEST(Settings, PvcCommandsSendTheDlci) {
    // 0 and 1023 are both accepted, the ends of the DLCI range. The word "ether" changes the kind
    // that is sent and leaves the record as it is.
    expect_accepted({
        {{"create", "16"}, pvc(kind::add_pvc, 16)},
        {{"delete", "16"}, pvc(kind::del_pvc, 16)},
        {{"create", "ether", "16"}, pvc(kind::add_eth_pvc, 16)},
        {{"delete", "ether", "16"}, pvc(kind::del_eth_pvc, 16)},
        {{"create", "0"}, pvc(kind::add_pvc, 0)},
        {{"create", "1023"}, pvc(kind::add_pvc, 1023)},
        {{"delete", "ether", "0"}, pvc(kind::del_eth_pvc, 0)},
        {{"create", "ether", "1023"}, pvc(kind::add_eth_pvc, 1023)},
    });
}

TEST(Settings, PrivateRequestCarriesTheKindTheParseLeft) {
    expect_accepted({
        {{"private"}, private_request(kind::sync_serial)},
        {{"create", "16", "private"}, private_request(kind::add_pvc)},
        {{"delete", "16", "private"}, private_request(kind::del_pvc)},
        {{"create", "ether", "16", "private"}, private_request(kind::add_eth_pvc)},
        {{"delete", "ether", "16", "private"}, private_request(kind::del_eth_pvc)},
    });
}

// Parse errors: the message after the name prefix, exit status 1.
struct Rejected {
    // The message is stored without the name prefix, which failure adds, but with its newline.
    Tokens tokens;
    std::string message;
};

// The message names the first word that cannot be used where it stands. In "clock int rate 1 rate
// 2" that is the second "rate", in "fr dce" it is "dce", because the LMI type has to come first.
// After "create" the next word is read as the DLCI, so "create private" fails as a number. A
// number is shown as it was converted: "-1" reads 4294967295. RejectedLinesSendNoRequest goes
// through this table as well.
const std::vector<Rejected> parse_errors = {
    // Physical layer.
    {{"clock"}, "Invalid clock type\n"},
    {{"v35", "clock"}, "Invalid clock type\n"},
    {{"clock", "INT"}, "Invalid clock type\n"},
    {{"clock", "lb"}, "Invalid clock type\n"},
    {{"clock", "int", "rate"}, "Missing parameter\n"},
    {{"clock", "int", "rate", "fast"}, "Invalid parameter: fast\n"},
    {{"clock", "int", "rate", "0"}, "Parameter out of range [1 - 4294967295]: 0\n"},
    {{"clock", "ext", "rate", "1"}, "Invalid parameter: rate\n"},
    {{"clock", "txfromrx", "rate", "1"}, "Invalid parameter: rate\n"},
    {{"v35", "rate", "1", "clock", "int"}, "Invalid parameter: rate\n"},
    {{"clock", "int", "clock", "ext"}, "Invalid parameter: clock\n"},
    {{"clock", "int", "rate", "1", "rate", "2"}, "Invalid parameter: rate\n"},
    {{"loopback", "lb"}, "Invalid parameter: lb\n"},
    {{"lb", "lb"}, "Invalid parameter: lb\n"},
    {{"lb", "loopback"}, "Invalid parameter: loopback\n"},
    {{"v35", "x21"}, "Invalid parameter: x21\n"},
    {{"v35", "V35"}, "Invalid parameter: V35\n"},
    {{"v35", "hdlc"}, "Invalid parameter: hdlc\n"},
    {{"v35", "slotmap", "1"}, "Invalid parameter: slotmap\n"},
    // Raw HDLC and Cisco HDLC.
    {{"hdlc", "nrz", "nrzi"}, "Invalid parameter: nrzi\n"},
    {{"hdlc", "crc16", "crc32-itu"}, "Invalid parameter: crc32-itu\n"},
    {{"hdlc", "fast"}, "Invalid parameter: fast\n"},
    {{"hdlc", "NRZ"}, "Invalid parameter: NRZ\n"},
    {{"hdlc-eth", "nrz", "crc16", "v35"}, "Invalid parameter: v35\n"},
    {{"cisco", "interval", "0"}, "Parameter out of range [1 - 100]: 0\n"},
    {{"cisco", "timeout", "101"}, "Parameter out of range [1 - 100]: 101\n"},
    {{"cisco", "interval"}, "Missing parameter\n"},
    {{"cisco", "timeout", "5", "interval"}, "Missing parameter\n"},
    {{"cisco", "interval", "5x"}, "Invalid parameter: 5x\n"},
    {{"cisco", "interval", "5", "interval", "6"}, "Invalid parameter: interval\n"},
    {{"cisco", "timeout", "5", "timeout", "6"}, "Invalid parameter: timeout\n"},
    {{"cisco", "lmi"}, "Invalid parameter: lmi\n"},
    // PPP and X.25 take nothing after the word.
    {{"ppp", "extra"}, "Unexpected parameter: extra\n"},
    {{"ppp", "ppp"}, "Unexpected parameter: ppp\n"},
    {{"x25", "extra", "more"}, "Unexpected parameter: extra\n"},
    // Frame Relay.
    {{"fr", "lmi", "none", "dce"}, "Invalid parameter: dce\n"},
    {{"fr", "lmi", "none", "t391", "5"}, "Invalid parameter: t391\n"},
    {{"fr", "dce"}, "Invalid parameter: dce\n"},
    {{"fr", "t391", "5"}, "Invalid parameter: t391\n"},
    {{"fr", "lmi", "ansi", "lmi", "ccitt"}, "Invalid parameter: lmi\n"},
    {{"fr", "lmi", "ansi", "dce", "dce"}, "Invalid parameter: dce\n"},
    {{"fr", "lmi", "ansi", "t391", "5", "t391", "6"}, "Invalid parameter: t391\n"},
    {{"fr", "lmi", "ccitt", "n393", "5", "n393", "6"}, "Invalid parameter: n393\n"},
    {{"fr", "lmi", "ccitt", "bogus"}, "Invalid parameter: bogus\n"},
    {{"fr", "lmi", "ANSI"}, "Invalid LMI type: ANSI\n"},
    {{"fr", "lmi", "dce"}, "Invalid LMI type: dce\n"},
    {{"fr", "lmi"}, "Invalid LMI type: (missing)\n"},
    {{"fr", "lmi", "ansi", "t391"}, "Missing parameter\n"},
    {{"fr", "lmi", "ansi", "dce", "n392"}, "Missing parameter\n"},
    {{"fr", "lmi", "ansi", "t391", "0"}, "Parameter out of range [1 - 1000]: 0\n"},
    {{"fr", "lmi", "ansi", "t392", "1001"}, "Parameter out of range [1 - 1000]: 1001\n"},
    {{"fr", "lmi", "ccitt", "n391", "-1"}, "Parameter out of range [1 - 1000]: 4294967295\n"},
    {{"fr", "lmi", "ansi", "t391", "12x"}, "Invalid parameter: 12x\n"},
    // PVC requests.
    {{"create", "ether"}, "Missing parameter\n"},
    {{"delete", "ether"}, "Missing parameter\n"},
    {{"create", "ether", "ether", "16"}, "Invalid parameter: ether\n"},
    {{"create", "private"}, "Invalid parameter: private\n"},
    {{"delete", "ether", "private"}, "Invalid parameter: private\n"},
    {{"create", "1024"}, "Parameter out of range [0 - 1023]: 1024\n"},
    {{"delete", "ether", "1024"}, "Parameter out of range [0 - 1023]: 1024\n"},
    {{"delete", "x"}, "Invalid parameter: x\n"},
};

// The empty request list matters as much as the message: a line with an error at its end must not
// have sent the part before it.
TEST(Settings, ParseErrorsNameTheWordThatFailed) {
    for (const Rejected& c : parse_errors) {
        SCOPED_TRACE(describe(c.tokens));
        expect_run(c.tokens, {}, 1, failure(c.message), {});
    }
}

// Lines that no command takes: usage text, status 1, nothing sent.
const std::vector<Tokens> no_command = {
    {"create"},
    {"delete"},
    {"create", "16", "ether"},
    {"create", "16", "17"},
    {"create", "16", "private", "extra"},
    {"delete", "ether", "16", "private", "private"},
    {"create", "0", "delete", "0"},
    {"private", "extra"},
    {"private", "private"},
    {"private", "create", "16"},
    {"Private"},
    {"privately"},
    {"priv"},
    {"private "},
    {"Create"},
    {"CREATE"},
    {"ether"},
    {"ether", "16"},
    {"16"},
    {"V35"},
    {"PPP"},
    {"HDLC"},
    {"rate", "1", "clock", "int"},
    {"dce"},
    {""},
};

// A PVC command that is complete but has words left over lands here and not in a parse error, so
// "create 16 17" gets the usage text without naming the 17. The words are matched with their case.
// An empty token still counts as a word: the line with "" alone gets the usage text and not the
// report.
TEST(Settings, LinesThatFormNoCommandGetTheUsageText) {
    for (const Tokens& tokens : no_command) {
        SCOPED_TRACE(describe(tokens));
        expect_run(tokens, {}, 1, usage_text, {});
    }
}

// Each refused request: sent once, then its own message with the system's text.
TEST(Settings, KernelRefusalsAreReportedWithTheSystemText) {
    struct Case {
        Tokens tokens;
        std::string replies;
        std::string request;
        std::string message;
    };
    // Whether a hint follows depends on the command and the code together. EBUSY brings one after
    // a protocol command or a PVC delete, but not after "e1 clock ext". EINVAL brings one for a
    // PVC and none for "cisco". ENOENT on a delete points to the other form for the same DLCI:
    // "delete 16" suggests "delete ether 16", and "delete ether 17" suggests "delete 17". The
    // codes are Linux numbers and the texts are those of the C library.
    const std::vector<Case> cases = {
        {{"v35"},
         "errno=1",
         physical(kind::v35, {}),
         "Unable to set interface information: Operation not permitted\n"},
        {{"e1", "clock", "ext"},
         "errno=16",
         physical(kind::e1, {.clock_type = clock_ext}),
         "Unable to set interface information: Device or resource busy\n"},
        {{"hdlc"},
         "errno=1",
         raw_hdlc(kind::hdlc, 0, 0),
         "Unable to set HDLC protocol information: Operation not permitted\n"},
        {{"hdlc-eth", "nrz"},
         "errno=16",
         raw_hdlc(kind::hdlc_eth, nrz, 0),
         "Unable to set HDLC-ETH protocol information: Device or resource busy\n" + busy_hint},
        {{"cisco"},
         "errno=22",
         cisco(10, 25),
         "Unable to set Cisco HDLC protocol information: Invalid argument\n"},
        {{"fr", "lmi", "ansi"},
         "errno=1",
         frame_relay({.lmi = lmi_ansi}),
         "Unable to set FR protocol information: Operation not permitted\n"},
        {{"ppp"},
         "errno=16",
         bare(kind::ppp),
         "Unable to set PPP protocol information: Device or resource busy\n" + busy_hint},
        {{"x25"},
         "errno=1",
         bare(kind::x25),
         "Unable to set X.25 protocol information: Operation not permitted\n"},
        {{"create", "16"},
         "errno=1",
         pvc(kind::add_pvc, 16),
         "Unable to create PVC: Operation not permitted\n"},
        {{"delete", "ether", "16"},
         "errno=19",
         pvc(kind::del_eth_pvc, 16),
         "Unable to delete PVC: No such device\n"},
        // The refusals whose system text does not say what to do get a hint.
        {{"cisco"},
         "errno=95",
         cisco(10, 25),
         "Unable to set Cisco HDLC protocol information: Operation not supported\n" +
             not_hdlc_hint("hdlc0")},
        {{"create", "16"},
         "errno=22",
         pvc(kind::add_pvc, 16),
         "Unable to create PVC: Invalid argument\n" + pvc_hint("hdlc0")},
        {{"delete", "ether", "0"},
         "errno=22",
         pvc(kind::del_eth_pvc, 0),
         "Unable to delete PVC: Invalid argument\n" + pvc_hint("hdlc0")},
        {{"delete", "16"},
         "errno=16",
         pvc(kind::del_pvc, 16),
         "Unable to delete PVC: Device or resource busy\n"
         "hdlc0: hint: the PVC of DLCI 16 is up; take it down first\n"},
        {{"delete", "16"},
         "errno=2",
         pvc(kind::del_pvc, 16),
         "Unable to delete PVC: No such file or directory\n"
         "hdlc0: hint: DLCI 16 has no plain PVC here; an Ethernet-emulating one is deleted with "
         "\"delete ether 16\"\n"},
        {{"delete", "ether", "17"},
         "errno=2",
         pvc(kind::del_eth_pvc, 17),
         "Unable to delete PVC: No such file or directory\n"
         "hdlc0: hint: DLCI 17 has no Ethernet-emulating PVC here; a plain one is deleted with "
         "\"delete 17\"\n"},
        // An existing PVC says so itself.
        {{"create", "ether", "16"},
         "errno=17",
         pvc(kind::add_eth_pvc, 16),
         "Unable to create PVC: File exists\n"},
        {{"private"},
         "errno=1",
         private_request(kind::sync_serial),
         "SIOCDEVPRIVATE: Operation not permitted\n"},
        {{"delete", "16", "private"},
         "errno=95",
         private_request(kind::del_pvc),
         "SIOCDEVPRIVATE: Operation not supported\n" + private_hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.tokens) + " with " + c.replies);
        // The list holds the one request, so a refused request must not be tried a second time.
        expect_run(c.tokens, {.replies = c.replies}, 1, failure(c.message), {c.request});
    }
}

// A PVC command with a name ends with the status of its outcome. The operation's paths are
// the in-process tests' part; here the exit status and the requests that reach a kernel.
TEST(Settings, NamedPvcRunsEndWithTheirOutcome) {
    // Each row that gets past the parser starts with this query, which finds out what the name
    // stands for before anything is changed.
    const std::string ask_fr16 = ask_protocol("fr16");
    // The error text is held whole, prefix included, because one row expects the usage text, which
    // has none.
    struct Case {
        Tokens tokens;
        std::string replies;
        int status;
        std::string err;
        Requests requests;
    };
    // The commands aim at a state: creating a PVC that is already in place, or deleting one that
    // is absent, succeeds after the query alone. The same DLCI with the wrong kind is a failure. A
    // delete reads the link's flags first. With flags 0x1 it is up, so it is set to 0x0 before the
    // delete; in the "ether" row it is not up and that step is left out. The delete itself goes to
    // hdlc0. Requests beyond the end of the script succeed, as the last two of the "reply=1" row
    // do.
    const std::vector<Case> cases = {
        {{"create", "16", "name", "fr16"}, pvc_answer(plain_pvc, 16), 0, "", {ask_fr16}},
        {{"create", "ether", "16", "name", "fr16"},
         pvc_answer(plain_pvc, 16),
         1,
         failure("fr16 exists, and is not ether DLCI 16\n"),
         {ask_fr16}},
        {{"delete", "16", "name", "fr16"}, "errno=19", 0, "", {ask_fr16}},
        {{"delete", "16", "name", "fr16"},
         pvc_answer(plain_pvc, 16) + ";reply=1",
         0,
         "",
         {ask_fr16, "SIOCGIFFLAGS name=fr16", "SIOCSIFFLAGS name=fr16 flags=0x0",
          pvc(kind::del_pvc, 16)}},
        {{"delete", "ether", "16", "name", "fr16"},
         pvc_answer(ether_pvc, 16) + ";ok;errno=1",
         1,
         failure("Unable to delete PVC: Operation not permitted\n"),
         {ask_fr16, "SIOCGIFFLAGS name=fr16", pvc(kind::del_eth_pvc, 16)}},
        {{"create", "16", "name"}, "", 1, failure("Missing parameter\n"), {}},
        {{"create", "16", "name", "a:b"}, "", 1, failure("Invalid parameter: a:b\n"), {}},
        {{"create", "16", "name", "fr16", "x"}, "", 1, usage_text, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.tokens) + " with " + c.replies);
        expect_run(c.tokens, {.replies = c.replies}, c.status, c.err, c.requests);
    }
}

// Any result but 0 is a refusal, not only -1; errno is then whatever it was.
TEST(Settings, AnyNonZeroResultIsARefusal) {
    struct Case {
        Tokens tokens;
        std::string message_start;
    };
    // One row for most kinds of command. Just the start of the message is given, because the
    // system text after it depends on an errno that these results do not set.
    const std::vector<Case> cases = {
        {{"v35"}, "Unable to set interface information: "},
        {{"hdlc"}, "Unable to set HDLC protocol information: "},
        {{"cisco"}, "Unable to set Cisco HDLC protocol information: "},
        {{"fr"}, "Unable to set FR protocol information: "},
        {{"x25"}, "Unable to set X.25 protocol information: "},
        {{"create", "16"}, "Unable to create PVC: "},
        {{"private"}, "SIOCDEVPRIVATE: "},
    };
    for (const Case& c : cases) {
        // A check for a negative result would let 1 through, and a check for exactly -1 would let
        // both through.
        for (const char* replies : {"ret=1", "ret=-2"}) {
            SCOPED_TRACE(describe(c.tokens) + " with " + replies);
            RunResult r = run(c.tokens, {.replies = replies});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // Compares the start of the text, and prints all of it when that differs.
            EXPECT_EQ(r.err.rfind(failure(c.message_start), 0), 0u) << r.err;
            EXPECT_EQ(kernel_requests(r).size(), 1u);
        }
    }
}

// A command line passes from the physical parser to the protocol parser only while nothing
// has been consumed, then to the PVC parser, then to the private request, then to the usage.
TEST(Settings, EachParserPassesOnOnlyAFirstTokenItDoesNotTake) {
    struct Case {
        Tokens tokens;
        int status;
        std::string err;
        Requests requests;
    };
    // The first word decides which parser has the line. "lb" belongs to the physical parser, so
    // "lb create 16" fails at "create" and never reaches the PVC parser, and "x25 private" fails
    // in the same way. "V35" is taken by no parser and falls through to the usage text. "private"
    // after a complete PVC command is taken, and the request then carries that command's kind.
    const std::vector<Case> cases = {
        {{"lb"}, 0, "", {physical(kind::sync_serial, {.loopback = 1})}},
        {{"hdlc"}, 0, "", {raw_hdlc(kind::hdlc, 0, 0)}},
        {{"fr", "lmi", "none"}, 0, "", {frame_relay({.lmi = lmi_none})}},
        {{"create", "16"}, 0, "", {pvc(kind::add_pvc, 16)}},
        {{"create", "16", "private"}, 0, "", {private_request(kind::add_pvc)}},
        {{"private"}, 0, "", {private_request(kind::sync_serial)}},
        {{"V35"}, 1, usage_text, {}},
        {{"rate", "1", "clock", "int"}, 1, usage_text, {}},
        {{"PPP"}, 1, usage_text, {}},
        {{"v35", "hdlc"}, 1, failure("Invalid parameter: hdlc\n"), {}},
        {{"lb", "create", "16"}, 1, failure("Invalid parameter: create\n"), {}},
        {{"clock", "ext", "private"}, 1, failure("Invalid parameter: private\n"), {}},
        {{"hdlc", "private"}, 1, failure("Invalid parameter: private\n"), {}},
        {{"cisco", "create", "16"}, 1, failure("Invalid parameter: create\n"), {}},
        {{"fr", "private"}, 1, failure("Invalid parameter: private\n"), {}},
        {{"x25", "private"}, 1, failure("Unexpected parameter: private\n"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.tokens));
        expect_run(c.tokens, {}, c.status, c.err, c.requests);
    }
}

// The number rules, seen through four commands with different bounds.
struct NumberSite {
    // A place on the command line where a number is read: the words that lead up to it, and a
    // function that gives the request expected for a value. The lambdas below capture nothing, so
    // they convert to this plain function pointer. The label is for the failure trace alone.
    const char* label;
    Tokens before;
    std::string (*request)(uint32_t);
};
// The upper bound is the largest 32-bit value, so here a number can be too large only by not
// fitting into 32 bits.
const NumberSite rate{"clock int rate [1 - 4294967295]", {"clock", "int", "rate"}, [](uint32_t v) {
                          return physical(kind::sync_serial,
                                          {.clock_type = clock_int, .clock_rate = v});
                      }};
// The other numbers keep their defaults in the expected request, so a value stored in the wrong
// field would show.
const NumberSite t391{"fr lmi ansi t391 [1 - 1000]", {"fr", "lmi", "ansi", "t391"}, [](uint32_t v) {
                          return frame_relay({.lmi = lmi_ansi, .t391 = v});
                      }};
// The timeout stays at its default of 25.
const NumberSite interval{
    "cisco interval [1 - 100]", {"cisco", "interval"}, [](uint32_t v) { return cisco(v, 25); }};
// The one site whose range starts at 0, which makes it the place to see "0" and "-0" accepted.
const NumberSite dlci{
    "create [0 - 1023]", {"create"}, [](uint32_t v) { return pvc(kind::add_pvc, v); }};

struct NumberCase {
    // A reference, so the sites have to outlive the table. They are defined above it in the same
    // file and are therefore also built before it.
    const NumberSite& site;
    std::string token;
    std::optional<uint32_t> value; // accepted as this value
    std::string message;           // else rejected with this message
};

// Blanks and one sign may come before the digits, and nothing may follow them. "-4294967294"
// becomes 2^32 - 4294967294 = 2 and is accepted as a rate; "-999" becomes 4294966297 and is out of
// range for t391. When the digits do not fit into 32 bits there is no converted value to show, so
// the message repeats the token, with its blank, sign or zeros. The form is judged before the
// size: "4294967296x" is an invalid parameter and not one out of range.
const std::vector<NumberCase> number_cases = {
    // Accepted forms.
    {t391, "1", 1, ""},
    {t391, "1000", 1000, ""},
    {t391, "007", 7, ""},
    {t391, " 7", 7, ""},
    {t391, "\t\n 7", 7, ""},
    {t391, "+7", 7, ""},
    {t391, " +7", 7, ""},
    {interval, "100", 100, ""},
    {dlci, "0", 0, ""},
    {dlci, "-0", 0, ""},
    {dlci, "1023", 1023, ""},
    {rate, "4294967295", 4294967295, ""},
    {rate, "00000000004294967295", 4294967295, ""},
    // A minus sign negates modulo 2^32, and the bounds apply to the result.
    {rate, "-1", 4294967295, ""},
    {rate, "-4294967295", 1, ""},
    {rate, "-4294967294", 2, ""},
    // Outside the bounds.
    {t391, "0", {}, "Parameter out of range [1 - 1000]: 0\n"},
    {t391, "1001", {}, "Parameter out of range [1 - 1000]: 1001\n"},
    {t391, "-1", {}, "Parameter out of range [1 - 1000]: 4294967295\n"},
    {t391, "-999", {}, "Parameter out of range [1 - 1000]: 4294966297\n"},
    {t391, "4294967295", {}, "Parameter out of range [1 - 1000]: 4294967295\n"},
    {interval, "101", {}, "Parameter out of range [1 - 100]: 101\n"},
    {dlci, "1024", {}, "Parameter out of range [0 - 1023]: 1024\n"},
    {dlci, "-1", {}, "Parameter out of range [0 - 1023]: 4294967295\n"},
    {rate, "0", {}, "Parameter out of range [1 - 4294967295]: 0\n"},
    {rate, "-0", {}, "Parameter out of range [1 - 4294967295]: 0\n"},
    // Digits for 2^32 or more: out of range, the token shown as given, never wrapped.
    {rate, "4294967296", {}, "Parameter out of range [1 - 4294967295]: 4294967296\n"},
    {t391, "4294967297", {}, "Parameter out of range [1 - 1000]: 4294967297\n"},
    {dlci, "4294967296", {}, "Parameter out of range [0 - 1023]: 4294967296\n"},
    {dlci, "18446744073709551616", {}, "Parameter out of range [0 - 1023]: 18446744073709551616\n"},
    {t391, "18446744073709551617", {}, "Parameter out of range [1 - 1000]: 18446744073709551617\n"},
    {t391,
     "99999999999999999999999999",
     {},
     "Parameter out of range [1 - 1000]: 99999999999999999999999999\n"},
    {t391, " 4294967296", {}, "Parameter out of range [1 - 1000]:  4294967296\n"},
    {t391, "+4294967296", {}, "Parameter out of range [1 - 1000]: +4294967296\n"},
    {t391, "-4294967297", {}, "Parameter out of range [1 - 1000]: -4294967297\n"},
    {rate, "004294967296", {}, "Parameter out of range [1 - 4294967295]: 004294967296\n"},
    // No number.
    {t391, "7 ", {}, "Invalid parameter: 7 \n"},
    {t391, "7\n", {}, "Invalid parameter: 7\n\n"},
    {t391, "7x", {}, "Invalid parameter: 7x\n"},
    {t391, "0x10", {}, "Invalid parameter: 0x10\n"},
    {t391, "1.5", {}, "Invalid parameter: 1.5\n"},
    {t391, "", {}, "Invalid parameter: \n"},
    {t391, " ", {}, "Invalid parameter:  \n"},
    {t391, "-", {}, "Invalid parameter: -\n"},
    {t391, "+", {}, "Invalid parameter: +\n"},
    {t391, "- 7", {}, "Invalid parameter: - 7\n"},
    {t391, "+-7", {}, "Invalid parameter: +-7\n"},
    {t391, "abc", {}, "Invalid parameter: abc\n"},
    {t391, "4294967296x", {}, "Invalid parameter: 4294967296x\n"},
    {interval, "5x", {}, "Invalid parameter: 5x\n"},
    {dlci, "", {}, "Invalid parameter: \n"},
    {rate, "64k", {}, "Invalid parameter: 64k\n"},
};

// The number is the last word of the line, so no later word can be what makes it fail.
Tokens number_line(const NumberCase& c) {
    Tokens tokens = c.site.before;
    tokens.push_back(c.token);
    return tokens;
}

TEST(Settings, NumberTokensAreReadByOneRule) {
    for (const NumberCase& c : number_cases) {
        SCOPED_TRACE(std::string(c.site.label) + ", token '" + c.token + "'");
        // A case with a value must send the request built from it; a case without one must fail
        // with its message and send nothing. The token may differ from the value: "-1" as a rate
        // has to send 4294967295.
        if (c.value.has_value()) {
            expect_run(number_line(c), {}, 0, "", {c.site.request(*c.value)});
        } else {
            expect_run(number_line(c), {}, 1, failure(c.message), {});
        }
    }
}

// How each kind of command ends, call by call. A protocol command closes its socket once
// the kernel has taken the request; the usage text for a line that no command takes comes
// after a close as well. The physical, PVC and private commands, refusals and parse errors
// leave the socket to the exit. A message leaves in one write, at the exit.
TEST(Settings, EachWayACommandEndsCallByCall) {
    // Both lines come from the log of calls. In the in-process tests above the socket line is
    // filtered out of the request list and the close does not appear, so this is where their order
    // is checked.
    const std::string made = "socket 2 2 0";
    const std::string closed = "close socket";
    // The expected run holds the status, standard output, standard error and then the calls in
    // order, with the socket and its close among them.
    struct Case {
        Tokens tokens;
        std::string replies;
        ExpectedRun run;
    };
    // A list without the close is a check as well: closing the socket after an accepted "v35"
    // would fail its row. The two ends of a PVC line differ in this: "create ether" is a parse
    // error and leaves the socket open, while "create" alone gets the usage text after a close. A
    // rejected line still shows the socket, since that is made before the words are read.
    const std::vector<Case> cases = {
        // Accepted.
        {{"hdlc", "nrz"}, "", {0, "", "", {made, raw_hdlc(kind::hdlc, nrz, 0), closed}}},
        {{"hdlc-eth"}, "", {0, "", "", {made, raw_hdlc(kind::hdlc_eth, 0, 0), closed}}},
        {{"cisco"}, "", {0, "", "", {made, cisco(10, 25), closed}}},
        {{"fr", "lmi", "ansi"}, "", {0, "", "", {made, frame_relay({.lmi = lmi_ansi}), closed}}},
        {{"ppp"}, "", {0, "", "", {made, bare(kind::ppp), closed}}},
        {{"x25"}, "", {0, "", "", {made, bare(kind::x25), closed}}},
        {{"v35"}, "", {0, "", "", {made, physical(kind::v35, {})}}},
        {{"e1", "clock", "int"},
         "",
         {0, "", "", {made, physical(kind::e1, {.clock_type = clock_int, .clock_rate = 64000})}}},
        {{"create", "16"}, "", {0, "", "", {made, pvc(kind::add_pvc, 16)}}},
        {{"delete", "ether", "16"}, "", {0, "", "", {made, pvc(kind::del_eth_pvc, 16)}}},
        {{"private"}, "", {0, "", "", {made, private_request(kind::sync_serial)}}},
        {{"create", "16", "private"}, "", {0, "", "", {made, private_request(kind::add_pvc)}}},
        // Refused by the kernel.
        {{"hdlc"},
         "errno=1",
         {1,
          "",
          failure("Unable to set HDLC protocol information: Operation not permitted\n"),
          {made, raw_hdlc(kind::hdlc, 0, 0)}}},
        {{"cisco"},
         "errno=22",
         {1,
          "",
          failure("Unable to set Cisco HDLC protocol information: Invalid argument\n"),
          {made, cisco(10, 25)}}},
        {{"fr"},
         "errno=16",
         {1,
          "",
          failure("Unable to set FR protocol information: Device or resource busy\n" + busy_hint),
          {made, frame_relay({})}}},
        {{"x25"},
         "errno=1",
         {1,
          "",
          failure("Unable to set X.25 protocol information: Operation not permitted\n"),
          {made, bare(kind::x25)}}},
        {{"v35"},
         "errno=1",
         {1,
          "",
          failure("Unable to set interface information: Operation not permitted\n"),
          {made, physical(kind::v35, {})}}},
        {{"create", "16"},
         "errno=1",
         {1,
          "",
          failure("Unable to create PVC: Operation not permitted\n"),
          {made, pvc(kind::add_pvc, 16)}}},
        {{"private"},
         "errno=95",
         {1,
          "",
          failure("SIOCDEVPRIVATE: Operation not supported\n" + private_hint),
          {made, private_request(kind::sync_serial)}}},
        // Rejected before any request.
        {{"clock", "bogus"}, "", {1, "", failure("Invalid clock type\n"), {made}}},
        {{"hdlc", "fast"}, "", {1, "", failure("Invalid parameter: fast\n"), {made}}},
        {{"ppp", "extra"}, "", {1, "", failure("Unexpected parameter: extra\n"), {made}}},
        {{"fr", "lmi"}, "", {1, "", failure("Invalid LMI type: (missing)\n"), {made}}},
        {{"cisco", "interval", "0"},
         "",
         {1, "", failure("Parameter out of range [1 - 100]: 0\n"), {made}}},
        {{"create", "ether"}, "", {1, "", failure("Missing parameter\n"), {made}}},
        // No command takes the line.
        {{"bogus"}, "", {1, "", usage_text, {made, closed}}},
        {{"create"}, "", {1, "", usage_text, {made, closed}}},
        {{"create", "16", "private", "extra"}, "", {1, "", usage_text, {made, closed}}},
        // A named PVC: in place, absent, another link, a rejected name, words after it.
        {{"create", "16", "name", "fr16"},
         pvc_answer(plain_pvc, 16),
         {0, "", "", {made, ask_protocol("fr16")}}},
        {{"delete", "16", "name", "fr16"}, "errno=19", {0, "", "", {made, ask_protocol("fr16")}}},
        {{"create", "16", "name", "fr16"},
         pvc_answer(ether_pvc, 16),
         {1, "", failure("fr16 exists, and is not DLCI 16\n"), {made, ask_protocol("fr16")}}},
        {{"create", "16", "name", "a/b"}, "", {1, "", failure("Invalid parameter: a/b\n"), {made}}},
        {{"create", "16", "name", "fr16", "x"}, "", {1, "", usage_text, {made, closed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.tokens) + " with '" + c.replies + "'");
        // The arguments are put together here because run calls the program in process, while
        // expect_calls starts it as a process of its own by name.
        Tokens args{interface_name};
        args.insert(args.end(), c.tokens.begin(), c.tokens.end());
        expect_calls("wanmode", args, {.replies = c.replies}, c.run);
    }
}

// A rejected line leaves the interface as it was: not one request reaches the kernel,
// whatever the kernel would answer.
TEST(Settings, RejectedLinesSendNoRequest) {
    // Gathers the rejected lines of the three tables, so a row added to one of them is covered
    // here without further work.
    std::vector<Tokens> rejected;
    for (const Rejected& c : parse_errors) {
        rejected.push_back(c.tokens);
    }
    rejected.insert(rejected.end(), no_command.begin(), no_command.end());
    for (const NumberCase& c : number_cases) {
        // The table also holds numbers that are accepted, and those do send a request, so they are
        // left out.
        if (!c.value.has_value()) {
            rejected.push_back(number_line(c));
        }
    }
    for (const Tokens& tokens : rejected) {
        // With "ok" a request sent by mistake would succeed quietly, and with "errno=1" it would
        // fail with status 1, just as a rejected line does. In both cases the log is what gives it
        // away.
        for (const char* replies : {"ok", "errno=1"}) {
            SCOPED_TRACE(describe(tokens) + " with " + replies);
            RunResult r = run(tokens, {.replies = replies});
            // The text of the message is not compared here, since the tests that own the tables
            // have done so.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(kernel_requests(r), Requests{});
            expect_one_socket(r);
        }
    }
}

} // namespace
