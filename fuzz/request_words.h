// The words of the command language that build a request, worked back from the request as
// the kernel got it, for the harness's check that a request sent is one the grammar builds:
// parsed again, the words must give the same request, byte for byte.
#pragma once

#include <string>
#include <vector>

#include "scripted_kernel.h" // RecordedRequest

// The tokens after the interface name of a command that makes `r`, or false when no words
// can: a code that no table has, a value no word sets.
bool words_of_request(const RecordedRequest& r, std::vector<std::string>& words);

// Whether the words of `r`, parsed as the program parses them, give `r` itself: false with
// what differs in `why`.
bool grammar_builds(const RecordedRequest& r, std::string& why);
