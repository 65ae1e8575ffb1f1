// A run of wanmode in the fuzzer's own process: the argument vector of an input, standard
// output and error in memory, and the kernel the scripted kernel of the tests on wanmode's
// seam (tests/fake_kernel/scripted_kernel.h), set up as the input's kernel script says
// (fuzz_input.h). What the run asked of the kernel comes back with its status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "scripted_kernel.h"

struct RunOutcome {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<RecordedRequest> requests; // each interface request, in order
    SeamCounts counts;                     // the seam's other calls
    std::vector<std::string> states_asked; // the name of each request for a link's state
    int events_taken = 0; // the script's announcements handed out, the one that ended it too
};

// A run of the program after another, on the kernel as the first one left it.
struct LaterRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program on the arguments of `data` (fuzz_input.h) against `script`; then, when
// `later` is given, once more with the arguments `later_args` on the same kernel.
RunOutcome run_input(const uint8_t* data, size_t size, const KernelScript& script,
                     const std::vector<std::string>& later_args = {}, LaterRun* later = nullptr);
