#include "request.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "exits.h"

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
    request.code = SIOCDEVPRIVATE;
    return request;
}

void load_request(ifreq& block, Request& request) {
    if_settings& settings = block.ifr_settings;
    settings.type = request.kind;
    settings.size = request.size;
    // All members of the union are record pointers; the kernel reads whichever the kind names.
    settings.ifs_ifsu.raw_hdlc = request.size != 0 ? &request.record.raw_hdlc : nullptr;
}

void send_and_exit(int sock, ifreq& block, Request& request) {
    load_request(block, request);
    if (ioctl(sock, request.code, &block) != 0) {
        fail_exit(block.ifr_name, "%s: %s\n", request.refusal, strerror(errno));
    }
    if (request.closes_socket) {
        close(sock);
    }
    exit(0);
}
