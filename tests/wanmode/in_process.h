// wanmode run in this process on the scripted kernel, its streams in memory: the same
// result as a run of the program under the preloaded fake kernel, for what does not need a
// process (an exit status of the real binary, real descriptors, the heap, system calls).
#pragma once

#include <string>
#include <vector>

#include "run_program.h"
#include "scripted_kernel.h"

// What the run finds besides the replies.
struct Surroundings {
    std::vector<FakeLink> links;       // what the link walk lists
    int walk_error = 0;                // the errno of a walk that fails
    int output_error = 0;              // the errno of every write of the output, which then fails
    int link_state_error = 0;          // the errno of every request for a link's state
    std::vector<ScriptedEvent> events; // the announcements that a watch gets
    int events_error = 0;              // the errno with which opening them fails
    std::vector<OutputWait> output_waits; // how a watch's waits for its output end
    DumpShape dump = {};                  // the pieces of the dump and its end
    StateAnswers state_answers = {};      // how a link's state is answered (link_state_error
                                          // aside)
};

// `wanmode ARGS` on a kernel scripted as `kernel` says. `requests` and `calls` are the
// fake kernel's lines.
RunResult run_wanmode(const std::vector<std::string>& args, const FakeKernel& kernel = {},
                      const Surroundings& surroundings = {});

// `wanmode ARGS` on a kernel of the caller's own; `requests` and `calls` are left empty.
RunResult run_wanmode_on(const Kernel& kernel, const std::vector<std::string>& args,
                         int output_error = 0);
