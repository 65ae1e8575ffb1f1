#include "program_run.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include <linux/hdlc/ioctl.h>
#include <linux/if_arp.h>
#include <linux/sockios.h>

#include <vector>

#include "wanmode.h"

namespace {

[[noreturn]] void die(const char* what) {
    fprintf(stderr, "wanmode_fuzz: %s: %s\n", what, strerror(errno));
    abort();
}

// One of the run's output streams, in memory.
class OutputStream {
  public:
    OutputStream() : file_(open_memstream(&data_, &size_)) {
        if (file_ == nullptr) {
            die("open_memstream");
        }
    }
    ~OutputStream() { free(data_); }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    FILE* file() const { return file_; }
    std::string text() {
        fclose(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

// The argument vector of a run lives in one arena, kept from run to run. The pointer array
// and every string begin on an 8-byte boundary and are followed by poisoned bytes, as a
// heap block is by its redzone: a read one byte past any of them is reported.
class ArgumentArena {
  public:
    // Makes room for the arguments of an input, and clears what the last run laid out.
    // Both take the program's arguments alone, without the link list (fuzz_input.h).
    void reserve(const uint8_t* data, size_t size) {
        ASAN_UNPOISON_MEMORY_REGION(memory_.data(), memory_.size());
        used_ = 0;
        size = program_arguments_end(data, size);
        size_t need = block_size(sizeof program_name);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t length) {
            need += block_size(length + 1);
            ++count;
        });
        need += block_size(sizeof(char*) * (count + 1));
        if (need > memory_.size()) {
            memory_.assign(need, 0);
        }
    }

    // Lays out the vector; gives argv and sets argc.
    char** build(const uint8_t* data, size_t size, int* argc) {
        size = program_arguments_end(data, size);
        size_t count = 1;
        for_each_argument(data, size, [&](const uint8_t*, size_t) { ++count; });
        auto** argv = static_cast<char**>(take(sizeof(char*) * (count + 1)));
        argv[0] = copy(reinterpret_cast<const uint8_t*>(program_name), sizeof program_name - 1);
        size_t next = 1;
        for_each_argument(data, size, [&](const uint8_t* text, size_t length) {
            argv[next++] = copy(text, length);
        });
        argv[count] = nullptr;
        *argc = static_cast<int>(count);
        return argv;
    }

  private:
    static constexpr char program_name[] = "wanmode";
    static constexpr size_t redzone = 16;

    static size_t block_size(size_t size) { return (size + 7) / 8 * 8 + redzone; }
    void* take(size_t size) {
        uint8_t* block = memory_.data() + used_;
        const size_t whole = block_size(size);
        ASAN_POISON_MEMORY_REGION(block + size, whole - size);
        used_ += whole;
        return block;
    }
    char* copy(const uint8_t* text, size_t length) {
        auto* block = static_cast<char*>(take(length + 1));
        memcpy(block, text, length);
        block[length] = '\0';
        return block;
    }

    std::vector<uint8_t> memory_;
    size_t used_ = 0;
};

ArgumentArena arena;

MessageOddity oddity_of(LinkOddity oddity) {
    switch (oddity) {
    case LinkOddity::no_name:
        return MessageOddity::no_name;
    case LinkOddity::name_unterminated:
        return MessageOddity::name_unterminated;
    case LinkOddity::attribute_too_long:
        return MessageOddity::attribute_too_long;
    case LinkOddity::none:
    case LinkOddity::not_a_link:
        break;
    }
    return MessageOddity::none;
}

// The link of the script at `place` in the list, as the kernel's model holds it.
FakeLink fake_link(const LinkScript& link, int place) {
    FakeLink fake{};
    fake.name = std::string(link.name, link.name_length);
    fake.type = ARPHRD_RAWHDLC;
    fake.flags = link.state.flags;
    fake.operstate = link.state.operstate;
    fake.carrier = link.state.carrier;
    fake.index = place + 1;
    fake.oddity = oddity_of(link.oddity);
    fake.removal = link.oddity == LinkOddity::not_a_link;
    return fake;
}

std::vector<FakeLink> fake_links(const KernelScript& script) {
    std::vector<FakeLink> links;
    for (int i = 0; i < script.link_count; ++i) {
        links.push_back(fake_link(script.links[i], i));
    }
    return links;
}

std::vector<ScriptedEvent> fake_events(const KernelScript& script) {
    std::vector<ScriptedEvent> events;
    for (int i = 0; i < script.event_count; ++i) {
        const EventScript& event = script.events[i];
        ScriptedEvent step{};
        step.kind = ScriptedEvent::Kind::signal;
        switch (event.kind) {
        case EventKind::link:
        case EventKind::removed:
            step.kind = event.kind == EventKind::link ? ScriptedEvent::Kind::link
                                                      : ScriptedEvent::Kind::removed;
            step.link = fake_link(event_link(script, event), event.link);
            step.link.removal = false; // the kind of the step says RTM_DELLINK
            break;
        case EventKind::lost:
            step.kind = ScriptedEvent::Kind::lost;
            step.links_after = fake_links(script); // the next walk lists the script's links
            break;
        case EventKind::signal:
            break;
        case EventKind::failure:
            step.kind = ScriptedEvent::Kind::failure;
            step.error = event.error;
            break;
        }
        events.push_back(step);
    }
    return events;
}

// The reply to an interface request: the header's refusal goes by the request's place in
// the run, a link's by the query; the answers of the queries by the link they name, else
// by their place. An answer's record bytes are drawn from the header's seed.
class Replies {
  public:
    explicit Replies(const KernelScript& script) : script_(script) {}

