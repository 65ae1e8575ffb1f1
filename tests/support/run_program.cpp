/*
 * Starts a program as a child process with a prepared command line, environment and descriptors,
 * and gathers its output, status and logged calls into one RunResult. run_program puts the
 * emulator or strace in front when needed and hands the result to run_argv, which forks, drains
 * the pipes and then waits; run_shell takes the same path without a fake kernel. The log and the
 * trace are temporary files, read after the run has ended, and merge_trace joins them into one
 * sequence. The other helpers find programs and build words and commands for the shell.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef TEST_BIN_DIR
#error "TEST_BIN_DIR must name the directory of the built programs"
#endif
#ifndef FAKE_KERNEL_LIBRARY
#error "FAKE_KERNEL_LIBRARY must name the fake kernel library"
#endif

// The emulator's words, space-separated, that run a program of a cross build ("" natively).
#ifndef TARGET_EMULATOR
#define TARGET_EMULATOR ""
#endif

std::string program_path(const std::string& name) {
    return std::string(TEST_BIN_DIR) + "/" + name;
}

std::string program_command(const std::string& name) {
    const std::string emulator = TARGET_EMULATOR;
    return (emulator.empty() ? "" : emulator + " ") + program_path(name);
}

std::string emulated_because(const char* what) {
    const std::string emulator = TARGET_EMULATOR;
    if (emulator.empty()) {
        return "";
    }
    return std::string(what) + " cannot hold for a program under an emulator (" + emulator + ")";
}

namespace {

// The emulator's words, in front of a built program's path.
std::vector<std::string> emulator_words() {
    // Splitting on white space gives an empty list for an empty setting, so the argument vector
    // then starts with the program itself.
    std::vector<std::string> words;
    std::stringstream emulator(TARGET_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
    return words;
}

// Reads both pipes until they close, so that neither can fill up and block the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores an entry with a negative descriptor, so a pipe that has closed stays in
            // the array without being read again.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // End of file and a read error both end up here. A hang-up sets revents too, so
                // the last read returns 0 and the count goes down.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// A file that cannot be opened gives no lines, the same as an empty one.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool is_request(const std::string& line) {
    return line.rfind("close ", 0) != 0;
}

// One line of strace output, "NAME(ARG, ARG, ...) = RESULT", split up. String arguments
// are taken whole, quotes and all, whatever they hold.
struct TracedCall {
    std::string name;
    std::vector<std::string> args;
    std::string result; // the number, and the errno name after a failure
};

// Splits the arguments at commas outside quotes and brackets: write(1, "a, b", 4) = 4 gives the
// name write, the arguments 1, "a, b" with its quotes, and 4, and the result 4. Returns false for
// a line without an opening parenthesis, a closing one or a result.
bool parse_traced_call(const std::string& line, TracedCall& call) {
    size_t open = line.find('(');
    if (open == std::string::npos) {
        return false;
    }
    call = TracedCall{line.substr(0, open), {}, ""};
    std::string arg;
    int depth = 0;
    bool quoted = false;
    size_t i = open + 1;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            arg += c;
            // The character after a backslash is taken along with it, so an escaped quote does not
            // end the string.
            if (c == '\\' && i + 1 < line.size()) {
                arg += line[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (depth == 0 && (c == ',' || c == ')')) {
            call.args.push_back(arg);
            arg.clear();
            if (c == ')') {
                break;
            }
            if (i + 1 < line.size() && line[i + 1] == ' ') {
                ++i;
            }
            continue;
        }
        quoted = c == '"';
        depth += (c == '[' || c == '{') ? 1 : (c == ']' || c == '}') ? -1 : 0;
        arg += c;
    }
    // The search starts at the closing parenthesis, so a "= " inside a string argument is not
    // taken for the result. If the loop ran off the end, no closing parenthesis was found.
    size_t equals = line.find("= ", i);
    if (i >= line.size() || equals == std::string::npos) {
        return false;
    }
    std::stringstream result(line.substr(equals + 2));
    std::string number;
    std::string error;
    result >> number >> error;
    // The explanation in parentheses is dropped: "-1 EAGAIN (Resource temporarily unavailable)"
    // becomes "-1 EAGAIN", and a plain "5" stays "5".
    call.result = error.empty() || error[0] == '(' ? number : number + " " + error;
    return true;
}

// The calls of a run from the strace output at `trace_path` and the fake kernel's log lines:
// each write to the log stands for its next line, a write on descriptor 1 or 2 for itself.
std::vector<std::string> merge_trace(const std::string& trace_path, const std::string& log_path,
                                     const std::vector<std::string>& log_lines) {
    std::vector<std::string> calls;
    size_t next_log_line = 0;
    std::string log_fd = "-1";
    std::string unfinished;
    for (const std::string& raw : read_lines(trace_path)) {
        // strace -f starts each line with the process id; a call that another process
        // interrupts is split into "... <unfinished ...>" and "<... NAME resumed>...".
        std::string line = raw.substr(std::min(raw.find_first_not_of("0123456789 "), raw.size()));
        const std::string pending = " <unfinished ...>";
        if (line.size() > pending.size() &&
            line.compare(line.size() - pending.size(), pending.size(), pending) == 0) {
            // The head of a split call waits here until its resumed line brings the rest.
            unfinished = line.substr(0, line.size() - pending.size());
            continue;
        }
        if (line.rfind("<... ", 0) == 0 && line.find(" resumed>") != std::string::npos) {
            // 9 is the length of " resumed>". The head write(1, "abc", 3 and the tail ") = 3" join
            // into a complete call that the parser can read.
            line = unfinished + line.substr(line.find(" resumed>") + 9);
        }
        TracedCall call;
        if (!parse_traced_call(line, call) || call.args.empty()) {
            continue;
        }
        const std::string& fd = call.args[0];
        if ((call.name == "open" || call.name == "openat") && call.args.size() >= 2) {
            // open has the path as its first argument, openat as its second, after the directory
            // descriptor. Arguments keep their quotes, so the log's path is quoted for the
            // comparison.
            const std::string& path = call.args[call.name == "open" ? 0 : 1];
            if (path == "\"" + log_path + "\"") {
                log_fd = call.result;
            }
        } else if (call.name == "close" && fd == log_fd) {
            // The descriptor's number can be given to another file after the close; forgetting it
            // keeps that file's writes from using up log lines.
            log_fd = "-1";
        } else if (call.name == "write" && fd == log_fd) {
            if (next_log_line < log_lines.size()) {
                calls.push_back(log_lines[next_log_line++]);
            }
        } else if ((call.name == "write" || call.name == "writev") && (fd == "1" || fd == "2") &&
                   call.args.size() == 3) {
            // writev's last argument counts the pieces; only its result counts the bytes.
            std::string text = call.name + " " + fd;
            if (call.name == "writev") {
                text += " = " + call.result;
            } else {
                // A write of 5 bytes that succeeds in full on descriptor 1 gives "write 1 5"; one
                // that fails with EAGAIN gives "write 1 5 = -1 EAGAIN".
                text +=
                    " " + call.args[2] + (call.result != call.args[2] ? " = " + call.result : "");
            }
            calls.push_back(text);
        }
    }
    // Lines whose writes the trace did not show are kept, at the end.
    calls.insert(calls.end(), log_lines.begin() + static_cast<long>(next_log_line),
                 log_lines.end());
    return calls;
}

// Runs argv[0], which must be a path because execve does not search the PATH, and returns when
// both pipes are closed and the child has been waited for.
RunResult run_argv(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const Launch& launch = {}) {
    RunResult result;
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the pipes' own descriptors out of the program. The copies that dup2
    // makes on 1 and 2 do not have the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }
    // The pointers refer to the strings in argv, which must stay unchanged until execve. The
    // arrays are built before the fork, which leaves the child little but system calls.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The settings of a sanitizer build reach the programs under test as well.
    std::vector<std::string> full_env = env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        bool given = false;
        // A setting in env takes precedence over the inherited one, so the ASAN_OPTIONS that
        // run_program prepares for a trace is not given twice.
        for (const std::string& e : env) {
            given = given || e.rfind(prefix, 0) == 0;
        }
        if (const char* value = getenv(name); value != nullptr && !given) {
            full_env.push_back(prefix + value);
        }
    }
    // Built only once full_env is complete, since a later push_back could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (const auto& e : full_env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (launch.stdin_closed) {
            close(0);
        } else {
            int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
            // If descriptor 0 was already closed in the parent, open returns 0 itself, and closing
            // it would leave the program without standard input.
            if (null_fd > 0) {
                close(null_fd);
            }
        }
        if (launch.stdout_closed) {
            close(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        dup2(err_pipe[1], 2);
        execve(args[0], args.data(), envp.data());
        // 127 is the shell's status for a command that cannot be run. _exit skips the exit
        // handlers and the stdio buffers copied from the parent, which could otherwise be flushed
        // twice.
        _exit(127);
    }
    // The parent must give up its write ends, or the pipes would never report end of file and
    // drain would not return.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Draining comes before waitpid: a child with more output than a pipe holds would block in
    // write, and the parent would wait for it forever.
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by SIGSEGV, signal 11, gives 139, as in a shell.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

std::string find_on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in the PATH means the current directory. Entries are tried in order and
        // the first executable match is returned.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const FakeKernel& kernel, const Launch& launch) {
    std::vector<std::string> argv = emulator_words();
    argv.push_back(program_path(program));
    argv.insert(argv.end(), args.begin(), args.end());

    // The environment starts from these two settings, not from the caller's; run_argv adds just
    // the sanitizer options. LC_ALL=C keeps messages untranslated.
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    std::string dir;
    if (kernel.enabled || launch.trace_writes) {
        char dir_template[] = "/tmp/fake-kernel-XXXXXX";
        const char* made = mkdtemp(dir_template);
        dir = made != nullptr ? made : "/tmp";
    }
    std::string log;
    std::string preload;
    if (kernel.enabled) {
        log = dir + "/requests.log";
        preload = "LD_PRELOAD=" + std::string(FAKE_KERNEL_LIBRARY);
        env.push_back("FAKE_KERNEL_LOG=" + log);
        env.push_back("FAKE_KERNEL_REPLIES=" + kernel.replies);
        // Zero means no scripted failure, and the variable is then left out altogether.
        if (kernel.socket_errno != 0) {
            env.push_back("FAKE_KERNEL_SOCKET=" + std::to_string(kernel.socket_errno));
        }
        if (kernel.open_errno != 0) {
            env.push_back("FAKE_KERNEL_OPEN=" + std::to_string(kernel.open_errno));
        }
    }
    std::string trace;
    if (launch.trace_writes) {
        const std::string strace = find_on_path("strace");
        const std::string emulated = emulated_because("a trace of the writes");
        // The program is not started in this case: status keeps its initial -1 and err holds the
        // reason.
        if (strace.empty() || !emulated.empty()) {
            RunResult result;
            result.err =
                strace.empty() ? "cannot trace the writes: strace is not installed" : emulated;
            rmdir(dir.c_str());
            return result;
        }
        // The preload reaches the program alone, not strace. LeakSanitizer cannot run under
        // a tracer, and the heap test covers what it would find.
        trace = dir + "/trace";
        std::vector<std::string> traced{strace, "-f", "-qq", "-o", trace, "-s", "4096"};
        // The question mark lets strace accept the list on machines that have no open system call,
        // only openat.
        traced.insert(traced.end(), {"-e", "trace=?open,openat,close,write,writev"});
        traced.insert(traced.end(), {"-e", "signal=none"});
        if (!preload.empty()) {
            traced.insert(traced.end(), {"-E", preload});
        }
        const char* asan = getenv("ASAN_OPTIONS");
        // The added option comes last, where it overrides a detect_leaks in the inherited options.
        env.push_back("ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");
        // Ends strace's own options; the program's path and its arguments follow.
        traced.push_back("--");
        argv.insert(argv.begin(), traced.begin(), traced.end());
    } else if (!preload.empty()) {
        env.push_back(preload);
    }
    RunResult result = run_argv(argv, env, launch);
    std::vector<std::string> log_lines;
    if (!log.empty()) {
        log_lines = read_lines(log);
        unlink(log.c_str());
    }
    if (!trace.empty()) {
        result.calls = merge_trace(trace, log, log_lines);
        unlink(trace.c_str());
    } else {
        result.calls = log_lines;
    }
    // The requests come from the log alone, so they are the same list with or without a trace.
    for (const std::string& line : log_lines) {
        if (is_request(line)) {
            result.requests.push_back(line);
        }
    }
    // rmdir removes only an empty directory, so the log and the trace have to be unlinked first.
    if (!dir.empty()) {
        rmdir(dir.c_str());
    }
    return result;
}

RunResult run_shell(const std::string& command) {
    std::vector<std::string> env{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return run_argv({"/bin/sh", "-c", command}, env);
}

// Inside single quotes only the quote itself is special. It is written by closing the quotes,
// adding an escaped quote and opening them again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// The script counts the filler bytes in held and cuts them off what it reads back, leaving the
// command's own output. It closes its write end before reading, so that the loop reaches end of
// file. A command killed by signal 9 has the status -9 in Python and exits as 137, matching
// run_argv.
std::string on_full_pipe(const std::string& command) {
    // Whole pages first, then single bytes, until the pipe takes no more.
    static const std::string script = R"(import os, subprocess, sys
r, w = os.pipe()
os.set_blocking(w, False)
held = 0
for size in (4096, 1):
    try:
        while True:
            held += os.write(w, bytes(size))
    except BlockingIOError:
        pass
status = subprocess.call(["/bin/sh", "-c", sys.argv[1]], stdout=w)
os.close(w)
data = b""
while chunk := os.read(r, 65536):
    data += chunk
sys.stdout.buffer.write(data[held:])
sys.exit(status if status >= 0 else 128 - status)
)";
    // Both parts are quoted as single words, so the outer shell passes them on unchanged and the
    // command is interpreted only by the sh that the script starts.
    return "python3 -c " + shell_word(script) + " " + shell_word(command);
}

// Keeps the order of the requests; the closes were already left out when run_program filled the
// list.
std::vector<std::string> kernel_requests(const RunResult& result) {
    std::vector<std::string> lines;
    for (const auto& line : result.requests) {
        if (line.rfind("socket ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}
