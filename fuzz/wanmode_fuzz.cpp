// The fuzz target of wanmode (libFuzzer). Each input is an argument vector and a script
// for the fake kernel (fuzz_input.h). The real entry, wanmode_main, runs in a child of the
// fork server (fork_server.h), so that its exits stay real process exits, against the
// recording fake kernel (kernel_recorder.h); then this process checks what the run did:
//   - the child ended through exit() with status 0 or 1: no signal, no sanitizer report
//     (a sanitizer aborts the child), no return from the entry;
//   - nothing was read outside the argument vector: each string and the array of exactly
//     argc + 1 pointers are followed by poisoned bytes, so such a read is a report;
//   - a run that ends with status 1 while the kernel refused nothing sent no request;
//   - a settings command that ends with status 0 sent exactly one request, whose size is
//     the one its kind takes, and printed nothing;
//   - no settings request follows a refused one; every request goes on the socket, carries
//     the interface name and no stray byte in its block, and a record with only values
//     that the grammar lets through;
//   - standard error is empty, the usage text, or one message that starts with the
//     interface-name prefix.
// A violated property aborts, which libFuzzer records as a crash with its input.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>
#include <linux/sockios.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fork_server.h"
#include "fuzz_input.h"
#include "kernel_recorder.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

constexpr char usage_first_line[] = "wanmode version 1.15\n";

std::string usage_text; // the whole text, as the run without arguments writes it

// Reports a violated property with everything needed to understand it, then aborts.
[[noreturn]] void violation(const char* property, const std::vector<std::string>& args,
                            const RunOutcome& outcome) {
    const KernelLog& log = kernel_log();
    fprintf(stderr, "\nwanmode_fuzz: property violated: %s\n  arguments:", property);
    for (const std::string& arg : args) {
        fprintf(stderr, " [%s]", arg.c_str());
    }
    fprintf(stderr, "\n  wait status 0x%x, exit() %s with %d\n", outcome.wait_status,
            log.exited ? "called" : "not called", log.exit_status);
    fprintf(stderr, "  socket calls %d%s, requests %d\n", log.socket_calls,
            log.socket_refused ? " (refused)" : "", log.request_count);
    for (int i = 0; i < log.request_count && i < KernelLog::max_requests; ++i) {
        const RecordedRequest& r = log.requests[i];
        fprintf(stderr, "    0x%lx fd=%d type=0x%x size=%u%s%s%s\n", r.code, r.fd, r.type, r.size,
                r.record_null ? " null" : "", r.block_clean ? "" : " dirty",
                r.refused ? " refused" : "");
    }
    fprintf(stderr, "  ---- stdout\n%s\n  ---- stderr\n%s\n  ----\n", outcome.out.c_str(),
            outcome.err.c_str());
    abort();
}

// The size that a settings request of `kind` takes, or -1 for a kind no command sets.
int settings_size(uint32_t kind) {
    switch (kind) {
    case IF_IFACE_V35:
    case IF_IFACE_V24:
    case IF_IFACE_X21:
    case IF_IFACE_SYNC_SERIAL:
        return sizeof(sync_serial_settings);
    case IF_IFACE_T1:
    case IF_IFACE_E1:
        return sizeof(te1_settings);
    case IF_PROTO_HDLC:
    case IF_PROTO_HDLC_ETH:
        return sizeof(raw_hdlc_proto);
    case IF_PROTO_CISCO:
        return sizeof(cisco_proto);
    case IF_PROTO_FR:
        return sizeof(fr_proto);
    case IF_PROTO_PPP:
    case IF_PROTO_X25:
        return 0;
    case IF_PROTO_FR_ADD_PVC:
    case IF_PROTO_FR_DEL_PVC:
    case IF_PROTO_FR_ADD_ETH_PVC:
    case IF_PROTO_FR_DEL_ETH_PVC:
        return sizeof(fr_proto_pvc);
    default:
        return -1;
    }
}

template <typename T>
T record_as(const RecordedRequest& r) {
    static_assert(sizeof(T) <= sizeof r.record);
    T value;
    memcpy(&value, r.record, sizeof value);
    return value;
}

bool in_range(uint32_t value, uint32_t min, uint32_t max) {
    return value >= min && value <= max;
}

