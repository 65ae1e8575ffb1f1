// The output of wanmode as a process, when its reader is full, slow, gone or closed: a watch
// whose reader reads nothing still ends at once on its signals, and a reader that goes is
// a write that fails, for the watch, the reports and --all alike. In a network namespace
// of the test's own with many links, which the preloaded fake kernel makes generic HDLC
// interfaces (every query answered "ok"), so that the watch's first list alone fills a
// pipe of one page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "json_support.h"

namespace {

constexpr int pair_count = 60; // veth pairs: with lo, 121 links, some 9 KiB of lines

// A pipe of one page, the smallest the kernel makes, so that a few lines fill it.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
            fcntl(write, F_SETPIPE_SZ, 4096);
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void close_read() {
        if (read >= 0) {
            close(read);
            read = -1;
        }
    }
    void close_write() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
    int held() const {
        int bytes = 0;
        return ioctl(read, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // What it holds now, without waiting.
    std::string drain() const {
        std::string text;
        const int flags = fcntl(read, F_GETFL);
        fcntl(read, F_SETFL, flags | O_NONBLOCK);
        char chunk[4096];
        for (ssize_t got; (got = ::read(read, chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<size_t>(got));
        }
        fcntl(read, F_SETFL, flags);
        return text;
    }
};

class WatchOutput : public Namespace {
  protected:
    void SetUp() override {
        Namespace::SetUp();
        if (IsSkipped()) {
            return;
        }
        setup("ip link set lo up");
        add_veth_pairs(pair_count, "w", "v");
    }

    // wanmode ARGS in the namespace under the fake kernel, its standard output on `out`
    // (-1: closed) and its standard error on `err`, with the default dispositions and no
    // signal blocked, whatever the test's own are.
    pid_t start(const std::vector<std::string>& args, int out, int err) {
        const std::string holder_pid = std::to_string(holder());
        const std::string wanmode = program_path("wanmode");
        std::vector<const char*> argv = {"nsenter", "-t", holder_pid.c_str(), "-n",
                                         wanmode.c_str()};
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int none = open("/dev/null", O_RDONLY);
            dup2(none, 0);
            if (out >= 0) {
                dup2(out, 1);
            } else {
                close(1);
            }
            dup2(err, 2);
            close_range(3, ~0u, 0);
            sigset_t all;
            sigemptyset(&all);
            sigprocmask(SIG_SETMASK, &all, nullptr);
            for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) {
                signal(sig, SIG_DFL);
            }
            setenv("LD_PRELOAD", FAKE_KERNEL_LIBRARY, 1);
            setenv("FAKE_KERNEL_LOG", "/dev/null", 1);
            setenv("FAKE_KERNEL_REPLIES", "", 1);
            execvp("nsenter", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        return child;
    }

    // Its exit status (128 + the signal's number when one ended it) once it ends within
    // `seconds`; else -1, and it is killed.
    static int end_of(pid_t child, double seconds) {
        for (int waited = 0; waited < seconds * 100; ++waited) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }

    // Waits, at most five seconds, until the watch has written what `pipe` takes and waits
    // to write more: what the pipe holds stays the same for a while.
    static bool until_full(const Pipe& pipe) {
        int before = -1;
        for (int tries = 0; tries < 50; ++tries) {
            const int held = pipe.held();
            if (held > 0 && held == before) {
                return true;
            }
            before = held;
            usleep(100000);
        }
        return false;
    }
};

// Each line of `text` is one whole line of the watch's.
void expect_whole_lines(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.rfind("new ", 0), 0u) << line;
        EXPECT_NE(line.find("\tlink "), std::string::npos) << line;
    }
}

// A reader that reads nothing: the watch is stuck until a signal ends it, at once and
// with status 0, or until the reader goes, which is a failed write.
TEST_F(WatchOutput, AFullOutputHoldsNoSignalBack) {
    const struct {
        const char* what;
        int signal; // 0: the reader goes instead
        int status;
        const char* err;
    } cases[] = {
        {"SIGTERM", SIGTERM, 0, ""},
        {"SIGINT", SIGINT, 0, ""},
        {"SIGHUP", SIGHUP, 0, ""},
        {"the reader goes", 0, 1, "wanmode: Unable to write output: Broken pipe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe out;
        Pipe err;
        const pid_t watch = start({"-w"}, out.write, err.write);
        out.close_write();
        err.close_write();
        ASSERT_TRUE(until_full(out)) << "the watch wrote " << out.held() << " bytes";
        ASSERT_EQ(waitpid(watch, nullptr, WNOHANG), 0) << "the watch ended before its signal";
        if (c.signal != 0) {
            kill(watch, c.signal);
        } else {
            out.close_read();
        }
        EXPECT_EQ(end_of(watch, 3), c.status) << "-1: still running 3 s later";
        EXPECT_EQ(err.drain(), c.err);
        if (c.signal != 0) {
            expect_whole_lines(out.drain());
        }
    }
}

// A reader that reads a little at a time gets every line whole, the list of every link;
// a signal while it is still reading ends the watch with status 0.
TEST_F(WatchOutput, ASlowReaderGetsEveryLineWhole) {
    Pipe out;
    Pipe err;
    const pid_t watch = start({"-w"}, out.write, err.write);
    out.close_write();
    err.close_write();
    std::string read;
    char chunk[100];
    const size_t links = 2 * pair_count + 1;
    for (int tries = 0; tries < 2000; ++tries) {
        size_t lines = 0;
        for (char c : read) {
            lines += c == '\n' ? 1 : 0;
        }
        if (lines >= links) {
            break;
        }
        if (tries == 20) {
            kill(watch, SIGSTOP); // so that the reader is slow while the watch is stopped too
            usleep(50000);
            kill(watch, SIGCONT);
        }
        pollfd readable = {out.read, POLLIN, 0};
        const ssize_t got =
            poll(&readable, 1, 2000) == 1 ? ::read(out.read, chunk, sizeof chunk) : -1;
        if (got <= 0) {
            break; // the watch wrote nothing for 2 s, or has ended
        }
        read.append(chunk, static_cast<size_t>(got));
        usleep(2000);
    }
    expect_whole_lines(read);
    EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), static_cast<long>(links));
    kill(watch, SIGTERM);
    EXPECT_EQ(end_of(watch, 3), 0);
    EXPECT_EQ(err.drain(), "");
}

