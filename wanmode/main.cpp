#include <stdio.h>

#include "kernel.h"
#include "standard_options.h"
#include "wanmode.h"

int main(int argc, char** argv) {
    buffer_standard_streams();
    SystemKernel system;
    return wanmode_run(argc, argv, system_kernel(system), {stdout, stderr});
}
