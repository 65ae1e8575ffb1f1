// A fake kernel for command-line tests, preloaded with LD_PRELOAD into the real programs.
//
// It interposes socket(), ioctl(), close() and open() (with open64, __open_2 and __open64_2,
// which _FORTIFY_SOURCE may call). It is active only when FAKE_KERNEL_LOG names a file; every
// request it sees is appended there as one line, and each is answered as the test scripts:
//
//   FAKE_KERNEL_SOCKET=N     socket() fails with errno N (else a real socket is made)
//   FAKE_KERNEL_OPEN=N       opening the telephony control device fails with errno N
//                            (else it opens, as a descriptor of /dev/null)
//   FAKE_KERNEL_REPLIES=R;R  the answers to the requests, in order, as kernel_script.h
//                            reads them; the control device's request takes one too
//
// Log lines: those of kernel_script.h for the interface requests, and
//   socket DOMAIN TYPE PROTOCOL
//   open PATH flags=0xF
//   KS_CHANDIAG channel=N
//   close socket | close control
// "out" stands for the record of a query, which the program hands in to be filled;
// "dirty" says that a byte of the request block that must be zero was not. A close line
// stands for the program closing a descriptor that socket() or the control device's open
// handed it; closes of other descriptors are not logged.
//
// Writes are not logged: the C library's stdio writes through internal calls that no
// preloaded write() sees. A test that needs them runs the program under strace.
//
// socket() leaves the stack below its caller painted (kernel_script.h).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/if.h>

#include <cstddef>

#include "kernel_script.h"

namespace {

// The driver's request: 0x80044A2C in the generic encoding, which pins it; where the
// direction bits are others (powerpc's read bit is 0x40000000), as _IOR makes it there.
constexpr bool generic_ioctl_encoding = _IOC_DIRSHIFT == 30 && _IOC_READ == 2U;
constexpr unsigned long ks_chandiag =
    generic_ioctl_encoding ? 0x80044A2CUL : static_cast<unsigned long>(_IOR(0x4A, 44, int));
constexpr const char* control_device = "/dev/kest/ctl";

using socket_fn = int (*)(int, int, int);
using ioctl_fn = int (*)(int, unsigned long, void*);
using open_fn = int (*)(const char*, int, ...);
using close_fn = int (*)(int);

template <typename F>
F next_symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool active() {
    return getenv("FAKE_KERNEL_LOG") != nullptr;
}

int env_number(const char* name, int fallback) {
    const char* text = getenv(name);
    return text != nullptr && *text != '\0' ? atoi(text) : fallback;
}

// The descriptors handed out, until the program closes them.
int socket_fd = -1;
int control_fd = -1;

int real_close(int fd) {
    static close_fn close_next = next_symbol<close_fn>("close");
    return close_next(fd);
}

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

void log_line(const char* format, ...) {
    static open_fn real_open = next_symbol<open_fn>("open");
    char line[1024];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) > sizeof line - 2) {
        length = sizeof line - 2;
    }
    line[length++] = '\n';
    int fd = real_open(getenv("FAKE_KERNEL_LOG"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = write(fd, line, static_cast<size_t>(length));
        (void)written;
        real_close(fd);
    }
}

// The scripted answer to the next request.
ScriptedAnswer next_answer(unsigned long code, ifreq& block) {
    static unsigned taken = 0;
    return answer_request(getenv("FAKE_KERNEL_REPLIES"), taken++, code, block);
}

int answer_interface_request(unsigned long code, ifreq* request) {
    char line[1024];
    describe_request(code, *request, line, sizeof line);
    log_line("%s", line);
    return return_answer(next_answer(code, *request));
}

int answer_control_request(void* argument) {
    log_line("KS_CHANDIAG channel=%d", *static_cast<int*>(argument));
    ifreq unused{}; // a control request is answered with its status alone
    return return_answer(next_answer(ks_chandiag, unused));
}

int fake_open(const char* path, int flags, mode_t mode, int (*real)(const char*, int, ...)) {
    if (!active() || path == nullptr || strcmp(path, control_device) != 0) {
        return real(path, flags, mode);
    }
    log_line("open %s flags=0x%x", path, static_cast<unsigned>(flags));
    int error = env_number("FAKE_KERNEL_OPEN", 0);
    if (error != 0) {
        errno = error;
        return -1;
    }
    control_fd = real("/dev/null", O_RDWR);
    return control_fd;
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

} // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
    static socket_fn real_socket = next_symbol<socket_fn>("socket");
    if (!active()) {
        return real_socket(domain, type, protocol);
    }
    log_line("socket %d %d %d", domain, type, protocol);
    int error = env_number("FAKE_KERNEL_SOCKET", 0);
    if (error != 0) {
        errno = error;
        return -1;
    }
    socket_fd = real_socket(domain, type, protocol);
    paint_stack();
    return socket_fd;
}

int close(int fd) {
    if (active() && fd >= 0 && fd == socket_fd) {
        log_line("close socket");
        socket_fd = -1;
    } else if (active() && fd >= 0 && fd == control_fd) {
        log_line("close control");
        control_fd = -1;
    }
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...) {
    static ioctl_fn real_ioctl = next_symbol<ioctl_fn>("ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (active() && is_interface_request(request)) {
        return answer_interface_request(request, static_cast<ifreq*>(argument));
    }
    if (active() && fd == control_fd && control_fd >= 0) {
        if (request == ks_chandiag) {
            return answer_control_request(argument);
        }
        log_line("ioctl 0x%lx", request);
        errno = ENOTTY;
        return -1;
    }
    return real_ioctl(fd, request, argument);
}

int open(const char* path, int flags, ...) {
    static open_fn real_open = next_symbol<open_fn>("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return fake_open(path, flags, mode, real_open);
}

int open64(const char* path, int flags, ...) {
    static open_fn real_open64 = next_symbol<open_fn>("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    return fake_open(path, flags, mode, real_open64);
}

int __open_2(const char* path, int flags) {
    static open_fn real_open = next_symbol<open_fn>("open");
    return fake_open(path, flags, 0, real_open);
}

int __open64_2(const char* path, int flags) {
    static open_fn real_open64 = next_symbol<open_fn>("open64");
    return fake_open(path, flags, 0, real_open64);
}

} // extern "C"
