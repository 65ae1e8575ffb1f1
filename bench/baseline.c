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
 *              output, exit 1
 *   parse      as "wanmode hdlc0 clock bogus": socket, the error line on standard error,
 *              exit 1
 *   settings   as "wanmode hdlc0 v35": socket, SIOCWANDEV IF_IFACE_V35 with an all-zero
 *              sync_serial_settings record, exit 0
 *   probe      as "chanprobe 3": open /dev/kest/ctl read-write; on failure the perror line
 *              on standard error and exit 1, else KS_CHANDIAG with channel 3 and exit 0
 *
 * The calls go through the C library's wrappers, so that a preloaded fake kernel sees them
 * as it sees the programs' own. The bare texts are those of a kernel that answers EOPNOTSUPP
 * for lo and of a missing device node; the bench script compares every baseline's output
 * and status with the program's before it measures anything.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wchar.h>

#include <linux/if.h>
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

/* wanmode's start: both streams fully buffered in buffers of their own, then the socket. */
static int open_socket(void) {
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

static _Noreturn void report(void) {
    static unsigned char buffer[128];
    int sock = open_socket();
    name_request("lo", IF_GET_IFACE, buffer, sizeof buffer);
#if LIBC_CALLS
    printf("%s: ", request.ifr_name);
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
    printf("unable to get interface information: %s\n", strerror(errno));
    close(sock);
#else
    int status = ioctl(sock, SIOCWANDEV, &request) == 0 ? 0 : 1;
    close(sock);
    put(1, "lo: unable to get interface information: Operation not supported\n");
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
    }
    put(2, "usage: baseline report|parse|settings|probe\n");
    return 2;
}
