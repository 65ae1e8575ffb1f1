// Frame Relay PVCs, made or deleted under the kernel's name or one of their own, and the
// driver-private request.
#include <string.h>

#include "command.h"
#include "link_name.h"

namespace {

constexpr uint32_t dlci_min = 0;
constexpr uint32_t dlci_max = 1023;

uint32_t ethernet_form(uint32_t operation) {
    return operation == IF_PROTO_FR_ADD_PVC ? IF_PROTO_FR_ADD_ETH_PVC : IF_PROTO_FR_DEL_ETH_PVC;
}

bool is_private_alone(const Cursor& cursor) {
    return cursor.left() == 1 && strcmp(cursor.current(), "private") == 0;
}

} // namespace

Parsed parse_pvc(Cursor cursor) {
    uint32_t operation = 0;
    if (!cursor.take_choice(pvc_operations, operation)) {
        return not_this_command();
    }
    Request request =
        settings_request(operation, operation == IF_PROTO_FR_ADD_PVC ? "Unable to create PVC"
                                                                     : "Unable to delete PVC");
    uint32_t& dlci = request.record.pvc.dlci;
    Rejection why;
    Take took = cursor.take_number("ether", dlci, dlci_min, dlci_max, why);
    if (took == Take::taken) {
        request.kind = ethernet_form(operation);
    } else if (took == Take::absent) {
        took = cursor.take_number(nullptr, dlci, dlci_min, dlci_max, why);
    }
    if (took == Take::rejected) {
        return rejected(why);
    }
    request.size = sizeof(fr_proto_pvc);

    if (took == Take::taken && cursor.at_end()) {
        return accepted(request);
    }
    // The PVC under a name of its own: the name ends the line.
    if (took == Take::taken && cursor.take_keyword("name")) {
        if (cursor.at_end()) {
            return rejected({Reason::missing_parameter});
        }
        const char* name = cursor.take_token();
        if (link_name_fault(name) != nullptr) {
            return rejected({Reason::invalid_parameter, name});
        }
        return cursor.at_end() ? named(request, name) : not_this_command();
    }
    // A complete PVC command may hand its kind, without the DLCI, to the private request.
    if (took == Take::taken && is_private_alone(cursor)) {
        return accepted(private_request(request.kind));
    }
    // create or delete alone, or with words after the DLCI that no command takes.
    return not_this_command();
}

Parsed parse_private(Cursor cursor) {
    if (!is_private_alone(cursor)) {
        return not_this_command();
    }
    // The kind that a physical request starts from; the driver reads the rest itself.
    return accepted(private_request(IF_IFACE_SYNC_SERIAL));
}
