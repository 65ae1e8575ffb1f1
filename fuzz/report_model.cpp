/*
 * Works out how a report must end from the errors its requests met, and compares a JSON string
 * with the raw bytes it stands for. The first query that counts as failed decides the ending and
 * the message; when none does, the report keeps its default, listed with no message. The string
 * check is separate: it walks the bytes and the decoded characters side by side and stops at the
 * first difference.
 */
#include "report_model.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include <vector>

#include "keywords.h"

namespace {

std::string code_point(uint32_t code) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

} // namespace

bool protocol_asked(const RecordedRequest& iface) {
    return !iface.refused || iface.error == EINVAL;
}

ExpectedReport expected_report(const RecordedRequest& iface, const RecordedRequest* proto,
                               const ExpectedState* state, bool in_list) {
    ExpectedReport report;
    // A null `proto` is itself the sign that the first query failed, so pass null just when
    // protocol_asked is false; `iface` is not looked at otherwise.
    if (proto == nullptr) {
        const bool skipped = iface.error == EOPNOTSUPP || iface.error == ENODEV;
        report.end = in_list && skipped ? ReportEnd::skipped : ReportEnd::failed;
        report.message =
            std::string("unable to get interface information: ") + strerror(iface.error) + "\n";
    } else if (proto->refused && proto->error != EINVAL) {
        // EOPNOTSUPP is a failure here even in a list, unlike at the first query. EINVAL is no
        // failure and goes on to the state.
        report.end = in_list && proto->error == ENODEV ? ReportEnd::skipped : ReportEnd::failed;
        report.message =
            std::string("unable to get protocol information: ") + strerror(proto->error) + "\n";
    } else if (state != nullptr && state->error != 0) {
        report.end = ReportEnd::failed;
        report.message = std::string("unable to get link state: ") + strerror(state->error) + "\n";
    }
    return report;
}

bool string_holds(const JsonValue& value, const std::string& bytes, std::string& why) {
    if (value.kind != JsonValue::Kind::string) {
        why = std::string(kind_name(value.kind)) + " where a string belongs";
        return false;
    }
    // `next` counts characters and `at` counts bytes: the two bytes C3 A9 move `at` by two and
    // `next` by one.
    size_t next = 0;
    for (size_t at = 0; at < bytes.size();) {
        uint32_t code = 0;
        const bool valid = next_utf8(bytes, at, code);
        if (!valid) {
            code = static_cast<unsigned char>(bytes[at++]);
        }
        const std::string where = " at character " + std::to_string(next) + " of " + value.token;
        if (next >= value.chars.size()) {
            why = "the string ends early" + where;
            return false;
        }
        const JsonChar& ch = value.chars[next++];
        if (ch.code != code) {
            why = code_point(ch.code) + " in place of " + code_point(code) +
                  (valid ? "" : " (a byte that is no UTF-8)") + where;
            return false;
        }
        const bool must_escape = !valid || code < 0x20 || code == '"' || code == '\\';
        const bool may_escape = must_escape || code == 0x7f || (code >= 0x80 && code <= 0x9f);
        // The byte E9 alone must come escaped as U+00E9, while C3 A9, the same code point in valid
        // UTF-8, must come literal.
        if (must_escape != ch.escaped && !(may_escape && ch.escaped)) {
            why = code_point(code) + (ch.escaped ? " escaped" : " not escaped") + where;
            return false;
        }
    }
    if (next != value.chars.size()) {
        why = "the string goes on past its bytes: " + value.token;
        return false;
    }
    return true;
}
