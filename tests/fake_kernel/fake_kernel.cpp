// A fake kernel for command-line tests, preloaded with LD_PRELOAD into the real programs.
//
// It interposes socket(), ioctl(), close() and open() (with open64, __open_2 and __open64_2,
// which _FORTIFY_SOURCE may call). It is active only when FAKE_KERNEL_LOG names a file; every
// request it sees is appended there as one line, and each is answered as the test scripts:
//
//   FAKE_KERNEL_SOCKET=N     socket() fails with errno N (else a real socket is made)
//   FAKE_KERNEL_OPEN=N       opening the telephony control device fails with errno N
//                            (else it opens, as a descriptor of /dev/null)
//   FAKE_KERNEL_REPLIES=R;R  the answers to the requests, in order; past the end, "ok":
//       ok                   success; the request block is left as it is
//       errno=N              failure with errno N; nothing is copied back, as on Linux
//       ret=N                the call returns N and leaves errno alone
//       reply=KIND:HEX       success; the kind is set to KIND and the bytes HEX are copied
//                            into the caller's record (at most its size), as a query answers
//
// Log lines:
//   socket DOMAIN TYPE PROTOCOL
//   open PATH flags=0xF
//   SIOCWANDEV name=NAME type=0xT size=S data=HEX|null|out [dirty]
//   SIOCDEVPRIVATE name=NAME type=0xT size=S data=HEX|null|out [dirty]
//   SIOCGIFFLAGS name=NAME           answered with flags 0 (down), or reply=FLAGS
//   SIOCSIFFLAGS name=NAME flags=0xF
//   SIOCSIFNAME name=NAME newname=NEW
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
// socket() leaves the stack below its caller filled with non-zero bytes, so that a record
// the program fails to clear before the kernel fills part of it shows up in what it prints.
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
#include <linux/sockios.h>

#include <cstddef>

