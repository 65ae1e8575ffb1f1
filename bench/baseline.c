/* The baselines of the benchmark. For each measured run there are two, built like the
 * shipped programs (PIE, dynamically linked against the C library alone, the same hardening
 * flags), so that what a program costs beyond them is what its own code adds:
 *
 *   baseline SCENARIO         bare: the same system calls as the program, in the same
 *                             order, with the same arguments and output, and nothing else;
 *                             plain write and _exit, the texts as constants
 *   baseline-libc SCENARIO    the same system calls made through the same C library calls
 *                             as the program (stdio with its own buffers, strerror, perror,
 *                             strtol, exit), with none of the program's own logic
 *
 * Both come from this file, the second built with LIBC_CALLS=1: two programs, so that the
 * bare one imports nothing but what it calls, as the dynamic loader binds every import at
 * start-up and each costs it time and touched pages of the C library's symbol table.
 *
 * The scenarios:
 *   report     as "wanmode lo" on a kernel without a WAN card behind lo: socket,
 *              SIOCWANDEV IF_GET_IFACE (refused), close, the failure line on standard
 *              output and its hint on standard error, exit 1
 *   parse      as "wanmode hdlc0 clock bogus": socket, the error line on standard error,
 *              exit 1
 *   settings   as "wanmode hdlc0 v35": socket, SIOCWANDEV IF_IFACE_V35 with an all-zero
 *              sync_serial_settings record, exit 0
 *   probe      as "chanprobe 3": open /dev/kest/ctl read-write; on failure the perror line
 *              on standard error and exit 1, else KS_CHANDIAG with channel 3 and exit 0
 *   json       as "wanmode -j lo": the report's calls, with the failure line on standard
 *              error instead, as a JSON report holds whole objects only, then its hint;
 *              exit 1
 *   json-fk    as "wanmode -j hdlc0" on a fake kernel that answers both queries (an E1 line
 *              with Frame Relay): socket, SIOCWANDEV IF_GET_IFACE and IF_GET_PROTO, close,
 *              the JSON array of one object on standard output, exit 0
 *   state      as "wanmode -s -j lo" on a fake kernel that answers both queries as for
 *              json-fk: those calls, then a netlink socket, RTM_GETLINK for lo by name,
 *              its answer read into a buffer of 16 KiB on the stack, the socket closed; the
 *              socket of the queries closed, the object with the state members, exit 0
 *   all        as "wanmode --all" in a namespace where no link answers the generic HDLC
 *              request: an AF_INET and a netlink socket, the link dump request, recvmmsg
 *              into 8 buffers of 32 KiB until the end of the dump, SIOCWANDEV IF_GET_IFACE
 *              for each link (refused), both closes, exit 0 with nothing written
 *   all-json   as "wanmode --all -j": the same, and "[]" on standard output
 *   check      as "wanmode --check hdlc0 fr lmi ansi" on a fake kernel that answers both
 *              queries (V.35 with Cisco HDLC): socket, SIOCWANDEV IF_GET_IFACE and
 *              IF_GET_PROTO, close, the two lines of what would change on standard
 *              output, exit 2
 *   all-state  as "wanmode --all -s": the calls of all, as the dump carries the state
 *
 * The calls go through the C library's wrappers, so that a preloaded fake kernel sees them
 * as it sees the programs' own. The bare texts are those of a kernel that answers EOPNOTSUPP
 * for lo and for every link of the namespace, of a missing device node and of the fake
 * kernel's scripted answers; the bench script compares every baseline's output and status
 * with the program's before it measures anything.
 *
 * The --all baselines read the names out of the dump, as the requests name the links, and
 * keep the dump's buffers in a private mapping: only the pages the kernel writes are touched.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wchar.h>

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#ifndef LIBC_CALLS
#define LIBC_CALLS 0
#endif

#define KS_CHANDIAG 0x80044A2CUL

static struct ifreq request;
#if LIBC_CALLS
static char stdout_buffer[BUFSIZ];
static char stderr_buffer[BUFSIZ];
#endif

static void put(int fd, const char* text) {
    ssize_t written = write(fd, text, strlen(text));
    (void)written;
}

/* wanmode's start: SIGPIPE ignored, both streams fully buffered in buffers of their own,
 * then the socket. */
