// Runs a built program as a real process, optionally with the fake kernel preloaded,
// and collects what it did: standard output, standard error, exit status and the
// requests that reached the fake kernel.
#pragma once

#include <string>
#include <vector>

struct FakeKernel {
    bool enabled = true;
    std::string replies;  // FAKE_KERNEL_REPLIES: the scripted answers, ';'-separated
    int socket_errno = 0; // FAKE_KERNEL_SOCKET
    int open_errno = 0;   // FAKE_KERNEL_OPEN
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;                   // exit status, or 128 + signal number when killed
    std::vector<std::string> requests; // the fake kernel's log, one line per request
};

// The path of a built program, such as "wanmode".
std::string program_path(const std::string& name);

// Runs `program` with `args` (not including argv[0]) under the fake kernel `kernel`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const FakeKernel& kernel = {});

// Runs a command line through /bin/sh and returns what it printed and its status.
RunResult run_shell(const std::string& command);

// The log lines of the requests that concern the kernel (socket lines left out).
std::vector<std::string> kernel_requests(const RunResult& result);
