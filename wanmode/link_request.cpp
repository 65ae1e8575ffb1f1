#include "link_request.h"

#include <sys/ioctl.h>

ifreq link_request;
int sock = -1;

void attach_record(void* record, uint32_t size) {
    // All members of the union are record pointers; the kernel reads whichever the kind names.
    link_request.ifr_settings.ifs_ifsu.raw_hdlc = static_cast<raw_hdlc_proto*>(record);
    link_request.ifr_settings.size = size;
}

int send_link_request(unsigned long request) {
    return ioctl(sock, request, &link_request);
}
