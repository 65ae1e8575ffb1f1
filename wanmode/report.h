// The settings report: the kernel's answers to the two queries read into a value, then
// printed as an interface line and a protocol line on the run's output.
#pragma once

#include <errno.h>

#include <cstdint>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include "hint.h"
#include "kernel.h"
#include "printer.h"
#include "report_format.h"
#include "streams.h"

// The protocol records a query may answer with.
union ProtocolRecord {
    raw_hdlc_proto raw_hdlc;
    cisco_proto cisco;
    fr_proto fr;
    fr_proto_pvc_info pvc;
};

// The outcome of one query: answered, or refused with errno's value at that moment.
struct QueryResult {
    bool answered;
    int error;
};

// What the two queries gave, and with -s the link's state.
struct LinkSettings {
    QueryResult interface_query;
    uint32_t interface_kind; // after a refusal still IF_GET_IFACE, as Linux copies nothing
    te1_settings line;
    QueryResult protocol_query; // when protocol_asked()
    uint32_t protocol_kind;
    ProtocolRecord protocol;
    bool state_shown; // -s: the state line follows the protocol line
    int state_error;  // 0, or why the state could not be had
    LinkState state;
};

// A query refused with EINVAL tells only that the interface has no settings of that kind:
// the report goes on. The protocol query is therefore made unless the interface query was
// refused for another reason.
inline bool protocol_asked(const LinkSettings& settings) {
    return settings.interface_query.answered || settings.interface_query.error == EINVAL;
}

// Sends the queries to `kernel` with `block` (which holds the interface name).
LinkSettings read_settings(const Kernel& kernel, ifreq& block);

// A query was refused for another reason than EINVAL, or the state could not be had: the
// report is not whole.
bool report_failed(const LinkSettings& settings);

// The report's lines, each as text (after the "NAME: " prefix, with its line end) or as the
// members of the JSON object: the physical settings; the protocol as a query answers it,
// a PVC's included; the protocol, or "no protocol set" when the interface has none.
void print_interface(Printer& out, const LinkSettings& settings);
void print_protocol(Printer& out, uint32_t kind, const ProtocolRecord& record);
void print_protocol_line(Printer& out, const LinkSettings& settings);

// The message of the query that failed, "unable to get ... information: REASON", and that
// query as a refusal, for its hint.
void write_query_failure(FILE* out, const LinkSettings& settings);
Refusal failed_query(const LinkSettings& settings);

// One interface's report: its two lines and with -s its state line (or, when a request
// failed, the lines up to the failure) in text, its object in JSON, on `out`, which writes
// to `streams.out`. A failed report has no object; its message goes to `streams.err`
// instead. Returns 1 when the report failed, else 0.
int print_settings(Printer& out, const Streams& streams, const char* name,
                   const LinkSettings& settings);

// Whether the interface answers the generic HDLC request, as --all takes it: its interface
// query is not refused with EOPNOTSUPP (lo, Ethernet) or ENODEV (gone), nor its protocol
// query with ENODEV.
bool answers_generic_hdlc(const LinkSettings& settings);

// A report that has not failed, without an object around it: its lines in text, its
// members in JSON.
void print_report(Printer& out, const char* name, const LinkSettings& settings);

// The message of a failed report, "NAME: " first, as a line of its own on `out`.
void write_report_failure(FILE* out, const char* name, const LinkSettings& settings);

// The whole report of the interface `name`: reads, prints, closes the socket and returns
// the run's status. The report shows the name as given: the kernel may hand the block back
// with its name cut at a colon.
int report_settings(const Kernel& kernel, ifreq& block, const char* name, ReportFormat format,
                    const Streams& streams);
