// The in-memory kernel of wanmode's seam (kernel.h), for the in-process tests and the fuzz
// harness. A list of links for the link walk, and the interface requests answered in one of
// two ways:
//  - modelled: as Linux does on those links, each request logged, with a scripted step
//    before a chosen request, as another run acting in between would;
//  - scripted: as the replies of a FakeKernel say, or as a caller chooses them, each
//    request logged in the form of the preloaded fake kernel, with its checks of the block
//    (kernel_script.h).
// The walk, the state of a link and the announcements are netlink bytes (link_messages.h)
// that wanmode's own readers take apart, as they take the running system's.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel.h"
#include "kernel_script.h"
#include "link_messages.h"
#include "run_program.h"

struct FakeLink {
    std::string name;
    uint16_t type;      // ARPHRD_*
    uint32_t flags = 0; // IFF_UP or not, and for the link's state IFF_DORMANT
    bool card = false;  // a Frame Relay interface: a PVC's master
    bool pvc = false;   // a PVC of `master`
    bool ether = false; // an Ethernet-emulating PVC
    uint32_t dlci = 0;
    std::string master;
    uint8_t operstate = 0; // IF_OPER_*
    bool carrier = false;
    int index = 0; // the link's index; 0: its place in the list, from 1
    MessageOddity oddity = MessageOddity::none; // of its message in the dump and announcements
    bool removal = false;                       // its message in the dump is an RTM_DELLINK
};

// One step of the stream of announcements that a watch waits on, in order; past the last,
// a signal ends the watch.
struct ScriptedEvent {
    enum class Kind : uint8_t { link, removed, lost, signal, failure };
    Kind kind;
    FakeLink link = {};                // link, removed: the link of the message
    std::vector<FakeLink> links_after; // lost: what the list holds from then on
    int error = 0;                     // failure: the errno of the wait
    size_t stale = 0; // lost: how many of the steps after it came before the loss; a drop of
                      // the announcements that wait takes them, and their changes are in
                      // links_after already
};

// A link of `flags` (IFF_UP, IFF_DORMANT) with the state of `operstate` and `carrier`, of
// no kind that the modelled requests know: for the state alone.
FakeLink state_link(const std::string& name, uint32_t flags, uint8_t operstate, bool carrier);

FakeLink card_link(const std::string& name);
FakeLink pvc_link(const std::string& name, uint32_t dlci, bool ether = false, bool up = false,
                  const std::string& master = "hdlc0");
FakeLink ethernet_link(const std::string& name); // no generic HDLC interface

// How a walk hands out the dump, and how the dump ends.
struct DumpShape {
    size_t links_per_piece = 0;  // 0: as many as a piece of the kernel's holds
    bool end_apart = false;      // NLMSG_DONE in a piece of its own
    int end_error = 0;           // an NLMSG_ERROR of this errno in place of NLMSG_DONE
    bool last_truncated = false; // the last piece did not fit: EMSGSIZE once those before it
                                 // are read, as the running system's walk returns
};

// How the request for a link's state is answered.
struct StateAnswers {
    int failure = 0;       // scripted: it fails with this errno before an answer comes (a
                           // refused socket, a failed send or receive, an answer too large)
    int error = 0;         // the answer is an NLMSG_ERROR of this errno
    bool nothing = false;  // the answer is empty
    bool unlisted = false; // a name that no link has gets `unlisted_state`, not ENODEV
    LinkState unlisted_state = {};
};

// An interface request as it reached the kernel and as the kernel left it.
struct RecordedRequest {
    unsigned long code = 0;
    char name[IFNAMSIZ] = {};
    uint32_t type = 0; // SIOCWANDEV, SIOCDEVPRIVATE: the kind
    uint32_t size = 0;
    bool record_null = true;
    bool block_clean = true;  // no byte that the request does not use was set
    bool socket_open = false; // between the open of the requests' socket and its close
    bool refused = false;
    int error = 0;           // after a refusal: errno as the program finds it (0: left alone)
    uint32_t type_after = 0; // the kind as the call left it
    // The first bytes of a record sent in; of a query's record, as the answer left it.
    uint8_t record[32] = {};
};

// The record of a request as a `T`, from its first bytes.
template <typename T>
T record_as(const RecordedRequest& r) {
    static_assert(sizeof(T) <= sizeof r.record);
    T value;
    memcpy(&value, r.record, sizeof value);
    return value;
}

// How often wanmode called each of the seam's other calls.
struct SeamCounts {
    int opens = 0; // of the requests' socket
    int closes = 0;
    int walks = 0;
    int pieces = 0; // of the dump, handed to wanmode's reader
    int link_states = 0;
    int event_opens = 0;
    int waits = 0;
    int waits_after_end = 0; // once the stream had ended the watch
    int event_closes = 0;
    int output_waits = 0;
};

class ScriptedKernel {
  public:
    using Action = std::function<void(ScriptedKernel&)>;

    // The action runs once, before the nth request whose log line begins with `request`
    // ("" for any). Requests that the action itself makes run no step.
    struct Step {
        std::string request;
        int nth;
        Action action;
    };
    // The request whose log line begins with `request` fails with `error` (every time).
    struct Refusal {
        std::string request;
        int error;
    };
    // Scripted: the reply of an interface request, chosen from the request as it came and
    // its place among the run's interface requests (from 0). The bytes of an answer must
    // last until the next request.
    using ReplyChooser =
        std::function<Reply(unsigned long code, const ifreq& block, unsigned place)>;

