// Whether the JSON form of a report agrees with its text form: each member shows in the text
// as the report spells it, and the text shows nothing that no member accounts for. Nothing
// of it is worked out from the kernel's answers, so that a new member or a new row of a
// table needs no change here: a member the text spells "KEY VALUE", or "KEY" when true, is
// checked as it is; one whose key is no word of the command language and that the text
// does not show is JSON's alone.
#pragma once

#include <set>
#include <string>

#include "json_reader.h"

// The words of the command language: the lower-case words of the usage text's grammar.
std::set<std::string> grammar_words(const std::string& usage);

// Whether `object`, the JSON object of the report of `name`, agrees with `text`, the lines
// of the text report of the same answers; why not in `why`.
bool agrees_with_text(const JsonValue& object, const std::string& name, const std::string& text,
                      const std::set<std::string>& grammar, std::string& why);
