// Whether bytes are well-formed UTF-8, which systemd asks of every value it reads.
#pragma once

#include <string_view>

// True when `text` is UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view text);
