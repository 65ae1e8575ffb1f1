#include "command.h"

namespace {

// Their first words are distinct, so at most one takes a line; the order is the one in
// which the usage text lists them.
constexpr Parsed (*commands[])(Cursor) = {
    parse_physical,
    parse_protocol,
    parse_pvc,
    parse_private,
};

} // namespace

Parsed parse_command(Cursor cursor) {
    for (auto* command : commands) {
        Parsed parsed = command(cursor);
        if (parsed.outcome != Parsed::Outcome::not_this_command) {
            return parsed;
        }
    }
    return not_this_command();
}
