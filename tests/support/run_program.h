// Runs a built program as a real process, optionally with the fake kernel preloaded,
// and collects what it did: standard output, standard error, exit status, the requests
// that reached the fake kernel and, in order with them, the closes of the descriptors the
// fake kernel handed out and (under strace) the writes on standard output and error.
#pragma once

#include <string>
#include <vector>

struct FakeKernel {
    bool enabled = true;
    std::string replies;  // FAKE_KERNEL_REPLIES: the scripted answers, ';'-separated
    int socket_errno = 0; // FAKE_KERNEL_SOCKET
    int open_errno = 0;   // FAKE_KERNEL_OPEN
};

// How the process is started.
struct Launch {
    // Runs the program under strace, so that `calls` also holds its writes on descriptors 1
    // and 2: stdio writes through internal calls that the fake kernel cannot see.
    bool trace_writes = false;
    bool stdin_closed = false;  // descriptor 0 closed instead of /dev/null
    bool stdout_closed = false; // descriptor 1 closed instead of the pipe `out` reads
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;                   // exit status, or 128 + signal number when killed
    std::vector<std::string> requests; // the fake kernel's log, one line per request
    // Everything in the order it happened: the lines of `requests`, "close socket" and
    // "close control" from the fake kernel and, with Launch::trace_writes, a line
    // "write FD COUNT" for each write on descriptor 1 or 2 ("write FD COUNT = RESULT"
    // when it wrote another number of bytes or failed).
    std::vector<std::string> calls;
};

// The full path of the command `name` on the PATH, or "" when there is none.
std::string find_on_path(const std::string& name);

// The path of a built program, such as "wanmode".
std::string program_path(const std::string& name);

// The words that start a built program on a shell command line: its path, after the
// emulator's words when the programs are built for another machine.
std::string program_command(const std::string& name);

// Why a test cannot hold for programs that run under an emulator, or "" when they run on
// this machine: strace, valgrind and the real kernel's answers would be the emulator's.
std::string emulated_because(const char* what);

// Runs `program` with `args` (not including argv[0]) under the fake kernel `kernel`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const FakeKernel& kernel = {}, const Launch& launch = {});

// Runs a command line through /bin/sh and returns what it printed and its status.
RunResult run_shell(const std::string& command);

// `text` as one word of a shell command line, whatever it holds.
std::string shell_word(const std::string& text);

// The shell command line that runs `command` (for sh) with standard output on a
// non-blocking pipe that is full already and that nothing reads before the command ends,
// so that every write on it fails with EAGAIN; then prints what the command added to the
// pipe and exits with the command's status.
std::string on_full_pipe(const std::string& command);

// The log lines of the requests that concern the kernel (socket lines left out).
std::vector<std::string> kernel_requests(const RunResult& result);
