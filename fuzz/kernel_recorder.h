// The fake kernel of the fuzz harness: the program's calls of socket(), bind(), ioctl(),
// send(), recv(), recvmmsg(), poll(), signalfd() and sigprocmask() are bound to the functions of
// kernel_recorder.cpp at link time (--wrap), which answer them, while a run is on, as the input's
// kernel script says and write down what they saw; the fuzzer reads the log after the run has
// returned. An interface request is answered, and its block checked, by the answering core of the
// tests' fake kernel (tests/fake_kernel/kernel_script.h).
//
// An AF_NETLINK socket is never the kernel's: the program gets a descriptor of a
// non-blocking Unix datagram socket instead, and its send() and recvmmsg() calls on it
// get the link dump of the script (fuzz_input.h), whatever network namespace the fuzzer
// runs in; its recv() calls get the answer to the request for one link's state (-s). Bound
// to the links' announcements, it is the watch's (-w): poll() finds it, or the stand-in of
// the signal descriptor, ready as the script's stream of announcements says, and recv()
// gets them one by one; the signals are never blocked in the fuzzer's own process. Any
// other call on those descriptors fails at once, so a way around the fake cannot pass
// unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <linux/if.h>

#include "fuzz_input.h"

struct RecordedRequest {
    unsigned long code = 0; // SIOCWANDEV or SIOCDEVPRIVATE, or whatever else came
    int fd = -1;
    uint32_t type = 0;
    uint32_t size = 0;
    bool record_null = true;
    bool block_clean = true; // no byte that the request does not use was set
    bool refused = false;
    int error = 0;           // after a refusal: errno as the program finds it
    uint32_t type_after = 0; // the type field as the call left it
    char name[IFNAMSIZ] = {};
    // The first bytes of a record sent in; of a query's buffer, as the answer left it.
    uint8_t record[32] = {};
};

// The record of a request as a `T`, from its first bytes.
template <typename T>
T record_as(const RecordedRequest& r) {
    static_assert(sizeof(T) <= sizeof r.record);
    T value;
    memcpy(&value, r.record, sizeof value);
    return value;
}

struct RecordedSocket {
    int domain = 0;
    int type = 0;
    int protocol = 0;
    int fd = -1;
    bool refused = false;
};

struct KernelLog {
    // Set by the harness before the run.
    KernelScript script;
    bool in_run = false;

    static constexpr int max_sockets = 4;
    int socket_calls = 0; // may exceed max_sockets; only the first ones are kept
    RecordedSocket sockets[max_sockets];
    int inet_fd = -1;    // the first AF_INET socket
    int netlink_fd = -1; // the stand-in of the AF_NETLINK socket

    // Two queries for each link of four lists: a named PVC's or --all's, or a watch's first
    // and a few more; a watch that makes more is checked no further than that.
    static constexpr int max_requests = 8 * KernelScript::max_links + 32;
    int request_count = 0; // may exceed max_requests; only the first ones are kept
    RecordedRequest requests[max_requests];

    // The link dump.
    int send_calls = 0;     // on the netlink socket
    int stray_sends = 0;    // send() on any other descriptor
    size_t sent_length = 0; // of the first send
    uint8_t sent[64] = {};  // its first bytes
    int receive_calls = 0;  // recvmmsg() on the netlink socket
    int stray_receives = 0; // recvmmsg() on any other descriptor
    unsigned first_vlen = 0;
    int pieces_given = 0;
    bool dump_over = false;     // the end of the dump, or its failure, was handed out
    bool read_past_end = false; // recvmmsg() after that: a real socket would block

    // The request for one link's state (-s): recv() on the netlink socket.
    int state_receives = 0;
    int stray_state_receives = 0; // recv() on any other descriptor

    // A watch (-w): the netlink socket bound to the links' announcements, the stand-in of
    // its signal descriptor, and the stream of the script's announcements handed out.
    int events_fd = -1;
    int signal_fd = -1;
    uint32_t bound_groups = 0;
    int binds = 0;
    int signals_blocked = 0; // sigprocmask() calls that block SIGINT, SIGTERM and SIGHUP
    int signalfd_calls = 0;
    int polls = 0;
    int events_given = 0; // the script's announcements handed out, the one that ended it too
    int event_receives = 0;
    int dump_requests = 0;
};

// The link that the message of an announcement describes: the list's link, under its new
// name if the announcement gives one, with the announcement's state.
LinkScript event_link(const KernelScript& script, const EventScript& event);

// The log; reset_kernel_log() clears it for the next run.
KernelLog& kernel_log();
void reset_kernel_log(const KernelScript& script);

// Around a run of the program: the calls are the fake's from begin_run() on; end_run()
// closes the sockets that the run left open.
void begin_run();
void end_run();
