// The answering core of the fake kernel: what a test scripts for the interface requests,
// the log line of each request, and the answer. Shared by the in-process scripted kernel
// and the preloaded library; it needs no heap, so that it runs inside a program whose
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

// Writes the log line of the interface request `code` with `block` into `line`.
void describe_request(unsigned long code, const ifreq& block, char* line, size_t size);

// What the call does: returns `result`, with errno set to `error` unless that is 0.
struct ScriptedAnswer {
    int result;
    int error;
};

// Answers the request `code` with the reply at `index` (from 0) of `script` (null: none).
ScriptedAnswer answer_request(const char* script, unsigned index, unsigned long code, ifreq& block);

// Fills the stack below the caller with a pattern, so that a record the program fails to
// clear before the kernel fills part of it shows up in what it prints. Called where the
// socket is made.
void paint_stack();
