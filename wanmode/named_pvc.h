// A Frame Relay PVC under a name of its own: made (or taken over) and renamed, or brought
// down and deleted, as one operation that other runs for the same card may race.
#pragma once

#include <stdio.h>

#include <cstdint>

#include "kernel.h"
#include "request.h"

struct NamedPvc {
    const char* card; // the Frame Relay interface: the PVC's master
    const char* name; // the name the PVC is to have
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
