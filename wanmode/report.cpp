// The settings report: two queries, an interface line and a protocol line on standard output.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "commands.h"
#include "cursor.h"
#include "link_request.h"

namespace {

constexpr uint32_t report_buffer_size = 128;

// The buffer the kernel fills, seen as each record it may hold.
union ReportBuffer {
    unsigned char bytes[report_buffer_size];
    sync_serial_settings sync;
    te1_settings te1;
    raw_hdlc_proto raw_hdlc;
    cisco_proto cisco;
    fr_proto fr;
    fr_proto_pvc_info pvc;
};

[[noreturn]] void end_report(int status) {
    close(sock);
    exit(status);
}

int query(uint32_t kind, ReportBuffer* buffer) {
    link_request.ifr_settings.type = kind;
    attach_record(buffer, report_buffer_size);
    return send_link_request(SIOCWANDEV);
}

// The rest of the interface line, after the "NAME: " prefix.
void print_interface(uint32_t kind, const te1_settings& line) {
    if (kind != IF_IFACE_SYNC_SERIAL) {
        const char* word = choice_name(kind, interface_kinds, nullptr);
        if (word == nullptr) {
            printf("unknown interface 0x%x\n", kind);
            return;
        }
        printf("interface %s ", word);
    }
    printf("clock %s", choice_name(line.clock_type, clock_kinds, "type unknown"));
    if (line.clock_type == CLOCK_INT || line.clock_type == CLOCK_TXINT) {
        printf(" rate %u", line.clock_rate);
    }
    if (line.loopback != 0) {
        printf(" loopback");
    }
    if (kind == IF_IFACE_T1 || kind == IF_IFACE_E1) {
        printf(" slotmap ");
        for (uint32_t map = line.slot_map; map != 0; map >>= 1) {
            printf("%u", map & 1);
        }
    }
    putchar('\n');
}

void print_raw_hdlc(const char* name, const raw_hdlc_proto& hdlc) {
    printf("protocol %s %s %s\n", name, choice_name(hdlc.encoding, encoding_kinds, "unknown"),
           choice_name(hdlc.parity, parity_kinds, "unknown"));
}

void print_frame_relay(const fr_proto& fr) {
    printf("protocol fr lmi %s", choice_name(fr.lmi, lmi_kinds, "unknown"));
    if (fr.lmi == LMI_ANSI || fr.lmi == LMI_CCITT) {
        printf("%s t391 %u t392 %u n391 %u n392 %u n393 %u\n", fr.dce != 0 ? " dce" : "", fr.t391,
               fr.t392, fr.n391, fr.n392, fr.n393);
    } else {
        putchar('\n');
    }
}

void print_protocol(uint32_t kind, const ReportBuffer& buffer) {
    switch (kind) {
    case IF_PROTO_HDLC:
        print_raw_hdlc("hdlc", buffer.raw_hdlc);
        break;
    case IF_PROTO_HDLC_ETH:
        print_raw_hdlc("hdlc-eth", buffer.raw_hdlc);
        break;
    case IF_PROTO_PPP:
        puts("protocol ppp");
        break;
    case IF_PROTO_X25:
        puts("protocol x25");
        break;
    case IF_PROTO_CISCO:
        printf("protocol cisco interval %u timeout %u\n", buffer.cisco.interval,
               buffer.cisco.timeout);
        break;
    case IF_PROTO_FR:
        print_frame_relay(buffer.fr);
        break;
    case IF_PROTO_FR_PVC:
        printf("Frame-Relay PVC: DLCI %u, master device %.*s\n", buffer.pvc.dlci, IFNAMSIZ,
               buffer.pvc.master);
        break;
    case IF_PROTO_FR_ETH_PVC:
        printf("Frame-Relay PVC (Ethernet emulation): DLCI %u, master device %.*s\n",
               buffer.pvc.dlci, IFNAMSIZ, buffer.pvc.master);
        break;
    default:
        printf("unknown protocol %u\n", kind);
        break;
    }
}

} // namespace

void report_settings() {
    ReportBuffer buffer{};
    printf("%s: ", link_request.ifr_name);

    if (query(IF_GET_IFACE, &buffer) != 0 && errno != EINVAL) {
        printf("unable to get interface information: %s\n", strerror(errno));
        end_report(1);
    }
    // After an EINVAL refusal the kind is still IF_GET_IFACE, as Linux copies nothing
    // back then; it prints as an unknown interface and no record field is read.
    print_interface(link_request.ifr_settings.type, buffer.te1);

    putchar('\t');
    if (query(IF_GET_PROTO, &buffer) != 0) {
        if (errno == EINVAL) {
            puts("no protocol set");
            end_report(0);
        }
        // A failed query must not look like success to a script.
        printf("unable to get protocol information: %s\n", strerror(errno));
        end_report(1);
    }
    print_protocol(link_request.ifr_settings.type, buffer);
    end_report(0);
}