    explicit ScriptedKernel(std::vector<FakeLink> links) : links_(std::move(links)) {}
    // Scripted: the replies of `script`; the walk lists `links`, or fails with `walk_error`.
    ScriptedKernel(const FakeKernel& script, std::vector<FakeLink> links, int walk_error = 0)
        : links_(std::move(links)), script_(script), scripted_(true), walk_error_(walk_error) {}

    Kernel kernel();
    void add_step(Step step) { steps_.push_back(std::move(step)); }
    void refuse(const std::string& request, int error) { refusals_.push_back({request, error}); }
    // Scripted: every request for a link's state fails with `error`.
    void fail_link_state(int error) { state_answers_.failure = error; }
    void answer_link_states(const StateAnswers& answers) { state_answers_ = answers; }
    void choose_replies(ReplyChooser chooser) { chooser_ = std::move(chooser); }
    void shape_dump(const DumpShape& shape) { dump_shape_ = shape; }
    // Every walk fails with `error` before it lists a link.
    void fail_walk(int error) { walk_error_ = error; }
    // The announcements that a watch gets, and the errno with which opening them fails.
    void script_events(std::vector<ScriptedEvent> events, int open_error) {
        events_ = std::move(events);
        events_error_ = open_error;
    }

    // How the waits of a watch for its output end, in order; past the last, ready.
    void script_output_waits(std::vector<OutputWait> waits) { output_waits_ = std::move(waits); }

    // The links, in index order: "NAME" each, a PVC as NAME=[e]DLCI and ^ when up.
    std::string state() const;
    // The requests in order, one log line each:
    //   GET_PROTO NAME | ADD[_ETH]_PVC CARD DLCI | DEL[_ETH]_PVC CARD DLCI | WALK
    //   RENAME NAME NEW | GET_FLAGS NAME | SET_FLAGS NAME 0xF | GETLINK NAME
    // Scripted, the lines of the preloaded fake kernel: "socket 2 2 0" for the socket, then
    // one line for each interface request, "GETLINK name=NAME" for a link's state, "WALK"
    // for a list of the links, "EVENTS" where a watch opens its announcements, "WAIT"
    // for each wait for one, "DROP" where it drops those that wait and "OUTPUT" for each
    // wait for its output.
    const std::vector<std::string>& log() const { return log_; }
    // Scripted: the log with "close socket" where the socket was closed and "walk links"
    // where the links were listed.
    const std::vector<std::string>& calls() const { return calls_; }

    // Each interface request, in order.
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    const SeamCounts& counts() const { return counts_; }
    // The announcements of the script handed out so far, the one that ended the watch too.
    size_t events_taken() const { return events_taken_; }

    // The kernel's own work, also for steps: the lowest free pvcN or pvcethN.
    void add_link(FakeLink link) { links_.push_back(std::move(link)); }
    int add_pvc(const std::string& card, uint32_t dlci, bool ether);
    int remove_pvc(const std::string& card, uint32_t dlci, bool ether);
    int rename(const std::string& from, const std::string& to);

  private:
    static int open_call(void* state);
    static RequestOutcome request_call(void* state, unsigned long code, ifreq& block);
    static void close_call(void* state);
    static int walk_call(void* state, LinkVisit visit, void* context);
    static int link_state_call(void* state, const char* name, LinkState& out);
    static int open_events_call(void* state);
    static LinkEvent next_event_call(void* state, char* buffer, size_t size);
    static void drop_events_call(void* state, char* buffer, size_t size);
    static OutputWait wait_output_call(void* state, int fd);
    static void close_events_call(void* state);

    int begin(const std::string& line); // logs, runs a due step: 0 or the scripted errno
    int open_socket();
    int answer(unsigned long code, ifreq& block);
    RequestOutcome answer_scripted(unsigned long code, ifreq& block);
    int answer_wan(ifreq& block);
    void record(unsigned long code, const ifreq& block);
    void record_outcome(RecordedRequest& request, const ifreq& block, RequestOutcome outcome);
    int walk(LinkVisit visit, void* context);
    int walk_pieces(std::vector<FakeLink> listed, LinkVisit visit, void* context);
    int link_state(const std::string& name, LinkState& out);
    int read_state(const std::string& name, LinkState& out);
    LinkEvent next_event(char* buffer, size_t size);
    LinkEvent take_step(char* buffer, size_t size);
    void log_scripted(const std::string& line);
    FakeLink* find(const std::string& name);

    std::vector<FakeLink> links_;
    std::vector<Step> steps_;
    std::vector<Refusal> refusals_;
    std::vector<std::string> log_;
    std::vector<std::string> calls_;
    bool in_step_ = false;
    FakeKernel script_;
    bool scripted_ = false;
    int walk_error_ = 0;
    std::vector<ScriptedEvent> events_;
    size_t events_taken_ = 0;
    size_t stale_ = 0; // of the steps next, those that came before the last loss
    int events_error_ = 0;
    unsigned replies_taken_ = 0;
    ReplyChooser chooser_;
    StateAnswers state_answers_;
    DumpShape dump_shape_;
    std::vector<RecordedRequest> requests_;
    SeamCounts counts_;
    bool socket_open_ = false;
    bool events_ended_ = false;
    std::vector<OutputWait> output_waits_;
    size_t output_waits_taken_ = 0;
    LinkDatagram pending_;        // of the last announcement handed out
    std::vector<uint64_t> bytes_; // a piece of the dump, or an answer, as the kernel lays it out
};
