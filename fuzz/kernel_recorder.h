// The fake kernel of the fuzz harness: the program's calls of socket(), ioctl() and exit()
// are bound to the functions of kernel_recorder.cpp at link time (--wrap), which answer
// them as the input's kernel script says and write down what they saw. The log lives in
// memory shared with the forked child that runs the program, so the fuzzer reads it after
// the child has ended.
#pragma once

#include <cstddef>
#include <cstdint>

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
    char name[IFNAMSIZ] = {};
    uint8_t record[32] = {}; // the first bytes of a record sent in, not of a query's
};

struct KernelLog {
    // Set by the harness before the child runs.
    KernelScript script;
    bool in_child = false;

    int socket_calls = 0;
    int socket_args[3] = {0, 0, 0};
    int socket_fd = -1;
    bool socket_refused = false;

    static constexpr int max_requests = 8;
    int request_count = 0; // may exceed max_requests; only the first ones are kept
    RecordedRequest requests[max_requests];

    bool exited = false;
    int exit_status = -1;
};

// The shared log, mapped once; reset() clears it for the next run.
KernelLog& kernel_log();
void reset_kernel_log(const KernelScript& script);

// In the child, before the program starts: the coverage counters start from zero, and
// exit() from now on flushes the program's streams, hands the counters to the fuzzer and
// ends the child at once.
void enter_child();
// In the fuzzer, after a child ended through exit(): takes over the child's coverage.
void take_child_coverage();
