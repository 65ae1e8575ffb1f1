// The kernel as wanmode's requests reach it: the socket of the interface requests, the
// requests themselves, the list of links and the state of one link. A table of calls and
// the state they work on, so that a test can put a kernel of its own in the running
// system's place.
#pragma once

#include <errno.h>

#include <linux/if.h>

#include "link_dump.h"
#include "link_events.h"

// How the kernel took an interface request: refused or not, and errno as the call left it
// (a call may refuse and leave errno alone).
struct RequestOutcome {
    bool refused;
    int error;
};

struct KernelCalls {
    // Opens the socket that the interface requests go through: 0, or the errno of its
    // refusal.
    int (*open)(void* state);
    // An interface request (SIOCWANDEV, SIOCDEVPRIVATE, SIOCSIFNAME, SIOCGIFFLAGS,
    // SIOCSIFFLAGS) with `block`.
    RequestOutcome (*request)(void* state, unsigned long code, ifreq& block);
    // Hands every link to `visit`, as LinkDump::walk does: 0, or the errno of the listing.
    int (*walk_links)(void* state, LinkVisit visit, void* context);
    // Closes the socket of the requests.
    void (*close)(void* state);
    // The state of the link `name`, from one netlink request: 0, or the errno of its
    // failure.
    int (*link_state)(void* state, const char* name, LinkState& out);
    // Opens what a watch waits on, the links' announcements and the signals that end it: 0,
    // or the errno of the failure.
    int (*open_events)(void* state);
    // Waits for the next announcement, read into `buffer`, or for the end of the watch.
    LinkEvent (*next_event)(void* state, char* buffer, size_t size);
    // After a loss, drops the announcements that wait to be read, with `buffer` to read
    // them into.
    void (*drop_events)(void* state, char* buffer, size_t size);
    // Waits until the watch's output, the descriptor `fd`, can take a line, or for the end
    // of the watch.
    OutputWait (*wait_output)(void* state, int fd);
    void (*close_events)(void* state);
};

class Kernel {
  public:
    Kernel(const KernelCalls& calls, void* state) : calls_(&calls), state_(state) {}

    int open() const { return calls_->open(state_); }
    RequestOutcome request(unsigned long code, ifreq& block) const {
        return calls_->request(state_, code, block);
    }
    // The request's outcome as one number: 0, or the errno of its refusal.
    int request_error(unsigned long code, ifreq& block) const {
        const RequestOutcome outcome = request(code, block);
        if (!outcome.refused) {
            return 0;
        }
        return outcome.error != 0 ? outcome.error : EPROTO; // a refusal all the same
    }
    int walk_links(LinkVisit visit, void* context) const {
        return calls_->walk_links(state_, visit, context);
    }
    void close() const { calls_->close(state_); }
    int link_state(const char* name, LinkState& out) const {
        return calls_->link_state(state_, name, out);
    }
    int open_events() const { return calls_->open_events(state_); }
    LinkEvent next_event(char* buffer, size_t size) const {
        return calls_->next_event(state_, buffer, size);
    }
    void drop_events(char* buffer, size_t size) const { calls_->drop_events(state_, buffer, size); }
    OutputWait wait_output(int fd) const { return calls_->wait_output(state_, fd); }
    void close_events() const { calls_->close_events(state_); }

  private:
    const KernelCalls* calls_;
    void* state_;
};

// The running system: requests on an AF_INET socket, the links from netlink dumps, the
// links' announcements on a netlink socket of their own.
struct SystemKernel {
    int sock = -1;
    LinkDump dump;
    LinkEvents events;
};

Kernel system_kernel(SystemKernel& system);

// A request block for the interface `name`: all zero but the name, of which no more than
// fits is copied (a name too long to fit has been refused before).
ifreq request_block(const char* name);