static int open_socket(void) {
    signal(SIGPIPE, SIG_IGN);
#if LIBC_CALLS
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);
#endif
    return socket(AF_INET, SOCK_DGRAM, 0);
}

static _Noreturn void leave(int status) {
#if LIBC_CALLS
    exit(status);
#else
    _exit(status);
#endif
}

static void name_request(const char* name, unsigned kind, void* record, unsigned size) {
    memcpy(request.ifr_name, name, strlen(name));
    request.ifr_settings.type = kind;
    request.ifr_settings.size = size;
    request.ifr_settings.ifs_ifsu.sync = record;
}

/* What wanmode adds on standard error after lo's refusal. */
#define NOT_HDLC_HINT                                                                              \
    "hint: not a generic HDLC interface; wanmode works on synchronous serial ports and their "     \
    "PVCs\n"
#if LIBC_CALLS
static const char not_hdlc_hint[] = NOT_HDLC_HINT;
#endif

static _Noreturn void report(void) {
    static unsigned char buffer[128];
    int sock = open_socket();
    name_request("lo", IF_GET_IFACE, buffer, sizeof buffer);
#if LIBC_CALLS
    printf("%s: ", request.ifr_name);
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
    printf("unable to get interface information: %s\n", strerror(errno));
    fprintf(stderr, "%s: %s", request.ifr_name, not_hdlc_hint);
    close(sock);
#else
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
    close(sock);
    put(1, "lo: unable to get interface information: Operation not supported\n");
    put(2, "lo: " NOT_HDLC_HINT);
#endif
    leave(status);
}

static _Noreturn void parse(void) {
    int sock = open_socket();
    (void)sock;
#if LIBC_CALLS
    fprintf(stderr, "%s: ", "hdlc0");
    fputs("Invalid clock type\n", stderr);
#else
    put(2, "hdlc0: Invalid clock type\n");
#endif
    leave(1);
}

static _Noreturn void settings(void) {
    sync_serial_settings line;
    memset(&line, 0, sizeof line);
    int sock = open_socket();
    name_request("hdlc0", IF_IFACE_V35, &line, sizeof line);
    leave(ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1);
}

static _Noreturn void probe(void) {
    int channel = 3;
#if LIBC_CALLS
    fwide(stderr, -1);
    channel = (int)strtol("3", NULL, 10);
#endif
    int fd = open("/dev/kest/ctl", O_RDWR);
    if (fd < 0) {
#if LIBC_CALLS
        perror("open(/dev/kest/ctl");
#else
        put(2, "open(/dev/kest/ctl: No such file or directory\n");
#endif
        leave(1);
    }
    leave(ioctl(fd, KS_CHANDIAG, &channel) == 0 ? 0 : 1);
}

static _Noreturn void json(void) {
    static unsigned char buffer[128];
    int sock = open_socket();
    name_request("lo", IF_GET_IFACE, buffer, sizeof buffer);
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
#if LIBC_CALLS
    int error = errno;
    fprintf(stderr, "%s: ", request.ifr_name);
    fprintf(stderr, "unable to get interface information: %s\n", strerror(error));
    fprintf(stderr, "%s: %s", request.ifr_name, not_hdlc_hint);
    close(sock);
    fflush(stdout);
#else
    close(sock);
    /* Both lines leave the stream's buffer in one write. */
    put(2, "lo: unable to get interface information: Operation not supported\n"
           "lo: " NOT_HDLC_HINT);
#endif
    leave(status);
}

#if LIBC_CALLS
/* The stream calls of wanmode's JSON output: a string a character at a time, a member's key
 * with its comma and colon. */
static int json_first = 1;

static void json_text(const char* text) {
    putc('"', stdout);
    for (const char* p = text; *p != '\0'; ++p) {
        putc(*p, stdout);
    }
    putc('"', stdout);
}

