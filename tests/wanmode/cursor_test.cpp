// The argument cursor's operations, called directly on a command line of our own.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cursor.h"
#include "keyword_tables.h"
#include "undefined_codes.h"

namespace {

// A command line of our own, and a cursor over it, as the entry makes after the name.
class Tokens {
  public:
    // argv_ keeps pointers into the strings of storage_, so the loop takes each token by
    // reference; a copy would leave pointers to strings that are gone. For the same reason
    // storage_ must not change after this, and a copied Tokens would still point into the
    // original's strings.
    Tokens(std::vector<std::string> tokens) : storage_(std::move(tokens)) {
        for (auto& token : storage_) {
            argv_.push_back(token.data());
        }
        // Stands one past the last token, as in main's argv. With no tokens it is the sole
        // element, so data() still points at a real entry.
        argv_.push_back(nullptr);
    }
    // The count comes from storage_, since argv_ is one longer by its closing null.
    Cursor cursor() const { return Cursor(argv_.data(), static_cast<int>(storage_.size())); }
    // How many tokens `cursor` has consumed.
    long consumed(const Cursor& cursor) const {
        // The size is cast before the subtraction to keep the unsigned size_t out of it. Two
        // tokens with one left give 1.
        return static_cast<long>(storage_.size()) - cursor.left();
    }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

TEST(Cursor, KeywordMatchesExactlyAndConsumesOnlyOnMatch) {
    Tokens line({"clock", "int"});
    Cursor cursor = line.cursor();
    // Near misses by case, by a missing letter and by an extra one. All run on the same cursor, so
    // the count of 0 below covers the three together.
    EXPECT_FALSE(cursor.take_keyword("Clock"));
    EXPECT_FALSE(cursor.take_keyword("cloc"));
    EXPECT_FALSE(cursor.take_keyword("clocks"));
    EXPECT_EQ(line.consumed(cursor), 0);
    EXPECT_TRUE(cursor.take_keyword("clock"));
    EXPECT_EQ(line.consumed(cursor), 1);
    EXPECT_EQ(cursor.left(), 1);
    EXPECT_STREQ(cursor.current(), "int");
}

TEST(Cursor, KeywordWithNoTokenLeft) {
    Tokens none({});
    Cursor empty = none.cursor();
    EXPECT_TRUE(empty.at_end());
    EXPECT_FALSE(empty.take_keyword("clock"));
    // The token is there, but counted as consumed.
    char clock[] = "clock";
    char* argv[] = {clock, nullptr};
    // The count is 0 although argv[0] is not null: the end must be told from the count, not only
    // from a null pointer.
    Cursor past(argv, 0);
    EXPECT_TRUE(past.at_end());
    EXPECT_FALSE(past.take_keyword("clock"));
}

TEST(Cursor, ChoiceWritesTheValueOfTheMatchingWord) {
    Tokens line({"txfromrx"});
    Cursor cursor = line.cursor();
    uint32_t out = 77;
    EXPECT_TRUE(cursor.take_choice(clock_kinds, out));
    EXPECT_EQ(out, uint32_t{CLOCK_TXFROMRX});
    EXPECT_TRUE(cursor.at_end());
}

TEST(Cursor, ChoiceLeavesOutAloneWhenNothingMatches) {
    // A table whose one row has a null word. It must match nothing, not even the empty token in
    // the list below.
    constexpr KeywordEntry empty[] = {{nullptr, 0}};
    // Shared by all ten calls and checked once at the end, so a write by any of them shows there.
    uint32_t out = 77;
    for (const char* token : {"INT", "in", "", "v35"}) {
        SCOPED_TRACE(token);
        Tokens line({token});
        Cursor cursor = line.cursor();
        EXPECT_FALSE(cursor.take_choice(clock_kinds, out));
        EXPECT_FALSE(cursor.take_choice(empty, out));
        EXPECT_EQ(line.consumed(cursor), 0);
    }
    Tokens none({});
    Cursor cursor = none.cursor();
    EXPECT_FALSE(cursor.take_choice(clock_kinds, out));
    EXPECT_FALSE(cursor.take_choice(empty, out));
    EXPECT_EQ(out, 77u);
}

TEST(Cursor, NumberAfterItsWord) {
    // The word and its number are consumed together, and "lb" stays: 2 of 3 tokens. Leading zeros
    // do not mean octal.
    Tokens line({"rate", "007", "lb"});
    Cursor cursor = line.cursor();
    uint32_t out = 0;
    Rejection why;
    EXPECT_EQ(cursor.take_number("rate", out, 1, 1000, why), Take::taken);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(line.consumed(cursor), 2);
}

TEST(Cursor, NumberIsNotMineAndConsumesNothingWhenNotItsWord) {
    uint32_t out = 5;
    Rejection why;
    Tokens line({"timeout", "7"});
    Cursor cursor = line.cursor();
    EXPECT_EQ(cursor.take_number("interval", out, 1, 100, why), Take::absent);
    EXPECT_EQ(line.consumed(cursor), 0);
    Tokens none({});
    Cursor empty = none.cursor();
    EXPECT_EQ(empty.take_number("interval", out, 1, 100, why), Take::absent);
    // A null word asks for a bare number. At the end of the line that is absent, whereas a matched
    // word with nothing after it is rejected as missing_parameter.
    EXPECT_EQ(empty.take_number(nullptr, out, 0, 1023, why), Take::absent);
    EXPECT_EQ(out, 5u);
}

// Accepted tokens: what "%u%c" reads as exactly one conversion.
TEST(Cursor, NumberTokensThatAreAccepted) {
    struct Case {
        const char* token;
        uint32_t min, max, expected;
    };
    // A minus sign negates modulo 2^32, and the bounds apply to the result: "-1" becomes
    // 4294967295 and passes only because max is that high, while "-4294967295" becomes 1. Leading
    // zeros do not count towards overflow, however many there are.
    const Case cases[] = {
        {"1", 1, 1000, 1},
        {"1000", 1, 1000, 1000},
        {"007", 1, 1000, 7},
        {" 7", 1, 1000, 7},
        {"\t\n7", 1, 1000, 7},
        // Every character that isspace() takes in the C locale may lead.
        {"\r7", 1, 1000, 7},
        {"\v7", 1, 1000, 7},
        {"\f7", 1, 1000, 7},
        {" \t\n\v\f\r+7", 1, 1000, 7},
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
        // The extra token shows that exactly one is consumed, not the rest of the line.
        Tokens line({c.token, "next"});
        Cursor cursor = line.cursor();
        uint32_t out = 0;
        Rejection why;
        EXPECT_EQ(cursor.take_number(nullptr, out, c.min, c.max, why), Take::taken);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(line.consumed(cursor), 1);
    }
}

// Rejected tokens give the reason, the token and the bounds that the message shows.
TEST(Cursor, NumberTokensThatAreRejected) {
    struct Case {
        std::vector<std::string> tokens;
        uint32_t min, max;
        Reason reason;
        uint32_t value; // of an out-of-range number
    };
    // Anything after the digits spoils the token: "0x10" reads as 0 with "x10" left over, and even
    // a trailing space counts. "-1" is a valid number, refused here as 4294967295 against a max of
    // 1000. "4294967297" would wrap to 1, which is within its bounds, so overflow has to be caught
    // before the value is cut to 32 bits.
    const Case cases[] = {
        {{"t391"}, 1, 1000, Reason::missing_parameter, 0},
        {{"t391", "7 "}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "7x"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", ""}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "0x10"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "1.5"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "-"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "+-1"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "- 1"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "ten"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "\a7"}, 1, 1000, Reason::invalid_parameter, 0},
        {{"t391", "0"}, 1, 1000, Reason::out_of_range, 0},
        {{"t391", "1001"}, 1, 1000, Reason::out_of_range, 1001},
        {{"t391", "-1"}, 1, 1000, Reason::out_of_range, 4294967295u},
        // Past 32 bits the token is named as given, not as some wrapped value.
        {{"t391", "4294967296"}, 1, 1000, Reason::too_large, 0},
        {{"t391", "4294967297"}, 1, 4294967295u, Reason::too_large, 0},
        {{"t391", " -99999999999999999999999"}, 1, 1000, Reason::too_large, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back());
        Tokens line(c.tokens);
        Cursor cursor = line.cursor();
        uint32_t out = 0;
        Rejection why;
        // An ASSERT, because the checks below read `why`, which has a meaning only after a
        // rejection. A failure ends the test and skips the remaining cases.
        ASSERT_EQ(cursor.take_number("t391", out, c.min, c.max, why), Take::rejected);
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(out, 0u);
        // There is no offending token to name here, and back() is the word "t391" itself, so the
        // comparison below would not fit.
        if (c.reason == Reason::missing_parameter) {
            EXPECT_EQ(why.token, nullptr);
            continue;
        }
        EXPECT_STREQ(why.token, c.tokens.back().c_str());
        if (c.reason != Reason::invalid_parameter) {
            EXPECT_EQ(why.min, c.min);
            EXPECT_EQ(why.max, c.max);
        }
        // For too_large the 0 in the table is only a filler: no 32-bit value exists to compare.
        if (c.reason == Reason::out_of_range) {
            EXPECT_EQ(why.value, c.value);
        }
    }
}

TEST(ParseNumber, TellsOverflowFromNoNumber) {
    uint32_t out = 9;
    // Overflow gives 1 and anything that is not exactly one number gives -1. The trailing "x"
    // outweighs the overflow in the next call, and none of the three writes to out.
    EXPECT_EQ(parse_number("4294967296", &out), 1);
    EXPECT_EQ(parse_number("99999999999999999999x", &out), -1);
    EXPECT_EQ(parse_number("", &out), -1);
    EXPECT_EQ(out, 9u);
}

TEST(ChoiceName, FindsTheFirstWordOfAValueOrTheFallback) {
    EXPECT_STREQ(choice_name(IF_IFACE_E1, interface_kinds, nullptr), "e1");
    EXPECT_STREQ(choice_name(PARITY_CRC32_PR1_CCITT, parity_kinds, "unknown"), "crc32-itu");
    EXPECT_STREQ(choice_name(undefined_parity, parity_kinds, "unknown"), "unknown");
    EXPECT_STREQ(choice_name(0, clock_kinds, "type unknown"), "type unknown");
    // The fallback comes back just as passed, null included, so a caller that passes null has to
    // test the result before printing it.
    EXPECT_EQ(choice_name(IF_IFACE_SYNC_SERIAL, interface_kinds, nullptr), nullptr);
}

// Within each table no two entries share a word or a value.
TEST(KeywordTables, WordsAndValuesAreDistinct) {
    for (const Table& table : keyword_tables()) {
        for (size_t a = 0; a < table.rows.size(); ++a) {
            // Starting at a + 1 compares each pair once and no row with itself.
            for (size_t b = a + 1; b < table.rows.size(); ++b) {
                EXPECT_NE(table.rows[a].word, table.rows[b].word) << table.name;
                // choice_name gives the first word of a value, so a second row with the same value
                // could never be named by it.
                EXPECT_NE(table.rows[a].value, table.rows[b].value)
                    << table.rows[a].word << " and " << table.rows[b].word;
            }
        }
    }
}

} // namespace
