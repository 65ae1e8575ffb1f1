#include <stdio.h>

#include "kernel.h"
#include "wanmode.h"

namespace {

// Each stream writes a whole message at once, and stdio never needs the heap for it.
char stdout_buffer[BUFSIZ];
char stderr_buffer[BUFSIZ];

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);
    SystemKernel system;
    return wanmode_run(argc, argv, system_kernel(system), {stdout, stderr});
}
