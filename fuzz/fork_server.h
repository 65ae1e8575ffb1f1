// The fork server of the fuzz harness. A fuzzer process that has run for a while maps a
// lot of memory, and forking it for every input costs more than the run itself. So a
// server is forked once, while the fuzzer is still small; for every input it forks a
// child that builds the argument vector and runs wanmode_main, waits for it, and reports
// how it ended. The child's standard output and error go to memory files that the
// fuzzer reads; what it asked of the kernel is in the shared kernel log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RunOutcome {
    int wait_status = 0;
    std::string out;
    std::string err;
};

// The exit status of a child whose call of the entry came back.
constexpr int entry_returned_status = 87;

// Starts the server; call once, early. The kernel log must be mapped before.
void start_fork_server();

// Runs the program on the arguments of `data` (fuzz_input.h) in a fresh child.
RunOutcome run_input(const uint8_t* data, size_t size);
