// Frame Relay: the LMI type, the DCE role, and the LMI timers and counters.
#include "command.h"

namespace {

// After the LMI type: dce, or a value word whose field is still 0, with its number.
Take take_lmi_parameter(Cursor& cursor, fr_proto& fr, Rejection& why) {
    if (fr.dce == 0 && cursor.take_keyword("dce")) {
        fr.dce = 1;
        return Take::taken;
    }
    return take_named_value(cursor, lmi_values, fr, why);
}

} // namespace

Parsed parse_frame_relay(Cursor cursor, const ProtocolKind& protocol) {
    Request request = settings_request(protocol.value, protocol.refusal);
    fr_proto& fr = request.record.fr;
    uint32_t lmi = 0;

    while (!cursor.at_end()) {
        if (lmi == 0 && cursor.take_keyword("lmi")) {
            if (!cursor.take_choice(lmi_kinds, lmi)) {
                return rejected(
                    {Reason::invalid_lmi_type, cursor.at_end() ? nullptr : cursor.current()});
            }
            continue;
        }
        // Nothing comes before the LMI type, nor after one that runs no LMI (none).
        Rejection why = cursor.invalid_here(); // kept unless a number is what fails
        Take took = lmi_has_spec(lmi) ? take_lmi_parameter(cursor, fr, why) : Take::absent;
        if (took == Take::taken) {
            continue;
        }
        return rejected(why);
    }

    fill_named_values(lmi_values, fr);
    fr.lmi = static_cast<unsigned short>(lmi); // the table's codes fit (keywords.h)
    request.size = sizeof(fr_proto);
    return accepted(request);
}
