// loopcount: counts how many cycles of a fixed busy loop of 1000 integer multiplications
// complete in five seconds of real time, then prints "Count: N" and exits with status 0,
// or with status 1 and a message when standard output cannot take the line.
// A first argument of -h or --help, or -V or --version, prints the help or the version at
// once instead; any other argument is ignored.
//
// Every value the loop touches is volatile, so each pass really loads both working values,
// multiplies them, stores the product, and loads, increments and stores the pass index.
// The test check_loop_code.sh reads the built program's machine code to hold the compiler
// to that.
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <stdio.h>
#include <unistd.h>

#include "standard_options.h"

namespace {

constexpr unsigned alarm_seconds = 5;
constexpr int32_t passes_per_cycle = 1000;

constexpr char help_text[] =
    "Usage: loopcount\n"
    "Counts the cycles of a fixed busy loop of 1000 integer multiplications that complete\n"
    "in five seconds of real time, and prints the count as \"Count: N\". An option below\n"
    "counts only as the first argument; every other argument is ignored.\n" WANTOOLS_HELP_OPTIONS;

// Completed cycles; written only by the loop, read only by report_count.
volatile long loop_count = 0;

[[noreturn]] void report_count(int) {
    // The loop calls no library function, so the streams are not in use when the alarm
    // interrupts it. The line is flushed here rather than by exit, which would drop a
    // write error: a full disk or a closed standard output must not pass for success.
    printf("Count: %ld\n", loop_count);
    exit(finish_output(stdout, stderr, "loopcount", 0));
}

} // namespace

int main(int argc, char** argv) {
    buffer_standard_streams();
    if (argc >= 2) {
        const int status = answer_standard_option("loopcount", argv[1], help_text,
                                                  WANTOOLS_VERSION_TEXT("loopcount"));
        if (status >= 0) {
            exit(status);
        }
    }

    volatile int32_t product = 0;
    volatile int32_t factor = 0;
    volatile int32_t pass;

    signal(SIGALRM, report_count);
    alarm(alarm_seconds);

    for (;;) {
        pass = 0;
        while (pass < passes_per_cycle) {
            product = product * factor;
            pass = pass + 1;
        }
        loop_count = loop_count + 1;
    }
}
