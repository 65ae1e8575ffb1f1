/*
 * Calls wanmode_run() inside the test process, with an argv built from strings and with FILE
 * streams that fopencookie() backs by memory, and returns its status and the text it wrote.
 * run_wanmode() sits on top of run_wanmode_on(): it scripts a kernel from the caller's replies and
 * surroundings, hands it down for the run, and afterwards adds the requests and calls which that
 * kernel recorded.
 */
#include "in_process.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "wanmode.h"

namespace {

// A stream that collects what is written to it. Its buffer is the stream's own, as a real
// file's is: what a flush wrote stays when the program drops what is still buffered.
class MemoryStream {
  public:
    MemoryStream() {
        cookie_io_functions_t calls = {};
        calls.write = [](void* cookie, const char* bytes, size_t size) -> ssize_t {
            static_cast<std::string*>(cookie)->append(bytes, size);
            return static_cast<ssize_t>(size);
        };
        file_ = fopencookie(&data_, "w", calls);
    }
    ~MemoryStream() { close(); }
    // The stream's cookie is the address of this object's data_, so a copy would append to the
    // first object's string and close the same FILE a second time.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    FILE* file() const { return file_; }
    std::string text() {
        // The stream buffers, so data_ is complete only once fclose() has flushed it; file() is
        // null from here on.
        close();
        return data_;
    }

  private:
    void close() {
        if (file_ != nullptr) {
            fclose(file_);
            file_ = nullptr;
        }
    }

    std::string data_;
    FILE* file_;
};

// A stream whose every write fails with `error`.
FILE* failing_stream(int& error) {
    cookie_io_functions_t calls = {};
    calls.write = [](void* cookie, const char*, size_t) -> ssize_t {
        errno = *static_cast<int*>(cookie);
        return -1;
    };
    return fopencookie(&error, "w", calls);
}

} // namespace

RunResult run_wanmode_on(const Kernel& kernel, const std::vector<std::string>& args,
                         int output_error) {
    std::vector<std::string> words = {"wanmode"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers stay valid because words is not changed after this loop.
        argv.push_back(word.data());
    }
    // As for main(), argv ends with a null that argc leaves out: {"-j", "hdlc0"} gives argc 3 and
    // four pointers.
    argv.push_back(nullptr);

    MemoryStream out;
    MemoryStream err;
    FILE* failing = output_error != 0 ? failing_stream(output_error) : nullptr;
    RunResult result;
    result.status = wanmode_run(static_cast<int>(words.size()), argv.data(), kernel,
                                {failing != nullptr ? failing : out.file(), err.file()});
    if (failing != nullptr) {
        // The cookie points at the parameter output_error, so the stream has to be closed before
        // this function returns.
        fclose(failing);
    }
    result.out = out.text();
    result.err = err.text();
    return result;
}

RunResult run_wanmode(const std::vector<std::string>& args, const FakeKernel& kernel,
                      const Surroundings& surroundings) {
    ScriptedKernel scripted(kernel, surroundings.links, surroundings.walk_error);
    StateAnswers answers = surroundings.state_answers;
    // A nonzero link_state_error wins over a failure already given in state_answers.
    answers.failure =
        surroundings.link_state_error != 0 ? surroundings.link_state_error : answers.failure;
    scripted.answer_link_states(answers);
    scripted.shape_dump(surroundings.dump);
    scripted.script_events(surroundings.events, surroundings.events_error);
    scripted.script_output_waits(surroundings.output_waits);
    RunResult result = run_wanmode_on(scripted.kernel(), args, surroundings.output_error);
    result.requests = scripted.log();
    result.calls = scripted.calls();
    return result;
}
