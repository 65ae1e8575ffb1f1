/*
 * Builds zeroed requests, points the interface block at a request's record just before the call,
 * and turns the kernel's answer into a status.
 */
#include "request.h"

#include <string.h>

#include <linux/sockios.h>

#include "hint.h"

Request settings_request(uint32_t kind, const char* refusal) {
    Request request;
    memset(&request, 0, sizeof request); // every byte the kernel may read is defined
    request.code = SIOCWANDEV;
    request.kind = kind;
    request.refusal = refusal;
    return request;
}

Request private_request(uint32_t kind) {
    Request request = settings_request(kind, "SIOCDEVPRIVATE");
    // The size stays 0 from the memset, so load_request gives the kernel a null record pointer.
    request.code = SIOCDEVPRIVATE;
    return request;
}

// The block receives a pointer into `request`, not a copy, so the request must outlive the
// kernel's use of the block.
void load_request(ifreq& block, Request& request) {
    if_settings& settings = block.ifr_settings;
    settings.type = request.kind;
    settings.size = request.size;
    // All members of the union are record pointers; the kernel reads whichever the kind names.
    settings.ifs_ifsu.raw_hdlc = request.size != 0 ? &request.record.raw_hdlc : nullptr;
}

int send_request(const Kernel& kernel, ifreq& block, Request& request, FILE* err) {
    load_request(block, request);
    const RequestOutcome outcome = kernel.request(request.code, block);
    if (outcome.refused) {
        fprintf(err, "%s: %s: %s\n", block.ifr_name, request.refusal, strerror(outcome.error));
        print_hint(err, block.ifr_name,
                   {request.code, request.kind, request.record.pvc.dlci, outcome.error});
        return 1;
    }
    // A refusal has already returned above without closing the socket, whatever this flag says.
    if (request.closes_socket) {
        kernel.close();
    }
    return 0;
}
