#include "report.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/sockios.h>

#include "exits.h"
#include "keywords.h"

namespace {

constexpr uint32_t report_buffer_size = 128;

// The buffer the kernel fills, for both queries in turn, seen as each record it may hold.
union ReportBuffer {
    unsigned char bytes[report_buffer_size];
    te1_settings te1;
    ProtocolRecord protocol;
};

QueryResult query(int sock, ifreq& block, uint32_t kind, ReportBuffer& buffer) {
    block.ifr_settings.type = kind;
    block.ifr_settings.size = report_buffer_size;
    block.ifr_settings.ifs_ifsu.raw_hdlc = &buffer.protocol.raw_hdlc;
    if (ioctl(sock, SIOCWANDEV, &block) != 0) {
        return {false, errno};
    }
    return {true, 0};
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

void print_protocol(uint32_t kind, const ProtocolRecord& record) {
    switch (kind) {
    case IF_PROTO_HDLC:
        print_raw_hdlc("hdlc", record.raw_hdlc);
        break;
    case IF_PROTO_HDLC_ETH:
        print_raw_hdlc("hdlc-eth", record.raw_hdlc);
        break;
    case IF_PROTO_PPP:
        puts("protocol ppp");
        break;
    case IF_PROTO_X25:
        puts("protocol x25");
        break;
    case IF_PROTO_CISCO:
        printf("protocol cisco interval %u timeout %u\n", record.cisco.interval,
               record.cisco.timeout);
        break;
    case IF_PROTO_FR:
        print_frame_relay(record.fr);
        break;
    case IF_PROTO_FR_PVC:
        printf("Frame-Relay PVC: DLCI %u, master device %.*s\n", record.pvc.dlci, IFNAMSIZ,
               record.pvc.master);
        break;
    case IF_PROTO_FR_ETH_PVC:
        printf("Frame-Relay PVC (Ethernet emulation): DLCI %u, master device %.*s\n",
               record.pvc.dlci, IFNAMSIZ, record.pvc.master);
        break;
    default:
        printf("unknown protocol %u\n", kind);
        break;
    }
}

} // namespace

LinkSettings read_settings(int sock, ifreq& block) {
    LinkSettings settings;
    memset(&settings, 0, sizeof settings);
    ReportBuffer buffer{}; // a short answer leaves zeros behind it, not stack contents

    settings.interface_query = query(sock, block, IF_GET_IFACE, buffer);
    settings.interface_kind = block.ifr_settings.type;
    settings.line = buffer.te1;
    if (!settings.interface_query.answered && settings.interface_query.error != EINVAL) {
        return settings;
    }
    settings.protocol_asked = true;
    settings.protocol_query = query(sock, block, IF_GET_PROTO, buffer);
    settings.protocol_kind = block.ifr_settings.type;
    settings.protocol = buffer.protocol;
    return settings;
}

int print_settings(const char* name, const LinkSettings& settings) {
    printf("%s: ", name);
    if (!settings.protocol_asked) {
        printf("unable to get interface information: %s\n",
               strerror(settings.interface_query.error));
        return 1;
    }
    print_interface(settings.interface_kind, settings.line);

    putchar('\t');
    const QueryResult& protocol = settings.protocol_query;
    if (!protocol.answered && protocol.error == EINVAL) {
        puts("no protocol set");
        return 0;
    }
    if (!protocol.answered) {
        // A failed query must not look like success to a script.
        printf("unable to get protocol information: %s\n", strerror(protocol.error));
        return 1;
    }
    print_protocol(settings.protocol_kind, settings.protocol);
    return 0;
}

void report_settings(int sock, ifreq& block) {
    const LinkSettings settings = read_settings(sock, block);
    const int status = print_settings(block.ifr_name, settings);
    close(sock);
    finish_output(block.ifr_name, status);
}
