#include "fork_server.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <vector>

#include "wanmode.h"
#include "fuzz_input.h"
#include "kernel_recorder.h"

namespace {

[[noreturn]] void die(const char* what) {
    fprintf(stderr, "wanmode_fuzz: %s: %s\n", what, strerror(errno));
    abort();
}

// A file in memory for one of the child's output streams.
struct OutputFile {
    int fd = -1;

    void open(const char* name) {
        fd = memfd_create(name, 0);
        if (fd < 0) {
            die("memfd_create");
        }
    }
    void clear() const {
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
            die("ftruncate");
        }
    }
    std::string text() const {
        struct stat st {};
        std::string text;
        if (fstat(fd, &st) != 0 || st.st_size <= 0) {
            return text;
        }
        text.resize(static_cast<size_t>(st.st_size));
        ssize_t n = pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return text;
    }
};

OutputFile child_stdout;
OutputFile child_stderr;
int to_server = -1;
int from_server = -1;

bool read_all(int fd, void* buffer, size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* buffer, size_t size) {
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The child's argument vector lives in one arena that the server holds, so that the child
// allocates nothing (an allocation in every child costs more than the run itself). The
// pointer array and every string begin on an 8-byte boundary and are followed by poisoned
// bytes, as a heap block is by its redzone: a read one byte past any of them is reported.
class ArgumentArena {
  public:
    // Makes room for the arguments of an input; in the server, before the fork. Both take
    // the program's arguments alone, without the link list (fuzz_input.h).
    void reserve(const uint8_t* data, size_t size) {
        size = program_arguments_end(data, size);
        size_t need = block_size(sizeof program_name);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t length) {
            need += block_size(length + 1);
            ++count;
        });
        need += block_size(sizeof(char*) * (count + 1));
        if (need > memory_.size()) {
            memory_.assign(need, 0); // touched here, so that a child only copies its pages
        }
    }

    // In the child: lays out the vector; gives argv and sets argc.
    char** build(const uint8_t* data, size_t size, int* argc) {
        size = program_arguments_end(data, size);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t) { ++count; });
        auto** argv = static_cast<char**>(take(sizeof(char*) * (count + 1)));
        argv[0] = copy(reinterpret_cast<const uint8_t*>(program_name), sizeof program_name - 1);
        size_t next = 1;
        for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
            argv[next++] = copy(text, length);
        });
        argv[count] = nullptr;
        *argc = static_cast<int>(count);
        return argv;
    }

  private:
    static constexpr char program_name[] = "wanmode";
    static constexpr size_t redzone = 16;

    static size_t block_size(size_t size) { return (size + 7) / 8 * 8 + redzone; }
    void* take(size_t size) {
        uint8_t* block = memory_.data() + used_;
        const size_t whole = block_size(size);
        ASAN_POISON_MEMORY_REGION(block + size, whole - size);
        used_ += whole;
        return block;
    }
    char* copy(const uint8_t* text, size_t length) {
        auto* block = static_cast<char*>(take(length + 1));
        memcpy(block, text, length);
        block[length] = '\0';
        return block;
    }

    std::vector<uint8_t> memory_;
    size_t used_ = 0;
};

ArgumentArena arena;

// In the child: a sanitizer report ends it by SIGABRT, which the fuzzer records, and the
// entry runs with standard output and error in the memory files.
[[noreturn]] void run_program(const uint8_t* data, size_t size) {
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        signal(sig, SIG_DFL);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NAME, "wanmode-run");
    int argc = 0;
    char** argv = arena.build(data, size, &argc);
    if (dup2(child_stdout.fd, STDOUT_FILENO) < 0 || dup2(child_stderr.fd, STDERR_FILENO) < 0) {
        _exit(entry_returned_status + 1);
    }
    // The streams as the program's main sets them up.
    static char stdout_buffer[BUFSIZ];
    static char stderr_buffer[BUFSIZ];
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);
    enter_child();
    // The run ends as main ends it: through exit() with the status the run returns.
    SystemKernel system;
    exit(wanmode_run(argc, argv, system_kernel(system), {stdout, stderr}));
}

[[noreturn]] void serve(int requests, int replies) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NAME, "wanmode-server");
    std::vector<uint8_t> input;
    for (;;) {
        uint64_t size = 0;
        if (!read_all(requests, &size, sizeof size)) {
            _exit(0); // the fuzzer has gone
        }
        input.resize(size);
        if (!read_all(requests, input.data(), input.size())) {
            _exit(0);
        }
        arena.reserve(input.data(), input.size());
        pid_t pid = fork();
        if (pid < 0) {
            die("fork");
        }
        if (pid == 0) {
            close(requests);
            close(replies);
            run_program(input.data(), input.size());
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                die("waitpid");
            }
        }
        if (!write_all(replies, &status, sizeof status)) {
            _exit(0);
        }
    }
}

} // namespace

void start_fork_server() {
    child_stdout.open("wanmode-stdout");
    child_stderr.open("wanmode-stderr");
    int request_pipe[2];
    int reply_pipe[2];
    if (pipe2(request_pipe, O_CLOEXEC) != 0 || pipe2(reply_pipe, O_CLOEXEC) != 0) {
        die("pipe");
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        die("fork");
    }
    if (pid == 0) {
        close(request_pipe[1]);
        close(reply_pipe[0]);
        serve(request_pipe[0], reply_pipe[1]);
    }
    close(request_pipe[0]);
    close(reply_pipe[1]);
    to_server = request_pipe[1];
    from_server = reply_pipe[0];
    // A server that has gone must not end the fuzzer with SIGPIPE; the write reports it.
    signal(SIGPIPE, SIG_IGN);
}

RunOutcome run_input(const uint8_t* data, size_t size) {
    child_stdout.clear();
    child_stderr.clear();
    const uint64_t length = size;
    if (!write_all(to_server, &length, sizeof length) || !write_all(to_server, data, size)) {
        die("the fork server is gone");
    }
    RunOutcome outcome;
    if (!read_all(from_server, &outcome.wait_status, sizeof outcome.wait_status)) {
        die("the fork server is gone");
    }
    outcome.out = child_stdout.text();
    outcome.err = child_stderr.text();
    return outcome;
}
