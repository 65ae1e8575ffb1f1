#include "kernel_recorder.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>
#include <linux/sockios.h>

#include <new>

// The real functions, reached through the linker's --wrap.
extern "C" int __real_socket(int domain, int type, int protocol);
extern "C" [[noreturn]] void __real_exit(int status);

// The coverage counters of the instrumented code, which the linker gathers in one section.
extern "C" __attribute__((weak)) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) uint8_t __stop___sancov_cntrs[];

namespace {

void* map_shared(size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        perror("wanmode_fuzz: mmap");
        __real_exit(2);
    }
    return memory;
}

size_t counter_count() {
    if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) {
        return 0;
    }
    return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

uint8_t* child_counters() {
    static uint8_t* counters =
        counter_count() == 0 ? nullptr : static_cast<uint8_t*>(map_shared(counter_count()));
    return counters;
}

// Every byte of the block that the request does not use must still be zero: those after
// the name's NUL, and those after the settings in the union.
bool block_is_clean(const ifreq& request) {
    const auto* name = reinterpret_cast<const unsigned char*>(request.ifr_name);
    for (size_t i = strnlen(request.ifr_name, IFNAMSIZ); i < IFNAMSIZ; ++i) {
        if (name[i] != 0) {
            return false;
        }
    }
    const auto* block = reinterpret_cast<const unsigned char*>(&request);
    for (size_t i = IFNAMSIZ + sizeof(if_settings); i < sizeof(ifreq); ++i) {
        if (block[i] != 0) {
            return false;
        }
    }
    return true;
}

bool is_query(uint32_t type) {
    return type == IF_GET_IFACE || type == IF_GET_PROTO;
}

int answer(KernelLog& log, int fd, unsigned long code, ifreq* request) {
    const int index = log.request_count++;
    RecordedRequest scratch;
    RecordedRequest& seen = index < KernelLog::max_requests ? log.requests[index] : scratch;
    seen.code = code;
    seen.fd = fd;
    if (code != SIOCWANDEV && code != SIOCDEVPRIVATE) {
        errno = ENOTTY;
        return -1;
    }
    if_settings& settings = request->ifr_settings;
    seen.type = settings.type;
    seen.size = settings.size;
    void* record = settings.ifs_ifsu.raw_hdlc;
    seen.record_null = record == nullptr;
    seen.block_clean = block_is_clean(*request);
    memcpy(seen.name, request->ifr_name, IFNAMSIZ);

    // Every record, a query's buffer too, is read to its stated size, as the kernel's
    // copy would, so that a record smaller than its size shows up as an out-of-bounds
    // access; an answer writes the buffer to that size.
    auto* bytes = static_cast<uint8_t*>(record);
    const size_t size = settings.size < 4096 ? settings.size : 4096;
    const bool query = code == SIOCWANDEV && is_query(settings.type);
    if (bytes != nullptr) {
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < size; ++i) {
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        if (!query) {
            memcpy(seen.record, bytes, size < sizeof seen.record ? size : sizeof seen.record);
        }
    }

    const KernelScript& script = log.script;
    const bool refuse = (script.refusal == Refusal::first_request && index == 0) ||
                        (script.refusal == Refusal::second_request && index == 1);
    if (refuse) {
        seen.refused = true;
        if (script.returns_one) {
            return 1;
        }
        errno = script.error;
        return -1;
    }
    if (query && index < 2 && script.answer_kind[index] != 0) {
        settings.type = script.answer_kind[index];
        if (bytes != nullptr) {
            fill_record(script.fill_seed, bytes, size);
        }
    }
    return 0;
}

} // namespace

KernelLog& kernel_log() {
    static KernelLog* log = new (map_shared(sizeof(KernelLog))) KernelLog;
    return *log;
}

void reset_kernel_log(const KernelScript& script) {
    KernelLog& log = kernel_log();
    log.~KernelLog();
    new (&log) KernelLog;
    log.script = script;
    child_counters(); // mapped before the first fork, so that every process shares it
}

void enter_child() {
    kernel_log().in_child = true;
    if (counter_count() != 0) {
        memset(__start___sancov_cntrs, 0, counter_count());
    }
}

void take_child_coverage() {
    uint8_t* counters = child_counters();
    if (counters != nullptr) {
        memcpy(__start___sancov_cntrs, counters, counter_count());
    }
}

extern "C" int __wrap_socket(int domain, int type, int protocol) {
    KernelLog& log = kernel_log();
    if (!log.in_child) {
        return __real_socket(domain, type, protocol);
    }
    ++log.socket_calls;
    log.socket_args[0] = domain;
    log.socket_args[1] = type;
    log.socket_args[2] = protocol;
    if (log.script.refusal == Refusal::socket) {
        log.socket_refused = true;
        errno = log.script.error;
        return -1;
    }
    log.socket_fd = __real_socket(domain, type, protocol);
    return log.socket_fd;
}

extern "C" int __wrap_ioctl(int fd, unsigned long code, ...) {
    va_list args;
    va_start(args, code);
    void* argument = va_arg(args, void*);
    va_end(args);
    KernelLog& log = kernel_log();
    if (!log.in_child) {
        // Nothing but the program is expected to ask; refuse rather than reach a device.
        errno = ENOTTY;
        return -1;
    }
    return answer(log, fd, code, static_cast<ifreq*>(argument));
}

extern "C" [[noreturn]] void __wrap_exit(int status) {
    KernelLog& log = kernel_log();
    if (!log.in_child) {
        __real_exit(status);
    }
    // What exit() does for the program: flush its streams. The harness's own exit
    // handlers, the fuzzer's among them, must not run in the child.
    fflush(stdout);
    fflush(stderr);
    log.exited = true;
    log.exit_status = status;
    uint8_t* counters = child_counters();
    if (counters != nullptr) {
        memcpy(counters, __start___sancov_cntrs, counter_count());
    }
    _exit(status);
}