// The record of a settings request holds only what the grammar lets through: the codes
// of its tables or 0, numbers within their bounds, defaults where nothing was given.
bool record_is_allowed(const RecordedRequest& r) {
    switch (r.type) {
    case IF_IFACE_V35:
    case IF_IFACE_V24:
    case IF_IFACE_X21:
    case IF_IFACE_SYNC_SERIAL:
    case IF_IFACE_T1:
    case IF_IFACE_E1: {
        const auto line = record_as<te1_settings>(r);
        const bool internal = line.clock_type == CLOCK_INT || line.clock_type == CLOCK_TXINT;
        const bool te1 = r.type == IF_IFACE_T1 || r.type == IF_IFACE_E1;
        return in_range(line.clock_type, CLOCK_DEFAULT, CLOCK_TXFROMRX) &&
               (internal ? line.clock_rate != 0 : line.clock_rate == 0) && line.loopback <= 1 &&
               r.record[10] == 0 && r.record[11] == 0 && (!te1 || line.slot_map == 0);
    }
    case IF_PROTO_HDLC:
    case IF_PROTO_HDLC_ETH: {
        const auto hdlc = record_as<raw_hdlc_proto>(r);
        return hdlc.encoding <= ENCODING_MANCHESTER && hdlc.parity <= PARITY_CRC32_PR1_CCITT &&
               hdlc.parity != PARITY_CRC32_PR0_CCITT;
    }
    case IF_PROTO_CISCO: {
        const auto cisco = record_as<cisco_proto>(r);
        return in_range(cisco.interval, 1, 100) && in_range(cisco.timeout, 1, 100);
    }
    case IF_PROTO_FR: {
        const auto fr = record_as<fr_proto>(r);
        const bool lmi_in_use = fr.lmi == LMI_ANSI || fr.lmi == LMI_CCITT;
        for (uint32_t value : {fr.t391, fr.t392, fr.n391, fr.n392, fr.n393}) {
            if (!in_range(value, 1, 1000)) {
                return false;
            }
        }
        return fr.lmi <= LMI_CCITT && fr.dce <= 1 && (fr.dce == 0 || lmi_in_use);
    }
    case IF_PROTO_FR_ADD_PVC:
    case IF_PROTO_FR_DEL_PVC:
    case IF_PROTO_FR_ADD_ETH_PVC:
    case IF_PROTO_FR_DEL_ETH_PVC:
        return record_as<fr_proto_pvc>(r).dlci <= 1023;
    default:
        return true; // PPP and X.25 carry none
    }
}