namespace {

constexpr unsigned long ks_chandiag = 0x80044A2C;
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

// Hands out the scripted replies one by one.
struct Reply {
    enum Kind { ok, fail, ret, answer } kind = ok;
    int number = 0;
    unsigned kind_code = 0;
    unsigned char bytes[256] = {};
    size_t length = 0;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Reply next_reply() {
    static unsigned taken = 0;
    Reply reply;
    const char* script = getenv("FAKE_KERNEL_REPLIES");
    if (script == nullptr) {
        return reply;
    }
    const char* item = script;
    for (unsigned i = 0; i < taken && item != nullptr; ++i) {
        item = strchr(item, ';');
        item = item != nullptr ? item + 1 : nullptr;
    }
    ++taken;
    if (item == nullptr || *item == '\0' || *item == ';') {
        return reply;
    }
    if (strncmp(item, "errno=", 6) == 0) {
        reply.kind = Reply::fail;
        reply.number = atoi(item + 6);
    } else if (strncmp(item, "ret=", 4) == 0) {
        reply.kind = Reply::ret;
        reply.number = atoi(item + 4);
    } else if (strncmp(item, "reply=", 6) == 0) {
        reply.kind = Reply::answer;
        char* rest = nullptr;
        reply.kind_code = static_cast<unsigned>(strtoul(item + 6, &rest, 0));
        if (rest != nullptr && *rest == ':') {
            ++rest;
            while (reply.length < sizeof reply.bytes) {
                int high = hex_digit(rest[0]);
                int low = high < 0 ? -1 : hex_digit(rest[1]);
                if (low < 0) {
                    break;
                }
                reply.bytes[reply.length++] = static_cast<unsigned char>(high * 16 + low);
                rest += 2;
            }
        }
    }
    return reply;
}

// A reply of errno=N or ret=N: true, with what the call returns in `result`.
bool refuses(const Reply& reply, int& result) {
    if (reply.kind == Reply::fail) {
        errno = reply.number;
        result = -1;
        return true;
    }
    result = reply.number;
    return reply.kind == Reply::ret;
}

// The name as text a test can compare: printable characters as they are, others as \xNN.
void quote_name(const char* name, char* out) {
    for (size_t i = 0; i < IFNAMSIZ && name[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c > ' ' && c < 0x7f && c != '\\') {
            *out++ = static_cast<char>(c);
        } else {
            out += sprintf(out, "\\x%02x", c);
        }
    }
    *out = '\0';
}

// Every byte that the request does not use must still be the zero it started with.
bool block_is_clean(const ifreq* request) {
    const unsigned char* name = reinterpret_cast<const unsigned char*>(request->ifr_name);
    size_t end = strnlen(request->ifr_name, IFNAMSIZ);
    for (size_t i = end; i < IFNAMSIZ; ++i) {
        if (name[i] != 0) {
            return false;
        }
    }
    const unsigned char* block = reinterpret_cast<const unsigned char*>(request);
    for (size_t i = IFNAMSIZ + sizeof(if_settings); i < sizeof(ifreq); ++i) {
        if (block[i] != 0) {
            return false;
        }
    }
    return true;
}

int answer_link_request(const char* request_name, ifreq* request) {
    if_settings* settings = &request->ifr_settings;
    char name[IFNAMSIZ * 4 + 1];
    quote_name(request->ifr_name, name);
    char data[2 * 256 + 1] = "null";
    const unsigned char* record =
        reinterpret_cast<const unsigned char*>(settings->ifs_ifsu.raw_hdlc);
    bool query = settings->type == IF_GET_IFACE || settings->type == IF_GET_PROTO;
    if (record != nullptr && query) {
        strcpy(data, "out");
    } else if (record != nullptr) {
        size_t shown = settings->size < 256 ? settings->size : 256;
        for (size_t i = 0; i < shown; ++i) {
            sprintf(data + 2 * i, "%02x", record[i]);
        }
        data[2 * shown] = '\0';
    }
    log_line("%s name=%s type=0x%x size=%u data=%s%s", request_name, name, settings->type,
             settings->size, data, block_is_clean(request) ? "" : " dirty");

    Reply reply = next_reply();
    int result = 0;
    if (refuses(reply, result)) {
        return result;
    }
    if (reply.kind == Reply::answer) {
        settings->type = reply.kind_code;
        unsigned char* out = reinterpret_cast<unsigned char*>(settings->ifs_ifsu.raw_hdlc);
        size_t copied = reply.length < settings->size ? reply.length : settings->size;
        if (out != nullptr) {
            memcpy(out, reply.bytes, copied);
        }
    }
    return 0;
}

// The interface flags and the rename: the scripted reply decides, as for the WAN requests.
int answer_interface_request(unsigned long code, ifreq* request) {
    char name[IFNAMSIZ * 4 + 1];
    quote_name(request->ifr_name, name);
    if (code == SIOCGIFFLAGS) {
        log_line("SIOCGIFFLAGS name=%s", name);
    } else if (code == SIOCSIFFLAGS) {
        log_line("SIOCSIFFLAGS name=%s flags=0x%x", name,
                 static_cast<unsigned>(static_cast<unsigned short>(request->ifr_flags)));
    } else {
        char new_name[IFNAMSIZ * 4 + 1];
        quote_name(request->ifr_newname, new_name);
        log_line("SIOCSIFNAME name=%s newname=%s", name, new_name);
    }
    Reply reply = next_reply();
    int result = 0;
    if (refuses(reply, result)) {
        return result;
    }
    if (code == SIOCGIFFLAGS) {
        const bool answered = reply.kind == Reply::answer;
        request->ifr_flags = static_cast<short>(answered ? reply.kind_code : 0);
    }
    return 0;
}

int answer_control_request(void* argument) {
    log_line("KS_CHANDIAG channel=%d", *static_cast<int*>(argument));
    int result = 0;
    return refuses(next_reply(), result) ? result : 0;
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

// Fills the stack below the caller with a pattern. Noinline, so that the area is below the
// caller's frame: the area that the program's next calls take for their own frames.
__attribute__((noinline)) void paint_stack() {
    volatile unsigned char area[16384];
    for (size_t i = 0; i < sizeof area; ++i) {
        area[i] = 0xa5;
    }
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
    if (active() && request == SIOCWANDEV) {
        return answer_link_request("SIOCWANDEV", static_cast<ifreq*>(argument));
    }
    if (active() && request == SIOCDEVPRIVATE) {
        return answer_link_request("SIOCDEVPRIVATE", static_cast<ifreq*>(argument));
    }
    if (active() &&
        (request == SIOCGIFFLAGS || request == SIOCSIFFLAGS || request == SIOCSIFNAME)) {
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
