#include "in_process.h"

#include <stdio.h>
#include <stdlib.h>

#include "wanmode.h"

namespace {

// A stream that collects what is written to it.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        close();
        free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    FILE* file() const { return file_; }
    std::string text() {
        close();
        return std::string(data_, size_);
    }

  private:
    void close() {
        if (file_ != nullptr) {
            fclose(file_);
            file_ = nullptr;
        }
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

} // namespace

RunResult run_wanmode(const std::vector<std::string>& args, const FakeKernel& kernel,
                      const std::vector<FakeLink>& links, int walk_error) {
    std::vector<std::string> words = {"wanmode"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    ScriptedKernel scripted(kernel, links, walk_error);
    MemoryStream out;
    MemoryStream err;
    RunResult result;
    result.status = wanmode_run(static_cast<int>(words.size()), argv.data(), scripted.kernel(),
                                {out.file(), err.file()});
    result.out = out.text();
    result.err = err.text();
    result.requests = scripted.log();
    result.calls = scripted.calls();
    return result;
}
