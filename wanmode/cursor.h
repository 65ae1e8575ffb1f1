// The argument cursor: the tokens of the command line not yet consumed, and the
// operations through which every parser reads them. A token is one whole argument,
// compared exactly; the cursor only ever moves forward.
//
// Each take_* operation returns 0 when it consumed its tokens and -1 when the current
// token is not its own (or none is left), consuming nothing then.
#pragma once

#include <cstdint>

#include "keywords.h"

extern int tokens_left;
extern char** next_token;

int take_keyword(const char* word);
int take_choice(const KeywordEntry* table, uint32_t* out);
// With a word, takes the word and a number after it; with a null word, a number alone.
// Once the word is taken (or at once with a null word) a missing, malformed or
// out-of-range number ends the process with a message.
int take_number(const char* word, uint32_t* out, uint32_t min, uint32_t max);
const char* choice_name(uint32_t value, const KeywordEntry* table, const char* fallback);

// Reads a decimal number as an unsigned 32-bit value: optional white space, an optional
// sign, digits and nothing else. A minus sign negates modulo 2^32. Returns 0, or -1 when
// the text is no number, or 1 when its digits stand for 2^32 or more.
int parse_number(const char* text, uint32_t* out);