// A reader gone before the first line, or standard output closed: the first write fails,
// with the message and status 1, for the watch, --all and the report of one interface
// alike.
TEST_F(WatchOutput, AReaderGoneIsAFailedWrite) {
    const struct {
        std::vector<std::string> args;
        bool closed; // standard output closed, rather than a pipe without a reader
        const char* err;
    } cases[] = {
        {{"-w"}, false, "wanmode: Unable to write output: Broken pipe\n"},
        {{"-w", "-j"}, false, "wanmode: Unable to write output: Broken pipe\n"},
        {{"-a"}, false, "wanmode: Unable to write output: Broken pipe\n"},
        {{"-a", "-j"}, false, "wanmode: Unable to write output: Broken pipe\n"},
        {{"w0"}, false, "w0: Unable to write output: Broken pipe\n"},
        {{"-s", "-j", "w0"}, false, "w0: Unable to write output: Broken pipe\n"},
        {{"--version"}, false, "wanmode: Unable to write output: Broken pipe\n"},
        {{"-w"}, true, "wanmode: Unable to write output: Bad file descriptor\n"},
        {{"-a"}, true, "wanmode: Unable to write output: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args) + (c.closed ? " >&-" : " | (gone)"));
        Pipe out;
        Pipe err;
        out.close_read();
        const pid_t run = start(c.args, c.closed ? -1 : out.write, err.write);
        err.close_write();
        EXPECT_EQ(end_of(run, 5), 1);
        EXPECT_EQ(err.drain(), c.err);
    }
}

// The links that the watch's JSON lines hold for present, sorted: each that came last as
// "new" or "change" and did not go after.
std::set<std::string> live_links(const std::string& lines) {
    std::set<std::string> live;
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = lines.substr(at, end - at);
        const size_t name = line.find("\"ifname\":\"") + 10;
        const std::string ifname = line.substr(name, line.find('"', name) - name);
        if (line.rfind(R"({"event":"gone")", 0) == 0) {
            live.erase(ifname);
        } else {
            live.insert(ifname);
        }
    }
    return live;
}

// A watch stopped while hundreds of links come and a few go: its socket runs over, and
// resumed it gets ENOBUFS, reads the list again and then holds exactly the namespace's
// links, none of those gone among them; it goes on, and SIGTERM ends it with status 0.
TEST_F(WatchOutput, AStoppedWatchWhoseAnnouncementsRunOverReadsTheListAgain) {
    ScratchFile out("");
    Pipe err;
    const int out_fd = open(out.path().c_str(), O_WRONLY | O_CLOEXEC);
    const pid_t watch = start({"-w", "-j"}, out_fd, err.write);
    close(out_fd);
    err.close_write();
    auto written = [&out] {
        std::ifstream file(out.path());
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const size_t listed = 2 * pair_count + 1;
    for (int tries = 0; tries < 500 && live_links(written()).size() < listed; ++tries) {
        usleep(10000);
    }
    ASSERT_EQ(live_links(written()).size(), listed);
    kill(watch, SIGSTOP);
    add_veth_pairs(200, "x", "y", "ip link del x7 && ip link del w3");
    RunResult drops =
        run(". " SOURCE_DIR "/tests/system/vm/lib.sh; netlink_drops " + std::to_string(watch));
    EXPECT_GT(atoi(drops.out.c_str()), 0) << "no announcement was dropped: " << drops.err;
    kill(watch, SIGCONT);
    const std::vector<std::string> names = links().names;
    const std::set<std::string> present(names.begin(), names.end());
    for (int tries = 0; tries < 1000 && live_links(written()) != present; ++tries) {
        usleep(10000);
    }
    EXPECT_EQ(live_links(written()), present);
    EXPECT_EQ(present.size(), listed + 400 - 4);
    kill(watch, SIGTERM);
    EXPECT_EQ(end_of(watch, 3), 0);
    EXPECT_EQ(err.drain(), "");
}

} // namespace
