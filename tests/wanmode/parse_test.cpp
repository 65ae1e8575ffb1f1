// The settings commands called in process: what each command line makes, the request to
// send (with its record bytes) or the rejection with its message, and which lines no
// command takes. What reaches the kernel and what a run prints are the command-line
// tests' part.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <linux/sockios.h>

#include <string>
#include <vector>

#include "command.h"
#include "rejection.h"
#include "expected.h"

namespace {

using Words = std::vector<std::string>;

// Hands the words to parse_command in the shape main receives them. The pointer array is local and
// gone on return, while the text it pointed to stays in the caller's words. A test may therefore
// read the result only while its words are alive, and nothing in the result may refer to the array
// itself.
Parsed parse(const Words& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        // No text is copied: each entry points into the caller's string. The cast only drops
        // const, to fit the char* entries of an argv.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    // Ends the array as main's argv ends, but is not counted: {"clock"} gives two entries and a
    // count of 1.
    argv.push_back(nullptr);
    return parse_command(Cursor(argv.data(), static_cast<int>(words.size())));
}

// Text for SCOPED_TRACE. The quotes make an empty word and a trailing blank visible, so {"private
// "} reads line 'private ' and differs from {"private"}.
std::string describe(const Words& words) {
    std::string text = "line";
    for (const std::string& word : words) {
        text += " '" + word + "'";
    }
    return text;
}

// Hex of the record's first request.size bytes in memory order, so the expected strings must be
// built in the same byte order. The second bound keeps a size larger than the record from reading
// past its end; such a size still fails the separate size check.
std::string record_bytes(const Request& request) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&request.record);
    std::string hex;
    for (uint32_t i = 0; i < request.size && i < sizeof request.record; ++i) {
        hex += hex_of(bytes[i], 1);
    }
    return hex;
}