static void json_key(const char* key) {
    if (!json_first) {
        putc(',', stdout);
    }
    json_first = 0;
    json_text(key);
    fputs(":", stdout);
}

static void json_number(const char* key, unsigned value) {
    json_key(key);
    fprintf(stdout, "%u", value);
}
#endif

/* The state of a link from the answer to RTM_GETLINK: its flags, IFLA_OPERSTATE and
 * IFLA_CARRIER; -1 in *flags when the answer is no link. */
static void read_state(const char* answer, ssize_t length, int* flags, int* operstate,
                       int* carrier) {
    const struct nlmsghdr* message = (const struct nlmsghdr*)answer;
    *flags = -1;
    if (length < (ssize_t)NLMSG_LENGTH(sizeof(struct ifinfomsg)) ||
        message->nlmsg_type != RTM_NEWLINK) {
        return;
    }
    const struct ifinfomsg* link = NLMSG_DATA(message);
    *flags = (int)link->ifi_flags;
    int rest = (int)IFLA_PAYLOAD(message);
    for (const struct rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, rest);
         attribute = RTA_NEXT(attribute, rest)) {
        if (attribute->rta_type == IFLA_OPERSTATE) {
            *operstate = *(const unsigned char*)RTA_DATA(attribute);
        } else if (attribute->rta_type == IFLA_CARRIER) {
            *carrier = *(const unsigned char*)RTA_DATA(attribute);
        }
    }
}

struct link_state_request {
    struct nlmsghdr header;
    struct ifinfomsg link;
    struct rtattr mask_attribute;
    unsigned mask;
    struct rtattr name_attribute;
    char name[IFNAMSIZ];
};

/* The request of -s for lo's state, on a netlink socket of its own: its answer read into a
 * buffer of 16 KiB on the stack, as wanmode does. 0, or 1 when the request failed. */
static int ask_state(int* flags, int* operstate, int* carrier) {
    int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    struct link_state_request ask;
    memset(&ask, 0, sizeof ask);
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = RTM_GETLINK;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.link.ifi_family = AF_UNSPEC;
    ask.mask_attribute.rta_type = IFLA_EXT_MASK;
    ask.mask_attribute.rta_len = RTA_LENGTH(sizeof ask.mask);
    ask.mask = RTEXT_FILTER_SKIP_STATS;
    ask.name_attribute.rta_type = IFLA_IFNAME;
    ask.name_attribute.rta_len = RTA_LENGTH(sizeof ask.name);
    memcpy(ask.name, "lo", 2);
    int status = send(netlink, &ask, sizeof ask, 0) == (ssize_t)sizeof ask ? 0 : 1;
    _Alignas(struct nlmsghdr) char answer[16384];
    ssize_t length = recv(netlink, answer, sizeof answer, MSG_TRUNC);
    read_state(answer, length, flags, operstate, carrier);
    close(netlink);
    return status != 0 || *flags < 0;
}

