/*
 * Binds the table of kernel calls to the running system. A Kernel hands its state pointer back to
 * each call here, which casts it to the SystemKernel it works on. Requests share one datagram
 * socket, so open must succeed before the first request; the event calls work on a separate member
 * and have their own open and close.
 */
#include "kernel.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

SystemKernel& system_of(void* state) {
    return *static_cast<SystemKernel*>(state);
}

int system_open(void* state) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        // On failure the stored descriptor keeps its previous value, -1 at first.
        return errno;
    }
    system_of(state).sock = sock;
    return 0;
}

RequestOutcome system_request(void* state, unsigned long code, ifreq& block) {
    // A refusal that leaves errno alone must not report an older call's error; it yields {true,
    // 0}, which Kernel::request_error turns into EPROTO.
    errno = 0;
    const bool refused = ioctl(system_of(state).sock, code, &block) != 0;
    return {refused, refused ? errno : 0};
}

int system_walk_links(void* state, LinkVisit visit, void* context) {
    return system_of(state).dump.walk(visit, context);
}

void system_close(void* state) {
    close(system_of(state).sock);
}

int system_link_state(void*, const char* name, LinkState& out) {
    return query_link_state(name, out);
}

int system_open_events(void* state) {
    return open_link_events(system_of(state).events);
}

LinkEvent system_next_event(void* state, char* buffer, size_t size) {
    return next_link_event(system_of(state).events, buffer, size);
}

void system_drop_events(void* state, char* buffer, size_t size) {
    drop_link_events(system_of(state).events, buffer, size);
}

OutputWait system_wait_output(void* state, int fd) {
    return wait_for_output(system_of(state).events, fd);
}

void system_close_events(void* state) {
    close_link_events(system_of(state).events);
}

// Each call named where it is set: two calls of one type cannot be swapped unseen.
constexpr KernelCalls system_calls = {
    .open = system_open,
    .request = system_request,
    .walk_links = system_walk_links,
    .close = system_close,
    .link_state = system_link_state,
    .open_events = system_open_events,
    .next_event = system_next_event,
    .drop_events = system_drop_events,
    .wait_output = system_wait_output,
    .close_events = system_close_events,
};

} // namespace

// The Kernel keeps only a pointer, so `system` must outlive it and its copies.
Kernel system_kernel(SystemKernel& system) {
    return Kernel(system_calls, &system);
}

ifreq request_block(const char* name) {
    ifreq block;
    memset(&block, 0, sizeof block);
    // At most 15 bytes are copied, so the zeroed sixteenth still ends the name.
    memcpy(block.ifr_name, name, strnlen(name, IFNAMSIZ - 1));
    return block;
}
