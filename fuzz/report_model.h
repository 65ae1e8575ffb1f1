// What wanmode's report of one interface must be, worked out from what its queries got in
// the fake kernel's log: whether it is listed, fails or, with --all, is skipped; the
// message of a failure; and every member of its JSON object, in order, with its value.
// The words, and which kinds carry which members, come from the program's tables
// (keywords.h), so that a new row is checked as soon as it is added; the rows themselves
// are checked against the kernel's codes by wanmode's own tests.
#pragma once

#include <cstdint>
#include <string>

#include "json_reader.h"
#include "fuzz_input.h"
#include "scripted_kernel.h" // RecordedRequest

enum class ReportEnd : uint8_t { listed, failed, skipped };

// What -s adds to a report: the state that its request got, or the errno of its failure.
struct ExpectedState {
    int error = 0;
    StateScript state;
};

struct ExpectedReport {
    ReportEnd end = ReportEnd::listed;
    std::string message; // of a failure: "unable to get ... information: REASON\n"
};

// Whether the protocol query must follow the interface query `iface`: unless that was
// refused for another reason than EINVAL.
bool protocol_asked(const RecordedRequest& iface);

// The report of an interface whose interface query is `iface` and protocol query `proto`
// (null when not asked), and with -s `state` (else null). `in_list`: one of --all's, which
// skips an interface that answers EOPNOTSUPP or ENODEV to the first query, or ENODEV to the
// second.
ExpectedReport expected_report(const RecordedRequest& iface, const RecordedRequest* proto,
                               const ExpectedState* state, bool in_list);

// Whether `object` is the JSON object of a listed report of `name` with these queries and,
// unless null, this state.
bool object_matches(const JsonValue& object, const std::string& name, const RecordedRequest& iface,
                    const RecordedRequest& proto, const ExpectedState* state, std::string& why);

// What a watch compares to tell a change: the members of the report of `name` with these
// queries and this state, as the JSON form has them, or with `text` as far as the text form
// shows them (the codes of unknown clocks, encodings, parities, LMIs and operational
// states it does not, and an interface without physical settings reads as one of code 1).
std::string report_signature(const std::string& name, const RecordedRequest& iface,
                             const RecordedRequest& proto, const ExpectedState& state, bool text);

// Whether the JSON string `value` holds `bytes` as the JSON form of the report writes
// them: valid UTF-8 as it is (printable ASCII and multi-byte characters literal), `"`,
// `\` and control characters escaped, a byte that is no part of valid UTF-8 as the escape
// of the code point of its value. DEL and the C1 controls may be either.
bool string_holds(const JsonValue& value, const std::string& bytes, std::string& why);