/* json-fk, and with the state of lo the scenario state. */
static _Noreturn void json_report(int with_state) {
    static union {
        unsigned char bytes[128];
        te1_settings line;
        fr_proto fr;
    } buffer;
    int sock = open_socket();
    name_request(with_state ? "lo" : "hdlc0", IF_GET_IFACE, buffer.bytes, sizeof buffer);
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
#if LIBC_CALLS
    te1_settings line = buffer.line;
#endif
    request.ifr_settings.type = IF_GET_PROTO;
    request.ifr_settings.size = sizeof buffer;
    if (ioctl(sock, SIOCWANDEV, &request) != 0) {
        status = 1;
    }
    int flags = 0;
    int operstate = 0;
    int carrier = 0;
    if (with_state && ask_state(&flags, &operstate, &carrier) != 0) {
        status = 1;
    }
#if LIBC_CALLS
    putc('[', stdout);
    putc('{', stdout);
    json_key("ifname");
    json_text(request.ifr_name);
    json_key("interface");
    json_text("e1");
    json_key("clock");
    json_text("int");
    json_number("rate", line.clock_rate);
    json_key("loopback");
    fputs("false", stdout);
    json_key("slotmap");
    json_text("01111111111111111111111111111111");
    json_key("protocol");
    json_text("fr");
    json_key("lmi");
    json_text("ansi");
    json_key("dce");
    fputs("false", stdout);
    json_number("t391", buffer.fr.t391);
    json_number("t392", buffer.fr.t392);
    json_number("n391", buffer.fr.n391);
    json_number("n392", buffer.fr.n392);
    json_number("n393", buffer.fr.n393);
    if (with_state) {
        json_key("up");
        fputs((flags & IFF_UP) != 0 ? "true" : "false", stdout);
        json_key("operstate");
        json_text(operstate == IF_OPER_UNKNOWN ? "unknown" : "up");
        json_key("carrier");
        fputs(carrier != 0 ? "true" : "false", stdout);
        json_key("dormant");
        fputs((flags & IFF_DORMANT) != 0 ? "true" : "false", stdout);
    }
    putc('}', stdout);
    fputs("]\n", stdout);
    close(sock);
    fflush(stdout);
#else
    (void)operstate;
    (void)carrier;
    close(sock);
    put(1, with_state
               ? "[{\"ifname\":\"lo\",\"interface\":\"e1\",\"clock\":\"int\",\"rate\":2048000,"
                 "\"loopback\":false,\"slotmap\":\"01111111111111111111111111111111\","
                 "\"protocol\":\"fr\",\"lmi\":\"ansi\",\"dce\":false,\"t391\":10,\"t392\":15,"
                 "\"n391\":6,\"n392\":3,\"n393\":4,\"up\":true,\"operstate\":\"unknown\","
                 "\"carrier\":true,\"dormant\":false}]\n"
               : "[{\"ifname\":\"hdlc0\",\"interface\":\"e1\",\"clock\":\"int\",\"rate\":2048000,"
                 "\"loopback\":false,\"slotmap\":\"01111111111111111111111111111111\","
                 "\"protocol\":\"fr\",\"lmi\":\"ansi\",\"dce\":false,\"t391\":10,\"t392\":15,"
                 "\"n391\":6,\"n392\":3,\"n393\":4}]\n");
#endif
    leave(status);
}

static _Noreturn void check(void) {
    static union {
        unsigned char bytes[128];
        cisco_proto cisco;
    } buffer;
    int sock = open_socket();
    name_request("hdlc0", IF_GET_IFACE, buffer.bytes, sizeof buffer);
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 2 : 1;
    request.ifr_settings.type = IF_GET_PROTO;
    request.ifr_settings.size = sizeof buffer;
    if (ioctl(sock, SIOCWANDEV, &request) != 0) {
        status = 1;
    }
#if LIBC_CALLS
    /* The calls of wanmode's text output: a format for each word and each value. */
    static const char* const lmi_words[] = {"t391", "t392", "n391", "n392", "n393"};
    static const unsigned lmi_values[] = {10, 15, 6, 3, 4};
    printf("%s: now: ", "hdlc0");
    printf("protocol %s", "cisco");
    printf(" %s", "interval");
    printf(" %u", buffer.cisco.interval);
    printf(" %s", "timeout");
    printf(" %u", buffer.cisco.timeout);
    printf("\n");
    printf("%s: then: ", "hdlc0");
    printf("protocol %s", "fr");
    printf(" lmi %s", "ansi");
    for (int i = 0; i < 5; ++i) {
        printf(" %s", lmi_words[i]);
        printf(" %u", lmi_values[i]);
    }
    printf("\n");
    close(sock);
    fflush(stdout);
#else
    close(sock);
    put(1, "hdlc0: now: protocol cisco interval 10 timeout 25\n"
           "hdlc0: then: protocol fr lmi ansi t391 10 t392 15 n391 6 n392 3 n393 4\n");
#endif
    leave(status);
}

/* The buffers of the link dump: 8 of 32 KiB, the largest piece of a dump that the kernel
 * makes, in a private mapping, where only the pages that the kernel writes are ever
 * touched. */
