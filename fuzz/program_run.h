// A run of wanmode in the fuzzer's own process: the argument vector of an input, standard
// output and error in memory, the kernel's calls answered by the recorder
// (kernel_recorder.h), and the status that the run returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RunOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program on the arguments of `data` (fuzz_input.h).
RunOutcome run_input(const uint8_t* data, size_t size);
