// The settings report: the kernel's answers to the two queries read into a value, then
// printed as an interface line and a protocol line on standard output.
#pragma once

#include <cstdint>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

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

// What the two queries gave. The protocol query is made unless the interface query was
// refused with an error other than EINVAL.
struct LinkSettings {
    QueryResult interface_query;
    uint32_t interface_kind; // after a refusal still IF_GET_IFACE, as Linux copies nothing
    te1_settings line;
    bool protocol_asked;
    QueryResult protocol_query;
    uint32_t protocol_kind;
    ProtocolRecord protocol;
};

// Issues the queries on `sock` with `block` (which holds the interface name).
LinkSettings read_settings(int sock, ifreq& block);

// The report's lines on standard output, and the run's status: 1 when a query failed
// with an error other than EINVAL.
int print_settings(const char* name, const LinkSettings& settings);

// The whole report: reads, prints, closes the socket and ends the run.
[[noreturn]] void report_settings(int sock, ifreq& block);
