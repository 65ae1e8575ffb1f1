#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#ifndef TEST_BIN_DIR
#error "TEST_BIN_DIR must name the directory of the built programs"
#endif
#ifndef FAKE_KERNEL_LIBRARY
#error "FAKE_KERNEL_LIBRARY must name the fake kernel library"
#endif

std::string program_path(const std::string& name) {
    return std::string(TEST_BIN_DIR) + "/" + name;
}

namespace {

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
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

RunResult run_argv(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    RunResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The settings of a sanitizer build reach the programs under test as well.
    std::vector<std::string> full_env = env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = getenv(name)) {
            full_env.push_back(std::string(name) + "=" + value);
        }
    }
    std::vector<char*> envp;
    for (const auto& e : full_env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const FakeKernel& kernel) {
    std::vector<std::string> argv{program_path(program)};
    argv.insert(argv.end(), args.begin(), args.end());

    std::vector<std::string> env{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    std::string log;
    if (kernel.enabled) {
        char dir_template[] = "/tmp/fake-kernel-XXXXXX";
        const char* dir = mkdtemp(dir_template);
        log = std::string(dir != nullptr ? dir : "/tmp") + "/requests.log";
        env.push_back("LD_PRELOAD=" + std::string(FAKE_KERNEL_LIBRARY));
        env.push_back("FAKE_KERNEL_LOG=" + log);
        env.push_back("FAKE_KERNEL_REPLIES=" + kernel.replies);
        if (kernel.socket_errno != 0) {
            env.push_back("FAKE_KERNEL_SOCKET=" + std::to_string(kernel.socket_errno));
        }
        if (kernel.open_errno != 0) {
            env.push_back("FAKE_KERNEL_OPEN=" + std::to_string(kernel.open_errno));
        }
    }
    RunResult result = run_argv(argv, env);
    if (!log.empty()) {
        result.requests = read_lines(log);
        unlink(log.c_str());
        rmdir(log.substr(0, log.rfind('/')).c_str());
    }
    return result;
}

RunResult run_shell(const std::string& command) {
    std::vector<std::string> env{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return run_argv({"/bin/sh", "-c", command}, env);
}

std::vector<std::string> kernel_requests(const RunResult& result) {
    std::vector<std::string> lines;
    for (const auto& line : result.requests) {
        if (line.rfind("socket ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}