enum { piece_count = 8, piece_size = 32768 };
union piece {
    struct nlmsghdr header;
    char bytes[piece_size];
};

struct link_dump_request {
    struct nlmsghdr header;
    struct ifinfomsg link;
    struct rtattr mask_attribute;
    unsigned mask;
};

/* The interface query of one link, and the status of its report: 0 when it is refused as
 * lo's is, or the link has gone; anything else is not this scenario's. */
static int query_link(int sock, const struct nlmsghdr* message) {
    static unsigned char buffer[128];
    const struct ifinfomsg* link = NLMSG_DATA(message);
    int length = (int)IFLA_PAYLOAD(message);
    for (const struct rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            memset(&request, 0, sizeof request);
            name_request(RTA_DATA(attribute), IF_GET_IFACE, buffer, sizeof buffer);
            int refused = ioctl(sock, SIOCWANDEV, &request) != 0;
            return refused && (errno == EOPNOTSUPP || errno == ENODEV) ? 0 : 1;
        }
    }
    return 0;
}

static _Noreturn void all(int json_list) {
    int sock = open_socket();
    int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    struct link_dump_request dump;
    memset(&dump, 0, sizeof dump);
    dump.header.nlmsg_len = sizeof dump;
    dump.header.nlmsg_type = RTM_GETLINK;
    dump.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    dump.link.ifi_family = AF_UNSPEC;
    dump.mask_attribute.rta_type = IFLA_EXT_MASK;
    dump.mask_attribute.rta_len = RTA_LENGTH(sizeof dump.mask);
    dump.mask = RTEXT_FILTER_SKIP_STATS;
    int status = send(netlink, &dump, sizeof dump, 0) == (ssize_t)sizeof dump ? 0 : 1;
    union piece* pieces = mmap(NULL, sizeof(union piece) * piece_count, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pieces == MAP_FAILED) {
        leave(1);
    }

    struct iovec vectors[piece_count];
    struct mmsghdr messages[piece_count];
    memset(messages, 0, sizeof messages);
    for (int i = 0; i < piece_count; ++i) {
        vectors[i].iov_base = pieces[i].bytes;
        vectors[i].iov_len = piece_size;
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
#if LIBC_CALLS
    if (json_list) {
        putc('[', stdout);
    }
#endif
    int done = 0;
    while (!done) {
        int received = recvmmsg(netlink, messages, piece_count, MSG_WAITFORONE, NULL);
        if (received <= 0) {
            leave(1);
        }
        for (int i = 0; i < received && !done; ++i) {
            int length = (int)messages[i].msg_len;
            for (const struct nlmsghdr* message = &pieces[i].header; NLMSG_OK(message, length);
                 message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
                    done = 1;
                    break;
                }
                if (message->nlmsg_type == RTM_NEWLINK && query_link(sock, message) != 0) {
                    status = 1;
                }
            }
        }
    }
    close(netlink);
#if LIBC_CALLS
    if (json_list) {
        fputs("]\n", stdout);
    }
    close(sock);
    fflush(stdout);
#else
    close(sock);
    if (json_list) {
        put(1, "[]\n");
    }
#endif
    leave(status);
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "";
    if (strcmp(scenario, "report") == 0) {
        report();
    } else if (strcmp(scenario, "parse") == 0) {
        parse();
    } else if (strcmp(scenario, "settings") == 0) {
        settings();
    } else if (strcmp(scenario, "probe") == 0) {
        probe();
    } else if (strcmp(scenario, "json") == 0) {
        json();
    } else if (strcmp(scenario, "json-fk") == 0) {
        json_report(0);
    } else if (strcmp(scenario, "state") == 0) {
        json_report(1);
    } else if (strcmp(scenario, "all") == 0 || strcmp(scenario, "all-state") == 0) {
        all(0);
    } else if (strcmp(scenario, "all-json") == 0) {
        all(1);
    } else if (strcmp(scenario, "check") == 0) {
        check();
    }
    put(2, "usage: baseline report|parse|settings|probe|json|json-fk|state|all|all-json|"
           "all-state|check\n");
    return 2;
}