size_t count_newlines(const std::string& text) {
    size_t count = 0;
    for (char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

// Empty, the usage text, or one message with the prefix. A message names at most one
// argument, whose own newlines it may carry; without such it is exactly one line.
bool stderr_is_well_formed(const std::string& err, const std::string& prefix,
                           const std::vector<std::string>& args) {
    if (err.empty() || err == usage_text) {
        return true;
    }
    if (err.compare(0, prefix.size(), prefix) != 0 || err.back() != '\n') {
        return false;
    }
    size_t widest = 0;
    for (const std::string& arg : args) {
        widest = std::max(widest, count_newlines(arg));
    }
    return count_newlines(err) <= 1 + count_newlines(prefix) + widest;
}

void check_run(const std::vector<std::string>& args, const KernelScript& script,
               const RunOutcome& outcome) {
    const KernelLog& log = kernel_log();
    auto fail = [&](const char* property) { violation(property, args, outcome); };

    if (!WIFEXITED(outcome.wait_status)) {
        fail("the program died by a signal (a crash or a sanitizer report)");
    }
    const int status = WEXITSTATUS(outcome.wait_status);
    if (status == entry_returned_status && !log.exited) {
        fail("the entry returned");
    }
    if (!log.exited || log.exit_status != status || (status != 0 && status != 1)) {
        fail("the program did not end through exit() with status 0 or 1");
    }
    if (log.request_count > KernelLog::max_requests) {
        fail("too many requests");
    }

    // Runs that end before any request can be made.
    if (args.empty()) {
        if (status != 0 || log.socket_calls != 0 || outcome.err != usage_text) {
            fail("without arguments: the usage text, status 0, no socket");
        }
        return;
    }
    const std::string& name = args[0];
    if (name.size() >= IFNAMSIZ) {
        if (status != 1 || log.socket_calls != 0 ||
            outcome.err != name + ": Interface name too long\n") {
            fail("a name of 16 or more characters: refused before the socket");
        }
        return;
    }
    if (log.socket_calls != 1 || log.socket_args[0] != AF_INET ||
        log.socket_args[1] != SOCK_DGRAM || log.socket_args[2] != 0) {
        fail("one AF_INET datagram socket");
    }
    if (log.socket_refused) {
        if (status != 1 || log.request_count != 0 ||
            outcome.err.compare(0, 27, ": Unable to create socket: ") != 0) {
            fail("a refused socket: one message with the empty name, no request");
        }
    }

    bool refused = log.socket_refused;
    for (int i = 0; i < log.request_count; ++i) {
        const RecordedRequest& r = log.requests[i];
        if (r.fd != log.socket_fd) {
            fail("a request on another descriptor than the socket");
        }
        if (strncmp(r.name, name.c_str(), IFNAMSIZ) != 0 || !r.block_clean) {
            fail("a request block without the name or with stray bytes");
        }
        if (refused && args.size() > 1) {
            fail("a settings request after a refusal");
        }
        refused = refused || r.refused;
    }
    if (status == 1 && !refused && log.request_count != 0) {
        fail("status 1 without a refusal (a parse failure), yet a request was sent");
    }
    if (status == 1 && outcome.err.empty() && outcome.out.empty()) {
        fail("status 1 without a word of why");
    }

    const std::string prefix = (log.socket_refused ? std::string() : name) + ": ";
    if (!stderr_is_well_formed(outcome.err, prefix, args)) {
        fail("standard error is neither the usage text nor one message with the prefix");
    }
    if (outcome.err == usage_text && status != 1) {
        fail("tokens that form no command must end with status 1");
    }

    if (args.size() == 1) {
        // The report: the interface query, then the protocol query, into one buffer.
        for (int i = 0; i < log.request_count; ++i) {
            const RecordedRequest& r = log.requests[i];
            if (r.code != SIOCWANDEV || r.type != static_cast<uint32_t>(IF_GET_IFACE + i) ||
                r.size != 128 || r.record_null) {
                fail("the report's queries");
            }
        }
        const bool first_refused_for_good = log.request_count > 0 && log.requests[0].refused &&
                                            !script.returns_one && script.error != EINVAL;
        if (first_refused_for_good && log.request_count != 1) {
            fail("the report went on after its interface query failed");
        }
        if (!log.socket_refused &&
            (log.request_count < 1 || log.request_count > 2 || !outcome.err.empty() ||
             outcome.out.compare(0, name.size() + 2, name + ": ") != 0 ||
             outcome.out.back() != '\n')) {
            fail("the report: one or two queries, lines on standard output only");
        }
        return;
    }

    if (!outcome.out.empty()) {
        fail("a settings command wrote to standard output");
    }
    for (int i = 0; i < log.request_count; ++i) {
        const RecordedRequest& r = log.requests[i];
        if (r.code == SIOCDEVPRIVATE) {
            if (r.size != 0 || !r.record_null) {
                fail("a private request with a record");
            }
            continue;
        }
        const int size = settings_size(r.type);
        if (r.code != SIOCWANDEV || size < 0 || r.size != static_cast<uint32_t>(size) ||
            r.record_null != (size == 0)) {
            fail("a settings request whose size is not the one of its kind");
        }
        if (!record_is_allowed(r)) {
            fail("a settings record with a value that the grammar does not allow");
        }
    }
    if (status == 0) {
        if (log.request_count != 1 || log.requests[0].refused) {
            fail("a settings command that succeeded did not send exactly one request");
        }
        if (!outcome.err.empty()) {
            fail("a settings command that succeeded printed something");
        }
    }
    if (refused && status != 1) {
        fail("a refused request did not end with status 1");
    }
}

void initialise() {
    reset_kernel_log(KernelScript{});
    start_fork_server();
    // The usage text, as the program writes it when given nothing.
    RunOutcome outcome = run_input(nullptr, 0);
    usage_text = outcome.err;
    if (usage_text.compare(0, sizeof usage_first_line - 1, usage_first_line) != 0) {
        fprintf(stderr, "wanmode_fuzz: the run without arguments wrote no usage text\n");
        abort();
    }
}

} // namespace

extern "C" const char* __asan_default_options() {
    // The program runs in children that end with _exit, where no leak check would run; the
    // harness's own allocations are not what is tested.
    return "abort_on_error=1:detect_leaks=0:strict_string_checks=1:"
           "detect_stack_use_after_return=1:check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = decode_input(data, size);
    const KernelScript script = kernel_script(input);
    reset_kernel_log(script);
    const RunOutcome outcome = run_input(data, size);
    if (WIFEXITED(outcome.wait_status) && kernel_log().exited) {
        take_child_coverage();
    }
    check_run(input.args, script, outcome);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    // One time in four the bytes as they are; else whole arguments.
    if (seed % 4 == 0) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    FuzzInput input = decode_input(data, size);
    mutate_arguments(input, seed);
    std::vector<uint8_t> bytes = encode_input(input);
    if (bytes.size() > max_size) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}
