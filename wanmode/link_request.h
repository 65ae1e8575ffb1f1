// The one request block of a run and the socket that carries it to the kernel.
#pragma once

#include <cstdint>

#include <linux/if.h>

extern ifreq link_request;
extern int sock;

// Points the request at a settings record of `size` bytes (null and 0 for none). The
// record is the caller's local and must live until the request has returned.
void attach_record(void* record, uint32_t size);

// Issues `request` (SIOCWANDEV or SIOCDEVPRIVATE) on sock with link_request.
// Returns the ioctl's result; errno tells why when it is not 0.
int send_link_request(unsigned long request);
