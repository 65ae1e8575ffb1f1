// A request to the kernel as a value: what a settings command makes of its tokens, sent
// from one place, send_request.
#pragma once

#include <stdio.h>

#include <cstdint>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>

#include "kernel.h"
#include "rejection.h"

// Every settings record a request may carry, as the kernel lays it out.
union SettingsRecord {
    sync_serial_settings sync;
    te1_settings te1;
    raw_hdlc_proto raw_hdlc;
    cisco_proto cisco;
    fr_proto fr;
    fr_proto_pvc pvc;
};

struct Request {
    unsigned long code;    // SIOCWANDEV or SIOCDEVPRIVATE
    uint32_t kind;         // if_settings.type
    uint32_t size;         // the bytes of `record` sent; 0: no record, and a null pointer
    SettingsRecord record; // all zero but what the command set, padding included
    const char* refusal;   // the words before the system's text when the kernel refuses
    bool closes_socket;    // the socket is closed once the kernel has taken the request
};

// An SIOCWANDEV request of `kind` with an all-zero record and no size yet.
Request settings_request(uint32_t kind, const char* refusal);
// The driver-private request: the kind alone, no record.
Request private_request(uint32_t kind);

// Points `block`'s settings at the request's kind and record.
void load_request(ifreq& block, Request& request);

// Sends the request to `kernel` with `block` (which holds the interface name): status 0,
// or the refusal message on `err` and status 1.
int send_request(const Kernel& kernel, ifreq& block, Request& request, FILE* err);

// What a settings command makes of the tokens after the interface name.
struct Parsed {
    enum class Outcome : uint8_t {
        not_this_command, // the line is another command's, or none's; nothing has happened
        rejected,         // this command, with a word that fails
        request,          // this command, complete: the request to send
        named,            // a PVC command with a name: the request and the name, for named_pvc.h
    };
    Outcome outcome;
    Rejection rejection;
    Request request;
    const char* name; // the PVC's name, when named
};

inline Parsed not_this_command() {
    return {Parsed::Outcome::not_this_command, {}, {}, nullptr};
}
inline Parsed rejected(Rejection why) {
    return {Parsed::Outcome::rejected, why, {}, nullptr};
}
inline Parsed accepted(const Request& request) {
    return {Parsed::Outcome::request, {}, request, nullptr};
}
inline Parsed named(const Request& request, const char* name) {
    return {Parsed::Outcome::named, {}, request, name};
}
