// Frame Relay PVCs, the driver-private request, and the answer to anything else.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "commands.h"
#include "cursor.h"
#include "exits.h"
#include "link_request.h"

namespace {

constexpr uint32_t dlci_min = 0;
constexpr uint32_t dlci_max = 1023;

uint32_t ethernet_form(uint32_t operation) {
    return operation == IF_PROTO_FR_ADD_PVC ? IF_PROTO_FR_ADD_ETH_PVC : IF_PROTO_FR_DEL_ETH_PVC;
}

} // namespace

void apply_pvc() {
    const char* operation = *next_token;
    fr_proto_pvc pvc;
    memset(&pvc, 0, sizeof pvc);

    uint32_t& kind = link_request.ifr_settings.type;
    if (take_choice(pvc_operations, &kind) != 0) {
        private_request();
    }
    if (take_number("ether", &pvc.dlci, dlci_min, dlci_max) == 0) {
        kind = ethernet_form(kind);
    } else if (take_number(nullptr, &pvc.dlci, dlci_min, dlci_max) != 0) {
        private_request(); // create or delete alone
    }
    if (tokens_left > 0) {
        private_request();
    }

    attach_record(&pvc, sizeof pvc);
    if (send_link_request(SIOCWANDEV) != 0) {
        fail_exit("Unable to %s PVC: %s\n", operation, strerror(errno));
    }
    exit(0);
}

void private_request() {
    if (tokens_left == 1 && strcmp(*next_token, "private") == 0) {
        if (send_link_request(SIOCDEVPRIVATE) != 0) {
            fail_exit("SIOCDEVPRIVATE: %s\n", strerror(errno));
        }
        exit(0);
    }
    // No command takes these tokens: a mistyped command must not pass for success.
    close(sock);
    usage_exit(1);
}
