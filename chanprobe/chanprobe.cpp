// chanprobe: asks the kest telephony driver to run its diagnostic on one channel.
//
//   chanprobe <channel>
//   chanprobe -h | --help | -V | --version
//
// Opens the driver's control device and issues KS_CHANDIAG with the channel number.
// Prints nothing on success; exit status 0 on success, 1 on any failure.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <wchar.h>

#include "standard_options.h"

namespace {

// The channel-diagnostic request: read direction, type 'J', number 44, one int. The driver
// builds it with _IOR, whose encoding is the architecture's own: 0x80044A2C on most, with
// another direction field on PowerPC, MIPS, SPARC and Alpha.
constexpr unsigned long KS_CHANDIAG = _IOR(0x4A, 44, int);
static_assert(_IOC_DIRSHIFT != 30 || _IOC_READ != 2U || KS_CHANDIAG == 0x80044A2C,
              "KS_CHANDIAG in the generic encoding");
static_assert(sizeof(int) == 4, "the request carries a 4-byte channel number");

constexpr const char* control_device = "/dev/kest/ctl";

// The help text begins with the usage line that a bad argument gets on standard error.
constexpr char help_text[] =
    "Usage: chanprobe <channel>\n"
    "Runs the kest telephony driver's diagnostic on one channel, through its control\n"
    "device /dev/kest/ctl. Prints nothing when the driver accepts the request; the\n"
    "exit status is 0 then, and 1 with a message on any failure.\n" WANTOOLS_HELP_OPTIONS;

// Standard output is written by --help and --version alone; this buffer keeps stdio from
// allocating one.
char stdout_buffer[BUFSIZ];

[[noreturn]] void usage_exit() {
    fputs("Usage: chanprobe <channel>\n", stderr);
    exit(1);
}

[[noreturn]] void perror_exit(const char* what) {
    perror(what);
    exit(1);
}

// Reads the channel number the way the "%d" conversion does (optional white space, an
// optional sign, decimal digits, the rest of the text ignored), but refuses a number
// outside the signed 32-bit range instead of wrapping it into another channel. "%d" is
// defined as strtol with base 10, and strtol, unlike the scanf family, has a defined
// answer for any length of digits: it clamps to LONG_MIN or LONG_MAX and sets ERANGE.
// Returns false when the text holds no number or one out of range.
bool parse_channel(const char* text, int* channel) {
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *channel = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Give standard error its byte orientation now, so that perror writes to it directly
    // instead of opening a second stream on a duplicate of its descriptor.
    fwide(stderr, -1);

    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

    // Only the first argument can ask for the help or the version; after a channel number
    // the rest is ignored, whatever it says.
    if (argc >= 2) {
        const int status = answer_standard_option("chanprobe", argv[1], help_text,
                                                  WANTOOLS_VERSION_TEXT("chanprobe"));
        if (status >= 0) {
            exit(status);
        }
    }
    int channel = 0;
    if (argc < 2 || !parse_channel(argv[1], &channel)) {
        usage_exit();
    }
    int fd = open(control_device, O_RDWR);
    if (fd < 0) {
        perror_exit("open(/dev/kest/ctl");
    }
    // The descriptor is left open on every path; the process exit releases it.
    if (ioctl(fd, KS_CHANDIAG, &channel) != 0) {
        perror_exit("ioctl(KS_CHANDIAG)");
    }
    exit(0);
}
