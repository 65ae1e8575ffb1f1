#include "hint.h"

#include <errno.h>

#include <linux/if.h>
#include <linux/sockios.h>

#include "keywords.h"

void print_hint(FILE* err, const char* name, const Refusal& refusal) {
    const uint32_t kind = refusal.kind;
    const uint32_t dlci = refusal.dlci;
    switch (refusal.error) {
    case EOPNOTSUPP:
        // The kernel's answer of a device without the request's handler.
        if (refusal.code == SIOCDEVPRIVATE) {
            fprintf(err, "%s: hint: the interface's driver takes no private request\n", name);
        } else {
            fprintf(err,
                    "%s: hint: not a generic HDLC interface; wanmode works on synchronous "
                    "serial ports and their PVCs\n",
                    name);
        }
        return;
    case EBUSY:
        // Every protocol refuses to change under an interface that is up, and Frame Relay
        // to delete a PVC that is up.
        if (row_of(protocol_kinds, kind) != nullptr) {
            fprintf(err,
                    "%s: hint: the interface is up; its protocol can be set only while it is "
                    "down (ip link set %s down)\n",
                    name, name);
        } else if (deletes_pvc(kind)) {
            fprintf(err, "%s: hint: the PVC of DLCI %u is up; take it down first\n", name, dlci);
        }
        return;
    case EINVAL:
        // Frame Relay takes PVC requests only when it runs, and no DLCI 0.
        if (adds_pvc(kind) || deletes_pvc(kind)) {
            fprintf(err,
                    "%s: hint: PVCs need Frame Relay on the interface (wanmode %s fr) and a "
                    "DLCI from 1 to 1023\n",
                    name, name);
        }
        return;
    case ENOENT:
        // A DLCI holds a plain PVC and an Ethernet-emulating one apart; delete names one.
        if (!deletes_pvc(kind)) {
            return;
        }
        if (ether_pvc_request(kind)) {
            fprintf(err,
                    "%s: hint: DLCI %u has no Ethernet-emulating PVC here; a plain one is "
                    "deleted with \"delete %u\"\n",
                    name, dlci, dlci);
        } else {
            fprintf(err,
                    "%s: hint: DLCI %u has no plain PVC here; an Ethernet-emulating one is "
                    "deleted with \"delete ether %u\"\n",
                    name, dlci, dlci);
        }
        return;
    default:
        return;
    }
}