// The bytes after the record's size are zero, so nothing stale could ever follow it.
bool rest_is_zero(const Request& request) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&request.record);
    // Starts where record_bytes stops, so the two together cover the whole record. With size 0, as
    // for ppp, all of it must be zero; with a size that reaches the end the loop does not run and
    // the answer is true.
    for (size_t i = request.size; i < sizeof request.record; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The text print_rejection writes, final newline included, caught in a memory stream so that the
// exact message can be compared without a process.
std::string message(const Rejection& why) {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    print_rejection(out, why);
    // The stream sets text and length only when flushed or closed, so it must be closed before
    // they are read. The buffer then belongs to this function.
    fclose(out);
    // Built from the length rather than up to a NUL, and copied before the buffer is freed.
    std::string result(text, length);
    free(text);
    return result;
}

// The kernel's codes, written out here so that a wrong constant in the program shows.
constexpr uint32_t v35 = 0x1000, x21 = 0x1002, t1 = 0x1003, e1 = 0x1004, sync_serial = 0x1005;
constexpr uint32_t hdlc = 0x2000, ppp = 0x2001, cisco = 0x2002, fr = 0x2003, add_pvc = 0x2004;
constexpr uint32_t del_pvc = 0x2005, x25 = 0x2006, hdlc_eth = 0x2007, add_eth_pvc = 0x2008;
constexpr uint32_t del_eth_pvc = 0x2009;

// What a line's Request must hold, field by field. The helpers below fill it, so that a row in a
// table states only what sets it apart.
struct Sent {
    unsigned long code;
    uint32_t kind;
    std::string record; // hex; its length gives the size
    // The expected Request::refusal, without interface name or system text.
    std::string refusal;
    // True for the protocol requests alone; the physical, PVC and private helpers expect false.
    bool closes_socket;
};

// The refusal text is the same for every physical kind. Only the kind and the record differ: a
// sync record, or a te1 record for t1 and e1.
Sent physical(uint32_t kind, const std::string& record) {
    return {SIOCWANDEV, kind, record, "Unable to set interface information", false};
}
// Takes the refusal from the caller because each protocol words its own.
Sent protocol(uint32_t kind, const std::string& record, const std::string& refusal) {
    return {SIOCWANDEV, kind, record, refusal, true};
}
// The values stand in the order fr_record takes them, not in the order of the words. The ccitt row
// gives n392 9, n391 8, n393 11, t392 12, t391 13 and is written (3, 1, 13, 12, 8, 9, 11).
Sent frame_relay(uint16_t lmi, uint16_t dce, uint32_t t391, uint32_t t392, uint32_t n391,
                 uint32_t n392, uint32_t n393) {
    return protocol(fr, fr_record(lmi, dce, t391, t392, n391, n392, n393),
                    "Unable to set FR protocol information");
}
// The record is the DLCI alone. The operation is only "create" or "delete": the Ethernet kinds
// share the plain kinds' refusal, so the kind is what tells them apart.
Sent pvc(uint32_t kind, uint32_t dlci, const std::string& operation) {
    return {SIOCWANDEV, kind, u32(dlci), "Unable to " + operation + " PVC", false};
}
// Differs from the others in the ioctl code and in having no record. After "create 16" the kind is
// kept but the DLCI is not: size must be 0 and rest_is_zero then demands that no byte of 16 is
// left behind.
Sent private_request(uint32_t kind) {
    return {SIOCDEVPRIVATE, kind, "", "SIOCDEVPRIVATE", false};
}

// Each row is parsed and its request compared whole. The defaults to keep in mind: "clock int" and
// "clock txint" without a rate give 64000, while "txfromrx", "ext" and a line without a clock give
// 0; "cisco" gives interval 10 and timeout 25, each replaced on its own by the word given.
TEST(Commands, LinesThatMakeARequest) {
    const std::string hdlc_refusal = "Unable to set HDLC protocol information";
    const std::string cisco_refusal = "Unable to set Cisco HDLC protocol information";
    const struct {
        Words words;
        Sent sent;
    } cases[] = {
        // Physical: sync_serial_settings, or te1_settings for t1 and e1; rate 64000 by
        // default with an internal clock only.
        {{"v35"}, physical(v35, sync_record(0, 0, 0))},
        {{"t1"}, physical(t1, te1_record(0, 0, 0, 0))},
        {{"lb", "e1", "clock", "ext"}, physical(e1, te1_record(0, 1, 1, 0))},
        {{"clock", "int"}, physical(sync_serial, sync_record(64000, 2, 0))},
        {{"clock", "txint"}, physical(sync_serial, sync_record(64000, 3, 0))},
        {{"clock", "txfromrx"}, physical(sync_serial, sync_record(0, 4, 0))},
        {{"x21", "clock", "txint", "rate", "1"}, physical(x21, sync_record(1, 3, 0))},
        {{"clock", "int", "loopback", "rate", "4294967295"},
         physical(sync_serial, sync_record(4294967295u, 2, 1))},
        // Protocols.
        {{"hdlc"}, protocol(hdlc, u16(0) + u16(0), hdlc_refusal)},
        {{"hdlc", "crc16", "nrz"}, protocol(hdlc, u16(1) + u16(3), hdlc_refusal)},
        {{"hdlc-eth", "manchester", "crc32-itu"},
         protocol(hdlc_eth, u16(5) + u16(7), "Unable to set HDLC-ETH protocol information")},
        {{"cisco"}, protocol(cisco, u32(10) + u32(25), cisco_refusal)},
        {{"cisco", "timeout", "100", "interval", "1"},
         protocol(cisco, u32(1) + u32(100), cisco_refusal)},
        {{"ppp"}, protocol(ppp, "", "Unable to set PPP protocol information")},
        {{"x25"}, protocol(x25, "", "Unable to set X.25 protocol information")},
        // Frame Relay, with the defaults of the values not given.
        {{"fr"}, frame_relay(0, 0, 10, 15, 6, 3, 4)},
        {{"fr", "lmi", "none"}, frame_relay(1, 0, 10, 15, 6, 3, 4)},
        {{"fr", "lmi", "ansi", "dce", "t391", "20"}, frame_relay(2, 1, 20, 15, 6, 3, 4)},
        {{"fr", "lmi", "ccitt", "n392", "9", "n391", "8", "n393", "11", "t392", "12", "t391", "13",
          "dce"},
         frame_relay(3, 1, 13, 12, 8, 9, 11)},
        {{"fr", "lmi", "ansi", "t391", "1000"}, frame_relay(2, 0, 1000, 15, 6, 3, 4)},
        // PVCs.
        {{"create", "16"}, pvc(add_pvc, 16, "create")},
        {{"delete", "0"}, pvc(del_pvc, 0, "delete")},
        {{"create", "ether", "1023"}, pvc(add_eth_pvc, 1023, "create")},
        {{"delete", "ether", "16"}, pvc(del_eth_pvc, 16, "delete")},
        // The private request, with the kind of the PVC command before it, or of a plain
        // physical request.
        {{"private"}, private_request(sync_serial)},
        {{"create", "16", "private"}, private_request(add_pvc)},
        {{"delete", "16", "private"}, private_request(del_pvc)},
        {{"create", "ether", "16", "private"}, private_request(add_eth_pvc)},
        {{"delete", "ether", "1", "private"}, private_request(del_eth_pvc)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.words));
        Parsed parsed = parse(c.words);
        // ASSERT and not EXPECT: with any other outcome the request has no meaning to compare. It
        // ends the whole test, so later rows are not run.
        ASSERT_EQ(parsed.outcome, Parsed::Outcome::request);
        const Request& request = parsed.request;
        EXPECT_EQ(request.code, c.sent.code);
        EXPECT_EQ(request.kind, c.sent.kind);
        // Two hex digits stand for one byte: cisco's two 32-bit values make 16 digits, hence size
        // 8.
        EXPECT_EQ(request.size, c.sent.record.size() / 2);
        EXPECT_EQ(record_bytes(request), c.sent.record);
        EXPECT_TRUE(rest_is_zero(request));
        EXPECT_EQ(request.refusal, c.sent.refusal);
        EXPECT_EQ(request.closes_socket, c.sent.closes_socket);
    }
}

