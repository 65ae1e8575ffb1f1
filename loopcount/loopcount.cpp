// loopcount: counts how many cycles of a fixed busy loop of 1000 integer multiplications
// complete in five seconds of real time, then prints "Count: N" and exits with status 0.
// Arguments are ignored.
//
// Every value the loop touches is volatile, so each pass really loads both working values,
// multiplies them, stores the product, and loads, increments and stores the pass index.
// The test check_loop_code.sh reads the built program's machine code to hold the compiler
// to that.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr unsigned alarm_seconds = 5;
constexpr int32_t passes_per_cycle = 1000;

// Completed cycles; written only by the loop, read only by report_count.
volatile long loop_count = 0;

// Standard output's buffer, given to the stream up front so that printing the result
// needs no allocation.
char stdout_buffer[BUFSIZ];

[[noreturn]] void report_count(int) {
    // The loop calls no library function, so the stream is not in use when the alarm
    // interrupts it, and exit flushes the line.
    printf("Count: %ld\n", loop_count);
    exit(0);
}

} // namespace

int main() {
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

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
