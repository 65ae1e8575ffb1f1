// wanmode run in this process on the scripted kernel, its streams in memory: the same
// result as a run of the program under the preloaded fake kernel, for what does not need a
// process (an exit status of the real binary, real descriptors, the heap, system calls).
#pragma once

#include <string>
#include <vector>

#include "run_program.h"
#include "scripted_kernel.h"

// `wanmode ARGS` on a kernel scripted as `kernel` says, whose link walk lists `links` or
// fails with `walk_error`. `requests` and `calls` are the fake kernel's lines.
RunResult run_wanmode(const std::vector<std::string>& args, const FakeKernel& kernel = {},
                      const std::vector<FakeLink>& links = {}, int walk_error = 0);
