// A Frame Relay PVC under a name of its own: made (or taken over) and renamed, or brought
// down and deleted, as one operation that other runs for the same card may race.
#pragma once

#include <stdio.h>

#include <cstdint>

#include "kernel.h"
#include "request.h"

struct NamedPvc {
    const char* card; // the Frame Relay interface: the PVC's master
    const char* name; // the name the PVC is to have (for find_pvc, null: any)
    uint32_t dlci;
    bool ether; // an Ethernet-emulating PVC (pvcethN), not a plain one (pvcN)
};

// create ... name NAME: 0 once NAME is the PVC, else 1. Messages go to `out`, each as
// "CARD: MESSAGE".
int create_named_pvc(const Kernel& kernel, const NamedPvc& pvc, FILE* out);
// delete ... name NAME: 0 once NAME is no longer the PVC (or never was), else 1.
int delete_named_pvc(const Kernel& kernel, const NamedPvc& pvc, FILE* out);

// The operation that a parsed PVC request with a name stands for, on `card`.
int run_named_pvc(const Kernel& kernel, const char* card, const Request& request, const char* name,
                  FILE* out);

// The PVC of a parsed PVC request on `card`, under `name` (null: whatever name it has), and
// whether a request is one of the PVC requests.
NamedPvc pvc_of_request(const char* card, const Request& request, const char* name);
bool is_pvc_request(const Request& request);

// Where the PVC is before a create or delete changes anything, asked as the operation asks:
// under a name, that name's identity and, for a create when the name is free, the link that
// holds the DLCI; without a name, that link. Refused: the operation would refuse (NAME is
// another link, the DLCI is held under another name than the kernel's, a question failed),
// and its message is on `out`.
struct PvcFinding {
    enum class Outcome : uint8_t { found, absent, refused };
    Outcome outcome;
    char holder[IFNAMSIZ]; // when found: the link that is the PVC
};
PvcFinding find_pvc(const Kernel& kernel, const NamedPvc& pvc, bool create, FILE* out);