// With "name" the outcome is named instead of request, and the new name travels beside the
// request, whose record still holds only the DLCI. The 15-character name is the longest taken; the
// 16-character one is among the rejected lines, since the kernel's 16-byte name field also needs
// its NUL.
TEST(Commands, LinesThatNameAPvc) {
    const struct {
        Words words;
        Sent sent;
        std::string name;
    } cases[] = {
        {{"create", "16", "name", "fr16"}, pvc(add_pvc, 16, "create"), "fr16"},
        {{"delete", "0", "name", "pvc0"}, pvc(del_pvc, 0, "delete"), "pvc0"},
        {{"create", "ether", "1023", "name", "abcdefghijklmno"},
         pvc(add_eth_pvc, 1023, "create"),
         "abcdefghijklmno"},
        {{"delete", "ether", "16", "name", "a"}, pvc(del_eth_pvc, 16, "delete"), "a"},
        // Words of the language, dots and dashes are names like any other.
        {{"create", "16", "name", "name"}, pvc(add_pvc, 16, "create"), "name"},
        {{"create", "16", "name", "..."}, pvc(add_pvc, 16, "create"), "..."},
        {{"create", "16", "name", "-x.y_z"}, pvc(add_pvc, 16, "create"), "-x.y_z"},
        {{"create", "16", "name", "\xc3\xa9"}, pvc(add_pvc, 16, "create"), "\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.words));
        Parsed parsed = parse(c.words);
        // A caller must tell this outcome from a plain request, or the name would be dropped
        // unnoticed.
        ASSERT_EQ(parsed.outcome, Parsed::Outcome::named);
        EXPECT_EQ(parsed.name, c.name);
        // Kind and record show that the name did not disturb the request. The remaining fields are
        // compared for the same commands without a name in LinesThatMakeARequest.
        EXPECT_EQ(parsed.request.kind, c.sent.kind);
        EXPECT_EQ(record_bytes(parsed.request), c.sent.record);
    }
}

// Rejected means a command knew the line as its own and then found a fault, so it has a message; a
// line no command knows gives not_this_command instead. The first fault is the one told: "name a/b
// extra" complains of a/b. Numbers can be shown in two ways: n391 -1 appears as 4294967295, the
// value wrapped to 32 bits, while a DLCI of 18446744073709551616, which is 2 to the 64th, appears
// as typed.
TEST(Commands, LinesThatAreRejected) {
    const struct {
        Words words;
        std::string message;
    } cases[] = {
        // Physical: once one physical word is taken, every token must be one.
        {{"clock"}, "Invalid clock type\n"},
        {{"clock", "INT"}, "Invalid clock type\n"},
        {{"clock", "int", "rate"}, "Missing parameter\n"},
        {{"clock", "int", "rate", "0"}, "Parameter out of range [1 - 4294967295]: 0\n"},
        {{"clock", "int", "rate", "4294967296"},
         "Parameter out of range [1 - 4294967295]: 4294967296\n"},
        {{"clock", "ext", "rate", "1"}, "Invalid parameter: rate\n"},
        {{"v35", "x21"}, "Invalid parameter: x21\n"},
        {{"lb", "loopback"}, "Invalid parameter: loopback\n"},
        {{"v35", "hdlc"}, "Invalid parameter: hdlc\n"},
        {{"lb", "create", "16"}, "Invalid parameter: create\n"},
        {{"clock", "ext", "private"}, "Invalid parameter: private\n"},
        // Protocols.
        {{"hdlc", "nrz", "nrzi"}, "Invalid parameter: nrzi\n"},
        {{"hdlc", "private"}, "Invalid parameter: private\n"},
        {{"cisco", "interval"}, "Missing parameter\n"},
        {{"cisco", "interval", "101"}, "Parameter out of range [1 - 100]: 101\n"},
        {{"cisco", "timeout", "5", "timeout", "6"}, "Invalid parameter: timeout\n"},
        {{"cisco", "create", "16"}, "Invalid parameter: create\n"},
        {{"ppp", "extra"}, "Unexpected parameter: extra\n"},
        {{"x25", "private"}, "Unexpected parameter: private\n"},
        // Frame Relay.
        {{"fr", "dce"}, "Invalid parameter: dce\n"},
        {{"fr", "lmi", "none", "t391", "5"}, "Invalid parameter: t391\n"},
        {{"fr", "lmi"}, "Invalid LMI type: (missing)\n"},
        {{"fr", "lmi", "ANSI"}, "Invalid LMI type: ANSI\n"},
        {{"fr", "lmi", "ansi", "lmi", "ccitt"}, "Invalid parameter: lmi\n"},
        {{"fr", "lmi", "ansi", "dce", "dce"}, "Invalid parameter: dce\n"},
        {{"fr", "lmi", "ansi", "t391"}, "Missing parameter\n"},
        {{"fr", "lmi", "ccitt", "n391", "-1"}, "Parameter out of range [1 - 1000]: 4294967295\n"},
        {{"fr", "lmi", "ansi", "t392", "12x"}, "Invalid parameter: 12x\n"},
        {{"fr", "private"}, "Invalid parameter: private\n"},
        // PVCs.
        {{"create", "ether"}, "Missing parameter\n"},
        {{"create", "ether", "ether", "16"}, "Invalid parameter: ether\n"},
        {{"create", "private"}, "Invalid parameter: private\n"},
        {{"delete", "ether", "1024"}, "Parameter out of range [0 - 1023]: 1024\n"},
        {{"create", "18446744073709551616"},
         "Parameter out of range [0 - 1023]: 18446744073709551616\n"},
        // A PVC's name: one that the kernel takes for a new interface.
        {{"create", "16", "name"}, "Missing parameter\n"},
        {{"delete", "ether", "16", "name"}, "Missing parameter\n"},
        {{"create", "16", "name", ""}, "Invalid parameter: \n"},
        {{"create", "16", "name", "abcdefghijklmnop"}, "Invalid parameter: abcdefghijklmnop\n"},
        {{"create", "16", "name", "."}, "Invalid parameter: .\n"},
        {{"delete", "16", "name", ".."}, "Invalid parameter: ..\n"},
        {{"create", "16", "name", "a/b"}, "Invalid parameter: a/b\n"},
        {{"create", "16", "name", "a:b"}, "Invalid parameter: a:b\n"},
        {{"create", "16", "name", "a b"}, "Invalid parameter: a b\n"},
        {{"create", "16", "name", "a\tb"}, "Invalid parameter: a\tb\n"},
        {{"create", "16", "name", "a\nb"}, "Invalid parameter: a\nb\n"},
        {{"create", "16", "name", "a\xa0"}, "Invalid parameter: a\xa0\n"},
        // Linux expands a '%' into a number in every new name and rename.
        {{"create", "16", "name", "fr%d"}, "Invalid parameter: fr%d\n"},
        {{"delete", "16", "name", "fr%d"}, "Invalid parameter: fr%d\n"},
        {{"create", "ether", "16", "name", "a%b"}, "Invalid parameter: a%b\n"},
        {{"create", "16", "name", "a\x01"}, "Invalid parameter: a\x01\n"},
        {{"create", "16", "name", "a\x7f"}, "Invalid parameter: a\x7f\n"},
        {{"create", "16", "name", "a/b", "extra"}, "Invalid parameter: a/b\n"},
        {{"create", "name", "fr16"}, "Invalid parameter: name\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.words));
        Parsed parsed = parse(c.words);
        ASSERT_EQ(parsed.outcome, Parsed::Outcome::rejected);
        // Compared with the final newline, so a missing or doubled line end fails too.
        EXPECT_EQ(message(parsed.rejection), c.message);
    }
}

// Here the outcome carries no message. Words are matched exactly, so "V35", "Private" and "private
// " are unknown, and "rate" cannot begin a line. Surplus words are treated differently by command:
// "create 16 17" and "private extra" land here, whereas "ppp extra" is a rejection.
TEST(Commands, LinesThatNoCommandTakes) {
    const Words cases[] = {
        {"create"},
        {"delete"},
        {"create", "16", "ether"},
        {"create", "16", "17"},
        {"create", "16", "private", "extra"},
        {"create", "16", "name", "fr16", "extra"},
        {"create", "16", "name", "fr16", "name", "fr17"},
        {"delete", "ether", "16", "name", "fr16", "private"},
        {"create", "16", "private", "name", "fr16"},
        {"create", "16", "Name", "fr16"},
        {"private", "extra"},
        {"private", "private"},
        {"Private"},
        {"private "},
        {"CREATE"},
        {"ether", "16"},
        {"16"},
        {"V35"},
        {"PPP"},
        {"rate", "1", "clock", "int"},
        {"dce"},
        {""},
    };
    for (const Words& words : cases) {
        SCOPED_TRACE(describe(words));
        EXPECT_EQ(parse(words).outcome, Parsed::Outcome::not_this_command);
    }
}

// Each command on its own: a line that begins with another command's word is not its own.
TEST(Commands, EachCommandTakesOnlyItsOwnFirstWord) {
    using Parser = Parsed (*)(Cursor);
    // A row pairs a parser with a line it must take. A new command belongs here too, so that it is
    // tried against all the others.
    const struct {
        const char* name;
        Parser parser;
        const char* own;
    } commands[] = {
        {"physical", parse_physical, "v35"},
        {"protocol", parse_protocol, "hdlc"},
        {"pvc", parse_pvc, "create"},
        {"private", parse_private, "private"},
    };
    // Every parser meets every row's word, its own included: 4 by 4 gives 16 runs, of which 4 must
    // be taken and 12 left alone.
    for (const auto& command : commands) {
        for (const auto& other : commands) {
            SCOPED_TRACE(std::string(command.name) + " given " + other.own);
            // A local copy, because the argv entries must be writable char* and the table holds
            // const text.
            std::string word = other.own;
            std::string dlci = "16";
            char* argv[] = {word.data(), dlci.data(), nullptr};
            // Without its DLCI "create" is not_this_command even for parse_pvc, and "private"
            // followed by another word is not taken either. So the count, not the array, decides
            // whether "16" is seen.
            const int count = word == "create" ? 2 : 1; // create takes its DLCI
            Parsed parsed = command.parser(Cursor(argv, count));
            // Both sides are booleans that must agree. The two loops refer to the same array, so
            // the addresses are equal only when a parser is given its own word; then any outcome
            // but not_this_command will do.
            EXPECT_EQ(parsed.outcome == Parsed::Outcome::not_this_command, &command != &other);
        }
    }
}

} // namespace
