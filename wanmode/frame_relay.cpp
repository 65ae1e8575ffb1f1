// Frame Relay: the LMI type, the DCE role, and the LMI timers and counters.
#include <errno.h>
#include <string.h>

#include <linux/sockios.h>

#include "commands.h"
#include "cursor.h"
#include "exits.h"
#include "link_request.h"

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
bool take_lmi_parameter(fr_proto& fr) {
    if (fr.dce == 0 && take_keyword("dce") == 0) {
        fr.dce = 1;
        return true;
    }
    for (const LmiValue& value : lmi_values) {
        uint32_t& field = fr.*value.field;
        if (field == 0 && take_number(value.word, &field, lmi_value_min, lmi_value_max) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void apply_frame_relay() {
    fr_proto fr;
    memset(&fr, 0, sizeof fr);
    uint32_t lmi = 0;

    while (tokens_left > 0) {
        if (lmi == 0 && take_keyword("lmi") == 0) {
            if (take_choice(lmi_kinds, &lmi) != 0) {
                fail_exit("Invalid LMI type: %s\n", tokens_left > 0 ? *next_token : "(missing)");
            }
            continue;
        }
        // Nothing comes before the LMI type, and nothing after the type none.
        if (lmi <= LMI_NONE || !take_lmi_parameter(fr)) {
            fail_exit("Invalid parameter: %s\n", *next_token);
        }
    }

    for (const LmiValue& value : lmi_values) {
        if (fr.*value.field == 0) {
            fr.*value.field = value.fallback;
        }
    }
    fr.lmi = static_cast<unsigned short>(lmi); // at most LMI_CCITT
    attach_record(&fr, sizeof fr);
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to set FR protocol information: %s\n", strerror(errno));
    }
}
