// Frame Relay: the LMI type, the DCE role, and the LMI timers and counters.
#include "command.h"

namespace {

constexpr uint32_t lmi_value_min = 1;
constexpr uint32_t lmi_value_max = 1000;

// The five LMI values, their words and the defaults sent for those not given.
struct LmiValue {
    const char* word;
    uint32_t fr_proto::*field;
    uint32_t fallback;
};

constexpr LmiValue lmi_values[] = {
    {"t391", &fr_proto::t391, 10}, {"t392", &fr_proto::t392, 15}, {"n391", &fr_proto::n391, 6},
    {"n392", &fr_proto::n392, 3},  {"n393", &fr_proto::n393, 4},
};

// After the LMI type: dce, or a value word whose field is still 0, with its number.
Take take_lmi_parameter(Cursor& cursor, fr_proto& fr, Rejection& why) {
    if (fr.dce == 0 && cursor.take_keyword("dce")) {
        fr.dce = 1;
        return Take::taken;
    }
    for (const LmiValue& value : lmi_values) {
        uint32_t& field = fr.*value.field;
        if (field != 0) {
            continue;
        }
        Take took = cursor.take_number(value.word, field, lmi_value_min, lmi_value_max, why);
        if (took != Take::not_mine) {
            return took;
        }
    }
    return Take::not_mine;
}

} // namespace

Parsed parse_frame_relay(Cursor cursor) {
    Request request = settings_request(IF_PROTO_FR, "Unable to set FR protocol information");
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
        // Nothing comes before the LMI type, and nothing after the type none.
        Rejection why = cursor.invalid_here(); // kept unless a number is what fails
        Take took = lmi > LMI_NONE ? take_lmi_parameter(cursor, fr, why) : Take::not_mine;
        if (took == Take::taken) {
            continue;
        }
        return rejected(why);
    }

    for (const LmiValue& value : lmi_values) {
        if (fr.*value.field == 0) {
            fr.*value.field = value.fallback;
        }
    }
    fr.lmi = static_cast<unsigned short>(lmi); // at most LMI_CCITT
    request.size = sizeof(fr_proto);
    return accepted(request);
}
