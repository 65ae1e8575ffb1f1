#include "kernel.h"

#include <errno.h>
#include <sys/ioctl.h>

namespace {

int system_request(void* state, unsigned long code, ifreq& block) {
    const int sock = static_cast<SystemKernel*>(state)->sock;
    errno = 0;
    if (ioctl(sock, code, &block) == 0) {
        return 0;
    }
    return errno != 0 ? errno : EPROTO; // a refusal that leaves errno alone is still one
}

int system_walk_links(void* state, LinkVisit visit, void* context) {
    return static_cast<SystemKernel*>(state)->dump.walk(visit, context);
}

constexpr KernelCalls system_calls = {system_request, system_walk_links};

} // namespace

Kernel system_kernel(SystemKernel& system) {
    return Kernel(system_calls, &system);
}
