// The answering core of the fake kernel: what a test scripts for the interface requests,
// the log line of each request, and the answer. Shared by the scripted kernel on wanmode's
// seam (the in-process tests', and the fuzz harness's, which builds its replies from its own
// script) and the preloaded library; it needs no heap, so that it runs inside a program whose
// allocations are counted.
//
// A script is a list of replies, "R;R;...", taken in order; past its end, "ok":
//   ok           success; the request block is left as it is
//   errno=N      failure with errno N; nothing is copied back, as on Linux
//   ret=N        the call returns N and leaves errno alone
//   reply=KIND:HEX  success; the kind is set to KIND and the bytes HEX are copied into the
//                caller's record (at most its size), as a query answers; for SIOCGIFFLAGS,
//                KIND is the flags
//
// Log lines:
//   SIOCWANDEV name=NAME type=0xT size=S data=HEX|null|out [dirty]
//   SIOCDEVPRIVATE name=NAME type=0xT size=S data=HEX|null|out [dirty]
//   SIOCGIFFLAGS name=NAME           answered with flags 0 (down), or reply=FLAGS
//   SIOCSIFFLAGS name=NAME flags=0xF
//   SIOCSIFNAME name=NAME newname=NEW
// "out" stands for the record of a query, which the program hands in to be filled;
// "dirty" says that a byte of the request block that must be zero was not.
#pragma once

#include <stddef.h>

#include <linux/if.h>

// The requests the core answers.
bool is_interface_request(unsigned long code);

// Whether a link request of this type is a query: its record is the caller's, to be filled.
bool is_link_query(unsigned type);

// Every byte of the block that the request does not use is still the zero it started
// with: those after the name's NUL, and those after the settings in the union.
bool block_is_clean(const ifreq& block);

// Writes the log line of the interface request `code` with `block` into `line`.
void describe_request(unsigned long code, const ifreq& block, char* line, size_t size);

// What the call does: returns `result`, with errno set to `error` unless that is 0.
struct ScriptedAnswer {
    int result;
    int error;
};

// One reply, as a script line says it or a fake builds it.
struct Reply {
    enum Kind { ok, fail, ret, answer } kind = ok;
    int number = 0;                       // fail: the errno; ret: what the call returns
    unsigned kind_code = 0;               // answer: the kind, or the flags of SIOCGIFFLAGS
    const unsigned char* bytes = nullptr; // answer: copied into the caller's record
    size_t length = 0;
};

// Answers the request `code` with `reply`: a refusal leaves the block as it is; an answer
// sets the kind and copies its bytes into the caller's record, at most the record's size.
ScriptedAnswer apply_reply(const Reply& reply, unsigned long code, ifreq& block);

// Answers the request `code` with the reply at `index` (from 0) of `script` (null: none).
ScriptedAnswer answer_request(const char* script, unsigned index, unsigned long code, ifreq& block);

// What the call does with errno: sets it to the answer's error unless that is 0, and
// returns the answer's result.
int return_answer(const ScriptedAnswer& answer);

// Fills the stack below the caller with a pattern, so that a record the program fails to
// clear before the kernel fills part of it shows up in what it prints. Called where the
// socket is made.
void paint_stack();
