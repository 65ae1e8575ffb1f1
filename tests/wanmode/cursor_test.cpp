// The argument cursor's operations, called directly on a command line of our own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cursor.h"
#include "link_request.h"

namespace {

// Puts the cursor on `tokens`, as the entry does after the interface name.
class CursorTest : public ::testing::Test {
  protected:
    void set_tokens(std::vector<std::string> tokens) {
        storage_ = std::move(tokens);
        argv_.clear();
        for (auto& token : storage_) {
            argv_.push_back(token.data());
        }
        argv_.push_back(nullptr);
        tokens_left = static_cast<int>(storage_.size());
        next_token = argv_.data();
        strcpy(link_request.ifr_name, "hdlc0");
    }
    // How many tokens have been consumed so far.
    long consumed() const { return next_token - argv_.data(); }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

using CursorDeathTest = CursorTest;

TEST_F(CursorTest, KeywordMatchesExactlyAndConsumesOnlyOnMatch) {
    set_tokens({"clock", "int"});
    EXPECT_EQ(take_keyword("Clock"), -1);
    EXPECT_EQ(take_keyword("cloc"), -1);
    EXPECT_EQ(take_keyword("clocks"), -1);
    EXPECT_EQ(consumed(), 0);
    EXPECT_EQ(take_keyword("clock"), 0);
    EXPECT_EQ(consumed(), 1);
    EXPECT_EQ(tokens_left, 1);
    EXPECT_EQ(std::string(*next_token), "int");
}

TEST_F(CursorTest, KeywordWithNoTokenLeft) {
    set_tokens({});
    EXPECT_EQ(take_keyword("clock"), -1);
    set_tokens({"clock"});
    tokens_left = 0; // the token is there, but counted as consumed
    EXPECT_EQ(take_keyword("clock"), -1);
}

TEST_F(CursorTest, ChoiceWritesTheValueOfTheMatchingWord) {
    set_tokens({"txfromrx"});
    uint32_t out = 77;
    EXPECT_EQ(take_choice(clock_kinds, &out), 0);
    EXPECT_EQ(out, uint32_t{CLOCK_TXFROMRX});
    EXPECT_EQ(tokens_left, 0);
}

TEST_F(CursorTest, ChoiceLeavesOutAloneWhenNothingMatches) {
    constexpr KeywordEntry empty[] = {{nullptr, 0}};
    uint32_t out = 77;
    for (const char* token : {"INT", "in", "", "v35"}) {
        SCOPED_TRACE(token);
        set_tokens({token});
        EXPECT_EQ(take_choice(clock_kinds, &out), -1);
        EXPECT_EQ(take_choice(empty, &out), -1);
        EXPECT_EQ(consumed(), 0);
    }
    set_tokens({});
    EXPECT_EQ(take_choice(clock_kinds, &out), -1);
    EXPECT_EQ(take_choice(empty, &out), -1);
    EXPECT_EQ(out, 77u);
}

TEST_F(CursorTest, NumberAfterItsWord) {
    set_tokens({"rate", "007", "lb"});
    uint32_t out = 0;
    EXPECT_EQ(take_number("rate", &out, 1, 1000), 0);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(consumed(), 2);
}

TEST_F(CursorTest, NumberGivesMinusOneAndConsumesNothingWhenNotItsWord) {
    uint32_t out = 5;
    set_tokens({"timeout", "7"});
    EXPECT_EQ(take_number("interval", &out, 1, 100), -1);
    EXPECT_EQ(consumed(), 0);
    set_tokens({});
    EXPECT_EQ(take_number("interval", &out, 1, 100), -1);
    EXPECT_EQ(take_number(nullptr, &out, 0, 1023), -1);
    EXPECT_EQ(out, 5u);
}

// Accepted tokens: what "%u%c" reads as exactly one conversion.
TEST_F(CursorTest, NumberTokensThatAreAccepted) {
    struct Case {
        const char* token;
        uint32_t min, max, expected;
    };
    const Case cases[] = {
        {"1", 1, 1000, 1},
        {"1000", 1, 1000, 1000},
        {"007", 1, 1000, 7},
        {" 7", 1, 1000, 7},
        {"\t\n7", 1, 1000, 7},
        {"+7", 1, 1000, 7},
        {"0", 0, 1023, 0},
        {"-0", 0, 1023, 0},
        {"-1", 1, 4294967295u, 4294967295u},
        {"4294967295", 1, 4294967295u, 4294967295u},
        {"-4294967295", 1, 4294967295u, 1},
        {"00000000000000000000064000", 1, 4294967295u, 64000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        set_tokens({c.token, "next"});
        uint32_t out = 0;
        EXPECT_EQ(take_number(nullptr, &out, c.min, c.max), 0);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(consumed(), 1);
    }
}

// Rejected tokens end the process with a message naming what was wrong.
TEST_F(CursorDeathTest, NumberTokensThatAreRejected) {
    struct Case {
        std::vector<std::string> tokens;
        uint32_t min, max;
        const char* message;
    };
    const Case cases[] = {
        {{"t391"}, 1, 1000, "hdlc0: Missing parameter\n"},
        {{"t391", "7 "}, 1, 1000, "hdlc0: Invalid parameter: 7 \n"},
        {{"t391", "7x"}, 1, 1000, "hdlc0: Invalid parameter: 7x\n"},
        {{"t391", ""}, 1, 1000, "hdlc0: Invalid parameter: \n"},
        {{"t391", "0x10"}, 1, 1000, "hdlc0: Invalid parameter: 0x10\n"},
        {{"t391", "1.5"}, 1, 1000, "hdlc0: Invalid parameter: 1.5\n"},
        {{"t391", "-"}, 1, 1000, "hdlc0: Invalid parameter: -\n"},
        {{"t391", "+-1"}, 1, 1000, "hdlc0: Invalid parameter: +-1\n"},
        {{"t391", "- 1"}, 1, 1000, "hdlc0: Invalid parameter: - 1\n"},
        {{"t391", "ten"}, 1, 1000, "hdlc0: Invalid parameter: ten\n"},
        {{"t391", "0"}, 1, 1000, "hdlc0: Parameter out of range [1 - 1000]: 0\n"},
        {{"t391", "1001"}, 1, 1000, "hdlc0: Parameter out of range [1 - 1000]: 1001\n"},
        {{"t391", "-1"}, 1, 1000, "hdlc0: Parameter out of range [1 - 1000]: 4294967295\n"},
        // Past 32 bits the token is named as given, not as some wrapped value.
        {{"t391", "4294967296"}, 1, 1000, "hdlc0: Parameter out of range [1 - 1000]: 4294967296\n"},
        {{"t391", "4294967297"},
         1,
         4294967295u,
         "hdlc0: Parameter out of range [1 - 4294967295]: 4294967297\n"},
        {{"t391", " -99999999999999999999999"},
         1,
         1000,
         "hdlc0: Parameter out of range [1 - 1000]:  -99999999999999999999999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back());
        set_tokens(c.tokens);
        uint32_t out = 0;
        EXPECT_EXIT(take_number("t391", &out, c.min, c.max), ::testing::ExitedWithCode(1),
                    ::testing::StrEq(c.message));
    }
}

TEST_F(CursorTest, ParseNumberTellsOverflowFromNoNumber) {
    uint32_t out = 9;
    EXPECT_EQ(parse_number("4294967296", &out), 1);
    EXPECT_EQ(parse_number("99999999999999999999x", &out), -1);
    EXPECT_EQ(parse_number("", &out), -1);
    EXPECT_EQ(out, 9u);
}

TEST(ChoiceName, FindsTheFirstWordOfAValueOrTheFallback) {
    EXPECT_STREQ(choice_name(IF_IFACE_E1, interface_kinds, nullptr), "e1");
    EXPECT_STREQ(choice_name(PARITY_CRC32_PR1_CCITT, parity_kinds, "unknown"), "crc32-itu");
    EXPECT_STREQ(choice_name(PARITY_CRC32_PR0_CCITT, parity_kinds, "unknown"), "unknown");
    EXPECT_STREQ(choice_name(0, clock_kinds, "type unknown"), "type unknown");
    EXPECT_EQ(choice_name(IF_IFACE_SYNC_SERIAL, interface_kinds, nullptr), nullptr);
}

// Within each table no two entries share a word or a value.
TEST(KeywordTables, WordsAndValuesAreDistinct) {
    const KeywordEntry* tables[] = {interface_kinds, clock_kinds,    lmi_kinds,     parity_kinds,
                                    encoding_kinds,  protocol_kinds, pvc_operations};
    for (const KeywordEntry* table : tables) {
        for (const KeywordEntry* a = table; a->word != nullptr; ++a) {
            for (const KeywordEntry* b = a + 1; b->word != nullptr; ++b) {
                EXPECT_STRNE(a->word, b->word);
                EXPECT_NE(a->value, b->value) << a->word << " and " << b->word;
            }
        }
    }
}

} // namespace