    Reply operator()(unsigned long code, const ifreq& block, unsigned place) {
        Reply reply;
        if (code != SIOCWANDEV && code != SIOCDEVPRIVATE) {
            reply.kind = Reply::fail; // not a request of the harness: its checks say so
            reply.number = ENOTTY;
            return reply;
        }
        const if_settings& settings = block.ifr_settings;
        const size_t size = settings.size < sizeof bytes_ ? settings.size : sizeof bytes_;
        const bool query = code == SIOCWANDEV && is_link_query(settings.type);
        const LinkScript* link =
            link_named(script_, block.ifr_name, strnlen(block.ifr_name, IFNAMSIZ));
        const bool refuse = (script_.refusal == Refusal::first_request && place == 0) ||
                            (script_.refusal == Refusal::second_request && place == 1);
        const int link_query = !query ? -1 : settings.type == IF_GET_IFACE ? 0 : 1;
        const bool link_refuses = link != nullptr && link_query >= 0 &&
                                  link->refusal == static_cast<uint8_t>(link_query + 1);
        if (refuse && script_.returns_one) {
            reply.kind = Reply::ret;
            reply.number = 1;
        } else if (refuse || link_refuses) {
            reply.kind = Reply::fail;
            reply.number = refuse ? script_.error : link->error;
        } else if (link != nullptr && link_query >= 0) {
            reply.kind_code = link->answer_kind[link_query];
        } else if (query && place < 2) {
            reply.kind_code = script_.answer_kind[place];
        }
        if (reply.kind == Reply::ok && reply.kind_code != 0) {
            reply.kind = Reply::answer;
            fill_record(script_.fill_seed, bytes_, size);
            reply.bytes = bytes_;
            reply.length = size;
        }
        return reply;
    }

  private:
    const KernelScript& script_;
    uint8_t bytes_[4096];
};

// The walk and the request for one link's state, as the dump's variant says: those that
// fail in a system call fail with the errno that the running system's call returns.
void shape_listing(ScriptedKernel& kernel, const KernelScript& script) {
    DumpShape shape;
    shape.links_per_piece = script.links_per_piece;
    StateAnswers answers;
    answers.unlisted = true;
    answers.unlisted_state = {script.state.flags, script.state.operstate, script.state.carrier};
    switch (script.dump) {
    case DumpVariant::no_socket:
    case DumpVariant::send_fails:
    case DumpVariant::receive_fails:
        kernel.fail_walk(script.error);
        answers.failure = script.error;
        break;
    case DumpVariant::receives_nothing:
        kernel.fail_walk(EPROTO); // recvmmsg() returns 0
        answers.nothing = true;
        break;
    case DumpVariant::ends_in_error:
        shape.end_error = script.error;
        answers.error = script.error;
        break;
    case DumpVariant::truncated:
        shape.last_truncated = true;
        answers.failure = EMSGSIZE; // recv() says the answer is larger than its buffer
        break;
    case DumpVariant::done_apart:
        shape.end_apart = true;
        break;
    case DumpVariant::plain:
        break;
    }
    kernel.shape_dump(shape);
    kernel.answer_link_states(answers);
}

} // namespace

RunOutcome run_input(const uint8_t* data, size_t size, const KernelScript& script,
                     const std::vector<std::string>& later_args, LaterRun* later) {
    arena.reserve(data, size);
    int argc = 0;
    char** argv = arena.build(data, size, &argc);
    OutputStream out;
    OutputStream err;

    FakeKernel fake;
    fake.socket_errno = script.refusal == Refusal::socket ? script.error : 0;
    ScriptedKernel kernel(fake, fake_links(script));
    Replies replies(script);
    kernel.choose_replies([&replies](unsigned long code, const ifreq& block, unsigned place) {
        return replies(code, block, place);
    });
    shape_listing(kernel, script);
    // A refused AF_NETLINK socket leaves the watch without its announcements too.
    kernel.script_events(fake_events(script),
                         script.dump == DumpVariant::no_socket ? script.error : 0);

    RunOutcome outcome;
    outcome.status = wanmode_run(argc, argv, kernel.kernel(), {out.file(), err.file()});
    outcome.out = out.text();
    outcome.err = err.text();
    outcome.requests = kernel.requests();
    outcome.counts = kernel.counts();
    const std::string asked = "GETLINK name=";
    for (const std::string& line : kernel.log()) {
        if (line.compare(0, asked.size(), asked) == 0) {
            outcome.states_asked.push_back(line.substr(asked.size()));
        }
    }
    outcome.events_taken = static_cast<int>(kernel.events_taken());
    if (later != nullptr) {
        std::vector<std::string> args = later_args;
        args.insert(args.begin(), "wanmode");
        std::vector<char*> later_argv;
        for (std::string& arg : args) {
            later_argv.push_back(arg.data());
        }
        later_argv.push_back(nullptr);
        OutputStream later_out;
        OutputStream later_err;
        later->status = wanmode_run(static_cast<int>(args.size()), later_argv.data(),
                                    kernel.kernel(), {later_out.file(), later_err.file()});
        later->out = later_out.text();
        later->err = later_err.text();
    }
    return outcome;
}
