// How wanmode's report of one interface ends, worked out from what its queries got in the
// fake kernel's log: listed, failed or, with --all, skipped, and the message of a failure.
// What a listed report holds is for its two forms to agree on (text_agreement.h), and for
// wanmode's own tests to pin.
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

// Whether the JSON string `value` holds `bytes` as the JSON form of the report writes
// them: valid UTF-8 as it is (printable ASCII and multi-byte characters literal), `"`,
// `\` and control characters escaped, a byte that is no part of valid UTF-8 as the escape
// of the code point of its value. DEL and the C1 controls may be either.
bool string_holds(const JsonValue& value, const std::string& bytes, std::string& why);
