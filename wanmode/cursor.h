// The argument cursor: the tokens of the command line not yet consumed, and the
// operations through which every parser reads them. A token is one whole argument,
// compared exactly; the cursor only ever moves forward. Each command gets its own copy,
// so a command that finds the line is not its own has consumed nothing of it.
#pragma once

#include <string.h>

#include <cstdint>

#include "keywords.h"
#include "rejection.h"

// What an attempt to take a word and its number did.
enum class Take : uint8_t {
    absent,   // the current token is not the word (or none is left): nothing consumed
    taken,    // the word and a valid number were consumed
    rejected, // the word was there, but its number is missing, malformed or out of range
};

class Cursor {
  public:
    Cursor(char* const* tokens, int count) : next_(tokens), left_(count) {}

    bool at_end() const { return left_ <= 0; }
    int left() const { return left_; }
    // The current token; only while !at_end().
    const char* current() const { return *next_; }

    bool take_keyword(const char* word);
    // Takes the current token, whatever it is; only while !at_end().
    const char* take_token();
    // Takes the current token if it is the word of a row of `table`: that row, or null.
    template <class Row>
    const Row* take_row(const Row* table);
    // The same, with the row's code in `out`.
    template <class Row>
    bool take_choice(const Row* table, uint32_t& out);
    // With a word, takes the word and a number after it; with a null word, a number alone.
    // Once the word is taken (or at once with a null word) a missing, malformed or
    // out-of-range number gives `rejected`, with the reason in `why`.
    Take take_number(const char* word, uint32_t& out, uint32_t min, uint32_t max, Rejection& why);

    // The rejection of the current token as a word that no rule of the command takes.
    Rejection invalid_here() const { return {Reason::invalid_parameter, current()}; }

  private:
    void consume();

    char* const* next_;
    int left_;
};

template <class Row>
const Row* Cursor::take_row(const Row* table) {
    if (at_end()) {
        return nullptr;
    }
    for (; table->word != nullptr; ++table) {
        if (strcmp(current(), table->word) == 0) {
            consume();
            return table;
        }
    }
    return nullptr;
}

template <class Row>
bool Cursor::take_choice(const Row* table, uint32_t& out) {
    const Row* row = take_row(table);
    if (row != nullptr) {
        out = row->value;
    }
    return row != nullptr;
}

// Reads a decimal number as an unsigned 32-bit value: optional white space, an optional
// sign, digits and nothing else. A minus sign negates modulo 2^32. Returns 0, or -1 when
// the text is no number, or 1 when its digits stand for 2^32 or more.
int parse_number(const char* text, uint32_t* out);
