// The fuzz target of wanmode (libFuzzer). Each input is an argument vector and a script
// for the fake kernel (fuzz_input.h). The real entry, wanmode_run, runs in this process
// (program_run.h) on the scripted kernel of the tests, through wanmode's seam (kernel.h),
// whose dump, link state and announcements go through wanmode's own netlink readers; then
// the harness checks what the run did:
//   - the run returned status 0 or 1 (a crash or a sanitizer report ends the fuzzer);
//   - nothing was read outside the argument vector: each string and the array of exactly
//     argc + 1 pointers are followed by poisoned bytes, so such a read is a report;
//   - the options: -h/--help and -V/--version write their fixed texts to standard output
//     with status 0 and open nothing; options without an interface name, and --all with
//     one, write the usage text to standard error with status 1 and open nothing; options
//     before a settings command, and all but -j before a report, change nothing: the run
//     without them does the same, byte for byte and request for request;
//   - a run that ends with status 1 while the kernel refused nothing sent no request;
//   - a settings command that ends with status 0 sent exactly one request and printed
//     nothing;
//   - no settings request follows a refused one; every request comes while the requests'
//     socket is open, carries the interface name and no stray byte in its block, and is one
//     that the grammar builds: the words worked back from it (request_words.h), parsed
//     again, give the same request byte for byte;
//   - standard error is empty, the usage text, or one message that starts with the
//     interface-name prefix;
//   - the JSON report (-j): when it succeeds, standard output is a JSON array, valid by
//     a strict reader (json_reader.h), laid out compact or indented (-p), of one object
//     per interface that agrees with the text report of the same command line without -j
//     (text_agreement.h): each member shown as the text spells it, and nothing in the text
//     that no member accounts for; when the report of one interface fails, standard output
//     is empty and standard error holds the failure;
//   - -s: the report of one interface, once its queries have made it whole, asks for its
//     state once, for the link named up to a colon, and lists no links; the text ends with
//     a state line, or with its failure and status 1; the JSON object agrees with that
//     text, or a failure leaves no object; with --all no request is added;
//   - -w: no interface name and no -p (else the usage text and status 1, nothing opened);
//     the announcements opened once, and no wait once the stream has ended the watch;
//     each request a link's interface query, then its protocol query when that is due;
//     each line a "new", "change" or "gone" of its form (in JSON a compact object with the
//     event first, then the name), a link new once, a change that changes the link's last
//     line, gone only what is there; folded, the lines are what --all -s (-j) reports of
//     the links as the watch left them, run on the same kernel after it; failed reports on
//     standard error; status 0 on the signal, 1 with its message when the wait or a
//     listing fails;
//   - --all: the requests' socket opened once, one walk of the links that reads every
//     piece of the dump, the two queries of each named link in the dump's order and
//     nothing else, the links that answer EOPNOTSUPP or ENODEV skipped, a failed one's
//     message on standard error (JSON) or standard output (text) and status 1, and the
//     others listed; a dump that fails ends the run with its message and status 1;
//   - a PVC command with a name (create|delete [ether] DLCI name NAME): status 0 with
//     nothing written, or status 1 with messages that each start with the prefix; its
//     first request asks NAME's protocol, every request's block is clean, nothing goes to
//     standard output, and a create changes no link's flags;
//   - --check: without a command, or with --all, the usage text with status 1 and nothing
//     opened; with one, status 0, 1 or 2 and no request but queries: the interface's two
//     first, then only protocol queries, at most one link dump; status 1 writes nothing on
//     standard output and something on standard error; 0 and 2 write nothing on standard
//     error, and on standard output in text the lines "NAME: now: " and "NAME: then: "
//     exactly with 2, in JSON one object of ifname, changed (true exactly with 2), now and
//     then in the layout of -p; -j and -p change nothing but standard output.
// What is of system calls alone (the sockets' domains and flags, the netlink requests'
// bytes, the receiving of the dump's pieces, the watch's signals and group) is for
// tests/calls to check, under strace on the real kernel.
// A violated property aborts, which libFuzzer records as a crash with its input.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cursor.h" // parse_number
#include "program_run.h"
#include "fuzz_input.h"
#include "json_reader.h"
#include "keywords.h"
#include "link_name.h"
#include "report_model.h"
#include "request_words.h"
#include "text_agreement.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

constexpr char usage_first_line[] = "wanmode version 1.15\n";

// Two queries for each link of four lists: a named PVC's or --all's, or a watch's first and
// a few more; a watch that makes more is checked no further than that.
constexpr int max_requests = 8 * KernelScript::max_links + 32;
constexpr char version_first_line[] = "wanmode (wantools) 1.15\n";

// As the program writes them: the run without arguments, with --help, with --version.
std::string usage_text;
std::string help_text;
std::string version_text;
std::set<std::string> grammar; // the words of the command language, from the usage text

void print_bytes(const std::string& text) {
    for (char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 0x20 && c < 0x7f && c != '\\') || c == '\n') {
            fputc(c, stderr);
        } else {
            fprintf(stderr, "\\x%02x", c);
        }
    }
}

// Reports a violated property with everything needed to understand it, then aborts.
[[noreturn]] void violation(const char* property, const std::string& detail, const FuzzInput& input,
                            const RunOutcome& outcome) {
    fprintf(stderr, "\nwanmode_fuzz: property violated: %s\n", property);
    if (!detail.empty()) {
        fprintf(stderr, "  %s\n", detail.c_str());
    }
    fprintf(stderr, "  arguments:");
    for (const std::string& arg : input.args) {
        fputs(" [", stderr);
        print_bytes(arg);
        fputs("]", stderr);
    }
    if (input.has_links) {
        fputs("\n  link list: dump [", stderr);
        print_bytes(input.dump_shape);
        fputs("], links", stderr);
        for (const std::string& link : input.links) {
            fputs(" [", stderr);
            print_bytes(link);
            fputs("]", stderr);
        }
    }
    fprintf(stderr, "\n  status %d\n", outcome.status);
    const SeamCounts& c = outcome.counts;
    fprintf(stderr,
            "  opens %d, closes %d, walks %d (pieces %d), link states %d, events opened %d, "
            "waits %d (%d after the end), events closed %d\n",
            c.opens, c.closes, c.walks, c.pieces, c.link_states, c.event_opens, c.waits,
            c.waits_after_end, c.event_closes);
    for (const std::string& name : outcome.states_asked) {
        fprintf(stderr, "  state of [");
        print_bytes(name);
        fputs("]\n", stderr);
    }
    fprintf(stderr, "  requests %zu\n", outcome.requests.size());
    for (const RecordedRequest& r : outcome.requests) {
        fprintf(stderr, "    0x%lx%s [", r.code, r.socket_open ? "" : " (no socket)");
        print_bytes(std::string(r.name, strnlen(r.name, IFNAMSIZ)));
        fprintf(stderr, "] type=0x%x size=%u%s%s", r.type, r.size, r.record_null ? " null" : "",
                r.block_clean ? "" : " dirty");
        if (r.refused) {
            fprintf(stderr, " refused (%s)", strerror(r.error));
        } else {
            fprintf(stderr, " -> type=0x%x", r.type_after);
        }
        fputc('\n', stderr);
    }
    fputs("  ---- stdout\n", stderr);
    print_bytes(outcome.out);
    fputs("\n  ---- stderr\n", stderr);
    print_bytes(outcome.err);
    fputs("\n  ----\n", stderr);
    abort();
}

size_t count_newlines(const std::string& text) {
    size_t count = 0;
    for (char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

// Empty, the usage text, or one message with the prefix, perhaps followed by its hint: a
// line of the same prefix and "hint: ". A message names at most one argument, whose own
// newlines it may carry; without such it is exactly one line. A hint may name the
// interface twice more.
bool stderr_is_well_formed(const std::string& err, const std::string& prefix,
                           const std::vector<std::string>& args) {
    if (err.empty() || err == usage_text) {
        return true;
    }
    if (err.compare(0, prefix.size(), prefix) != 0 || err.back() != '\n') {
        return false;
    }
    size_t widest = 0;
    for (const std::string& arg : args) {
        widest = std::max(widest, count_newlines(arg));
    }
    const size_t hint = err.find("\n" + prefix + "hint: ");
    if (hint == std::string::npos) {
        return count_newlines(err) <= 1 + count_newlines(prefix) + widest;
    }
    const std::string message = err.substr(0, hint + 1);
    const std::string hint_line = err.substr(hint + 1);
    return count_newlines(message) <= 1 + count_newlines(prefix) + widest &&
           count_newlines(hint_line) <= 1 + count_newlines(prefix) + 2 * widest;
}

// What a failed report of one interface adds on standard error after its failure, if
// anything: a hint when the last query was refused as by a device without the request.
bool is_report_hint(const std::string& rest, const std::string& name,
                    const RecordedRequest& last_query) {
    if (!last_query.refused || last_query.error != EOPNOTSUPP) {
        return rest.empty();
    }
    const std::string start = name + ": hint: ";
    return rest.size() > start.size() && rest.compare(0, start.size(), start) == 0 &&
           rest.back() == '\n';
}

// Whether the tokens after the interface name are a complete PVC command with a name.
bool is_named_pvc(const std::vector<std::string>& tokens) {
    size_t at = 0;
    if (tokens.empty() || (tokens[0] != "create" && tokens[0] != "delete")) {
        return false;
    }
    ++at;
    if (at < tokens.size() && tokens[at] == "ether") {
        ++at;
    }
    uint32_t dlci = 0;
    if (at >= tokens.size() || parse_number(tokens[at].c_str(), &dlci) != 0 || dlci > 1023) {
        return false;
    }
    ++at;
    return tokens.size() == at + 2 && tokens[at] == "name" &&
           link_name_fault(tokens[at + 1]) == nullptr;
}

bool is_query(const RecordedRequest& r, uint32_t type, const std::string& name) {
    return r.code == SIOCWANDEV && r.type == type && r.size == 128 && !r.record_null &&
           r.socket_open && r.block_clean && strncmp(r.name, name.c_str(), IFNAMSIZ) == 0;
}

// One listed interface of a JSON report: its name, its two queries and with -s its state.
struct Listed {
    std::string name;
    const RecordedRequest* iface;
    const RecordedRequest* proto;
    const ExpectedState* state;
};

// The name that the state request asks for: the interface requests take the name up to its
// first colon.
std::string link_of(const std::string& name) {
    return name.substr(0, name.find(':'));
}

// What the program reads of the script's dump: the links with a usable name, by their place
// in the list, in the dump's order, and the errno with which the listing ends.
struct DumpView {
    int pieces = 0;
    int list_error = 0;
    std::vector<int> links;
};

DumpView dump_view(const KernelScript& script) {
    DumpView view;
    view.pieces = dump_piece_count(script);
    int pieces_read = view.pieces;
    switch (script.dump) {
    case DumpVariant::receive_fails:
        pieces_read = 0;
        view.list_error = script.error;
        break;
    case DumpVariant::receives_nothing:
        pieces_read = 0;
        view.list_error = EPROTO;
        break;
    case DumpVariant::truncated:
        pieces_read = view.pieces - 1;
        view.list_error = EMSGSIZE;
        break;
    case DumpVariant::ends_in_error:
        view.list_error = script.error;
        break;
    default:
        break;
    }
    for (int piece = 0; piece < pieces_read; ++piece) {
        int begin = 0;
        int end = 0;
        dump_piece_links(script, piece, begin, end);
        for (int i = begin; i < end; ++i) {
            const LinkScript& link = script.links[i];
            if (link.oddity == LinkOddity::none && link.name_length < IFNAMSIZ) {
                view.links.push_back(i);
            }
        }
    }
    return view;
}

class Checker {
  public:
    Checker(const FuzzInput& input, const KernelScript& script, const RunOutcome& outcome)
        : input_(input), args_(input.args), script_(script), outcome_(outcome),
          requests_(outcome.requests), count_(static_cast<int>(outcome.requests.size())),
          calls_(outcome.counts), line_(read_command_line(input.args)),
          named_(line_.first < args_.size() &&
                 is_named_pvc({args_.begin() + static_cast<long>(line_.first) + 1, args_.end()})) {}

    void check();
    [[noreturn]] void fail_watch(const char* property, const std::string& detail) const {
        fail(property, detail);
    }

  private:
    [[noreturn]] void fail(const char* property, const std::string& detail = {}) const {
        violation(property, detail, input_, outcome_);
    }
    void check_ending() const;
    void check_one_interface();
    void check_named_pvc(const std::string& name) const;
    void check_comparison(const std::string& name) const;
    void check_comparison_output(const std::string& name) const;
    void check_settings(bool refused) const;
    void check_report_text(const std::string& name, const ExpectedState* state) const;
    void check_report_json(const std::string& name, const ExpectedState* state) const;
    bool state_asked(const std::string& name, size_t tokens) const;
    ExpectedState expected_state(const std::string& name) const;
    void check_state_request(const std::string& name) const;
    void check_all() const;
    void check_watch() const;
    void check_json_list(const std::vector<Listed>& listed) const;
    bool text_reports(std::vector<std::string>& reports) const;
    bool opened_nothing() const {
        return calls_.opens == 0 && count_ == 0 && calls_.walks == 0 && calls_.link_states == 0 &&
               calls_.event_opens == 0;
    }
    // The requests' socket was refused.
    bool socket_refused() const { return calls_.opens == 1 && script_.refusal == Refusal::socket; }

    const FuzzInput& input_;
    const std::vector<std::string>& args_;
    const KernelScript& script_;
    const RunOutcome& outcome_;
    const std::vector<RecordedRequest>& requests_;
    const int count_;
    const SeamCounts& calls_;
    const RecordedRequest& request(int i) const { return requests_[static_cast<size_t>(i)]; }
    const CommandLine line_;
    const bool named_; // a PVC command with a name: an operation of several requests
    int status_ = -1;
};

void Checker::check_ending() const {
    if (status_ != 0 && status_ != 1 && !(line_.check && status_ == 2)) {
        fail("the run did not return status 0 or 1, or 2 with --check");
    }
    // A named PVC's create may list the links twice; a watch lists them at its start and
    // after each loss of announcements.
    const int most_walks = line_.watch ? 1 + script_.event_count : named_ ? 2 : 1;
    const bool too_many = count_ > max_requests && !line_.watch;
    if (too_many || calls_.opens > 1 || calls_.walks > most_walks || calls_.link_states > 1 ||
        calls_.event_opens > 1) {
        fail("too many requests, opens of their socket, walks, link states or opens of the "
             "announcements");
    }
    if (calls_.closes > calls_.opens || calls_.event_closes > calls_.event_opens) {
        fail("a close of what was never opened");
    }
    if (calls_.waits_after_end != 0) {
        fail("a wait for announcements once the stream had ended the watch, where a real "
             "socket blocks");
    }
    for (const RecordedRequest& r : requests_) {
        if (!r.socket_open) {
            fail("a request while the requests' socket is not open");
        }
    }
}

void Checker::check() {
    status_ = outcome_.status;
    check_ending();

    // Runs that end before anything is opened.
    if (args_.empty()) {
        if (status_ != 0 || !opened_nothing() || outcome_.err != usage_text ||
            !outcome_.out.empty()) {
            fail("without arguments: the usage text, status 0, no socket");
        }
        return;
    }
    if (line_.ends != CommandLine::Ends::run) {
        const bool help = line_.ends == CommandLine::Ends::help;
        if (status_ != 0 || !opened_nothing() || !outcome_.err.empty() ||
            outcome_.out != (help ? help_text : version_text)) {
            fail(help ? "--help: the help text on standard output, status 0, no socket"
                      : "--version: the version text on standard output, status 0, no socket");
        }
        return;
    }
    if (line_.check && (line_.all || line_.watch || line_.first + 1 >= args_.size())) {
        if (status_ != 1 || !opened_nothing() || outcome_.err != usage_text ||
            !outcome_.out.empty()) {
            fail("--check without a command, or with --all or --watch: the usage text, status "
                 "1, no socket");
        }
        return;
    }
    if (line_.watch) {
        check_watch();
        return;
    }
    if (line_.all && line_.first >= args_.size()) {
        check_all();
        return;
    }
    if (line_.all || line_.first >= args_.size()) {
        if (status_ != 1 || !opened_nothing() || outcome_.err != usage_text ||
            !outcome_.out.empty()) {
            fail(line_.all ? "--all with an interface name: the usage text, status 1, no socket"
                           : "options without an interface name: the usage text, status 1, "
                             "no socket");
        }
        return;
    }
    check_one_interface();
}

void Checker::check_one_interface() {
    const std::string& name = args_[line_.first];
    const size_t tokens = args_.size() - line_.first - 1;
    if (name.size() >= IFNAMSIZ) {
        if (status_ != 1 || !opened_nothing() || !outcome_.out.empty() ||
            outcome_.err != name + ": Interface name too long\n") {
            fail("a name of 16 or more characters: refused before the socket");
        }
        return;
    }
    if (line_.check) {
        check_comparison(name);
        return;
    }
    if (named_) {
        check_named_pvc(name);
        return;
    }
    const bool refused_socket = socket_refused();
    const bool with_state = state_asked(name, tokens);
    if (calls_.opens != 1 || calls_.link_states != (with_state ? 1 : 0)) {
        fail(with_state ? "one open of the requests' socket, then one request of the state"
                        : "one open of the requests' socket, and no request of a state");
    }
    if (calls_.walks != 0) {
        fail("a link dump for one interface");
    }
    const ExpectedState state = expected_state(name);
    if (with_state) {
        check_state_request(name);
    }
    if (refused_socket) {
        if (status_ != 1 || count_ != 0 ||
            outcome_.err.compare(0, 27, ": Unable to create socket: ") != 0) {
            fail("a refused socket: one message with the empty name, no request");
        }
    }

    bool refused = refused_socket;
    for (int i = 0; i < count_; ++i) {
        const RecordedRequest& r = request(i);
        if (strncmp(r.name, name.c_str(), IFNAMSIZ) != 0 || !r.block_clean) {
            fail("a request block without the name or with stray bytes");
        }
        if (refused && tokens > 0) {
            fail("a settings request after a refusal");
        }
        refused = refused || r.refused;
    }
    // A failed state request is a refusal as a failed query is.
    refused = refused || (with_state && state.error != 0);
    if (status_ == 1 && !refused && count_ != 0) {
        fail("status 1 without a refusal (a parse failure), yet a request was sent");
    }
    if (status_ == 1 && outcome_.err.empty() && outcome_.out.empty()) {
        fail("status 1 without a word of why");
    }

    const std::string prefix = (refused_socket ? std::string() : name) + ": ";
    if (!stderr_is_well_formed(outcome_.err, prefix, args_)) {
        fail("standard error is neither the usage text nor one message with the prefix");
    }
    if (outcome_.err == usage_text && status_ != 1) {
        fail("tokens that form no command must end with status 1");
    }

    if (tokens == 0) {
        // The report: the interface query, then the protocol query, into one buffer.
        for (int i = 0; i < count_; ++i) {
            if (!is_query(request(i), static_cast<uint32_t>(IF_GET_IFACE + i), name)) {
                fail("the report's queries");
            }
        }
        if (count_ > 0 && (count_ == 2) != protocol_asked(request(0))) {
            fail("the protocol query was made, or left out, against the interface query's "
                 "outcome");
        }
        const ExpectedState* shown = with_state ? &state : nullptr;
        if (line_.json) {
            check_report_json(name, shown);
        } else {
            check_report_text(name, shown);
        }
        return;
    }
    check_settings(refused);
}

void Checker::check_named_pvc(const std::string& name) const {
    if (calls_.opens != 1) {
        fail("a named PVC: the requests' socket opened once");
    }
    if (!outcome_.out.empty()) {
        fail("a named PVC wrote to standard output");
    }
    if ((status_ == 0) != outcome_.err.empty()) {
        fail("a named PVC: messages exactly when the status is 1");
    }
    // The names in a message, the card's and a holder's from the list, may hold newlines.
    const std::string prefix = (socket_refused() ? std::string() : name) + ": ";
    if (!outcome_.err.empty() &&
        (outcome_.err.compare(0, prefix.size(), prefix) != 0 || outcome_.err.back() != '\n')) {
        fail("a named PVC: a message without the prefix or the line end");
    }
    if (socket_refused()) {
        return;
    }
    const std::string& pvc_name = args_.back();
    if (count_ < 1 || !is_query(request(0), IF_GET_PROTO, pvc_name)) {
        fail("a named PVC: the first request asks the name's protocol");
    }
    const bool create = args_[line_.first + 1] == "create";
    for (int i = 0; i < count_ && i < max_requests; ++i) {
        const RecordedRequest& r = request(i);
        if (r.code == SIOCWANDEV && !r.block_clean) {
            fail("a named PVC: a request block with stray bytes");
        }
        if (create && r.code == SIOCSIFFLAGS) {
            fail("a named PVC's create changed a link's flags");
        }
    }
}

void Checker::check_comparison(const std::string& name) const {
    if (calls_.opens != 1) {
        fail("--check: the requests' socket opened once");
    }
    if (calls_.walks > 1) {
        fail("--check: more than one link dump");
    }
    if ((status_ == 1) == outcome_.err.empty()) {
        fail("--check: messages exactly when the status is 1");
    }
    const std::string prefix = (socket_refused() ? std::string() : name) + ": ";
    if (!outcome_.err.empty() && outcome_.err != usage_text &&
        (outcome_.err.compare(0, prefix.size(), prefix) != 0 || outcome_.err.back() != '\n')) {
        fail("--check: a message without the prefix or the line end");
    }
    if (outcome_.err == usage_text && count_ != 0) {
        fail("--check: tokens that form no command, yet a request was sent");
    }
    for (int i = 0; i < count_ && i < max_requests; ++i) {
        const RecordedRequest& r = request(i);
        const bool interface_query = i == 0 && is_query(r, IF_GET_IFACE, name);
        const bool protocol_query = r.code == SIOCWANDEV && r.type == IF_GET_PROTO &&
                                    r.size == 128 && !r.record_null && r.block_clean;
        if (!(i == 0 ? interface_query : protocol_query)) {
            fail("--check: a request that is no query, or not the interface query first");
        }
    }
    if (count_ >= 1) {
        // The report's queries: the protocol query unless the interface query has ended it.
        const bool asked = protocol_asked(request(0));
        if (asked ? count_ < 2 || !is_query(request(1), IF_GET_PROTO, name)
                  : count_ != 1 || status_ != 1) {
            fail("--check: the interface's protocol query after its interface query, or none "
                 "and status 1");
        }
    }
    if (status_ == 1) {
        if (!outcome_.out.empty()) {
            fail("--check: status 1 with something on standard output");
        }
        return;
    }
    check_comparison_output(name);
}

void Checker::check_comparison_output(const std::string& name) const {
    const std::string& out = outcome_.out;
    const bool changed = status_ == 2;
    if (!line_.json) {
        const std::string now = name + ": now: ";
        const std::string then = "\n" + name + ": then: ";
        if (changed ? out.compare(0, now.size(), now) != 0 || out.find(then) == std::string::npos ||
                          out.back() != '\n'
                    : !out.empty()) {
            fail("--check: in text, the two lines exactly when something would change");
        }
        return;
    }
    JsonValue value;
    std::string why;
    if (!read_json(out, value, why)) {
        fail("--check: the JSON comparison is not valid JSON", why);
    }
    const char* keys[] = {"\"ifname\"", "\"changed\"", "\"now\"", "\"then\""};
    bool members = value.kind == JsonValue::Kind::object && value.keys.size() == 4;
    for (size_t i = 0; members && i < 4; ++i) {
        members = value.keys[i].token == keys[i];
    }
    if (!members || value.items[0].kind != JsonValue::Kind::string ||
        value.items[1].kind != JsonValue::Kind::boolean || value.items[1].boolean != changed) {
        fail("--check: the JSON comparison is not one object of ifname, changed, now and then, "
             "changed true exactly with status 2");
    }
    for (size_t i = 2; i < 4; ++i) {
        const JsonValue::Kind kind = value.items[i].kind;
        if (kind != JsonValue::Kind::object && kind != JsonValue::Kind::null) {
            fail("--check: now or then is neither an object nor null");
        }
    }
    if (out != write_json(value, line_.pretty) + "\n") {
        fail("--check: the JSON comparison is not laid out as -p says, with a newline at the end");
    }
}

// -s asks for the state of a report's interface once its queries have made it whole.
bool Checker::state_asked(const std::string& name, size_t tokens) const {
    if (!line_.state || tokens != 0 || socket_refused() || count_ < 1) {
        return false;
    }
    (void)name;
    const RecordedRequest& iface = request(0);
    const RecordedRequest* proto = count_ >= 2 ? &request(1) : nullptr;
    return expected_report(iface, proto, nullptr, false).end == ReportEnd::listed;
}

// What the state request of `name` gets, as the dump's variant of the script says.
ExpectedState Checker::expected_state(const std::string& name) const {
    ExpectedState expected;
    switch (script_.dump) {
    case DumpVariant::no_socket:
    case DumpVariant::send_fails:
    case DumpVariant::receive_fails:
    case DumpVariant::ends_in_error:
        expected.error = script_.error;
        break;
    case DumpVariant::receives_nothing:
        expected.error = EPROTO;
        break;
    case DumpVariant::truncated:
        expected.error = EMSGSIZE;
        break;
    default:
        break;
    }
    const std::string link = link_of(name);
    const LinkScript* listed = link_named(script_, link.data(), link.size());
    expected.state = listed != nullptr ? listed->state : script_.state;
    return expected;
}

// One request of the state, for the link by name (the request's bytes, one RTM_GETLINK
// for one link, are tests/calls' to check on the real kernel).
void Checker::check_state_request(const std::string& name) const {
    if (outcome_.states_asked.size() != 1 || outcome_.states_asked[0] != link_of(name)) {
        fail("-s: the request does not name the link up to a colon");
    }
}

void Checker::check_report_text(const std::string& name, const ExpectedState* state) const {
    // Refused for good: with another errno than EINVAL, as the program found it.
    const bool first_refused_for_good =
        count_ > 0 && request(0).refused && request(0).error != EINVAL;
    if (first_refused_for_good && count_ != 1) {
        fail("the report went on after its interface query failed");
    }
    if (!socket_refused() &&
        (count_ < 1 || count_ > 2 || !is_report_hint(outcome_.err, name, request(count_ - 1)) ||
         outcome_.out.compare(0, name.size() + 2, name + ": ") != 0 ||
         outcome_.out.back() != '\n')) {
        fail("the report: one or two queries, lines on standard output only");
    }
    if (state == nullptr) {
        return;
    }
    // What the state line says is the JSON report's to agree with.
    const std::string& out = outcome_.out;
    const std::string failure =
        "\tunable to get link state: " + std::string(strerror(state->error)) + "\n";
    const size_t last = out.rfind("\n\t", out.size() - 1);
    const bool ends =
        state->error != 0
            ? out.size() >= failure.size() &&
                  out.compare(out.size() - failure.size(), failure.size(), failure) == 0
            : last != std::string::npos && out.compare(last + 1, 6, "\tlink ") == 0;
    if (!ends || status_ != (state->error != 0 ? 1 : 0)) {
        fail("-s: the text report does not end with the state line, or its failure");
    }
}

void Checker::check_report_json(const std::string& name, const ExpectedState* state) const {
    if (status_ == 1 && !outcome_.out.empty()) {
        fail("a JSON report of one interface that failed wrote to standard output");
    }
    if (socket_refused()) {
        return;
    }
    if (count_ < 1 || count_ > 2) {
        fail("the report: one or two queries");
    }
    const RecordedRequest& iface = request(0);
    const RecordedRequest* proto = count_ == 2 ? &request(1) : nullptr;
    const ExpectedReport report = expected_report(iface, proto, state, false);
    if (report.end != ReportEnd::listed) {
        const std::string failure = name + ": " + report.message;
        const RecordedRequest& last = proto != nullptr ? *proto : iface;
        if (status_ != 1 || outcome_.err.compare(0, failure.size(), failure) != 0 ||
            !is_report_hint(outcome_.err.substr(failure.size()), name, last)) {
            fail("a failed JSON report: status 1 and the failure on standard error",
                 "expected: " + name + ": " + report.message);
        }
        return;
    }
    if (status_ != 0 || !outcome_.err.empty()) {
        fail("a JSON report whose queries were answered: status 0, nothing on standard error");
    }
    check_json_list({{name, &iface, proto, state}});
}

// Whether a string of `value` holds a line break: a master device's name may, and its text
// report then has a line that is no report's first and does not begin with a tab.
bool holds_line_break(const JsonValue& value) {
    for (const JsonChar& c : value.chars) {
        if (c.code == '\n') {
            return true;
        }
    }
    for (const JsonValue& item : value.items) {
        if (holds_line_break(item)) {
            return true;
        }
    }
    return false;
}

void Checker::check_json_list(const std::vector<Listed>& listed) const {
    const std::string& out = outcome_.out;
    JsonValue value;
    std::string why;
    if (!read_json(out, value, why)) {
        fail("the JSON report is not valid JSON", why);
    }
    if (value.kind != JsonValue::Kind::array) {
        fail("the JSON report is not an array");
    }
    if (value.items.size() != listed.size()) {
        fail("the JSON report does not hold one object for each interface that it lists",
             std::to_string(value.items.size()) + " in place of " + std::to_string(listed.size()));
    }
    std::vector<std::string> reports;
    if (!holds_line_break(value) && text_reports(reports)) {
        if (reports.size() != listed.size()) {
            fail("the text report of the same answers lists other interfaces than the JSON one",
                 std::to_string(reports.size()) + " in place of " + std::to_string(listed.size()));
        }
        for (size_t i = 0; i < listed.size(); ++i) {
            if (!agrees_with_text(value.items[i], listed[i].name, reports[i], grammar, why)) {
                fail("an object of the JSON report does not agree with the text report",
                     "element " + std::to_string(i) + ": " + why + "\n  text: " + reports[i]);
            }
        }
    }
    if (out != write_json(value, line_.pretty) + "\n") {
        fail(line_.pretty ? "the JSON report is not indented by 4 spaces, one member or element "
                            "to a line, with a newline at the end"
                          : "the JSON report is not one line without spaces and a newline at "
                            "the end");
    }
}

// A name that holds a line break, or begins with a tab, blurs where a text report ends.
bool blurs_lines(const char* name, size_t length) {
    return memchr(name, '\n', length) != nullptr || (length > 0 && name[0] == '\t');
}

// The whole reports of a text output, in order: each from a line that does not begin with
// a tab up to the next such line, those of a failure left out as JSON leaves them out.
std::vector<std::string> text_reports_of(const std::string& out) {
    std::vector<std::string> reports;
    for (size_t at = 0; at < out.size();) {
        size_t end = at;
        do {
            end = out.find('\n', end);
            end = end == std::string::npos ? out.size() : end + 1;
        } while (end < out.size() && out[end] == '\t');
        const std::string report = out.substr(at, end - at);
        if (report.find("unable to get ") == std::string::npos) {
            reports.push_back(report);
        }
        at = end;
    }
    return reports;
}

// The whole reports of the same command line in text (without -j and -p). False when a
// name blurs where a report ends.
bool Checker::text_reports(std::vector<std::string>& reports) const {
    const std::string& name = args_[std::min(line_.first, args_.size() - 1)];
    if (!line_.all && blurs_lines(name.data(), name.size())) {
        return false;
    }
    for (int i = 0; i < script_.link_count; ++i) {
        if (blurs_lines(script_.links[i].name, script_.links[i].name_length)) {
            return false;
        }
    }
    FuzzInput text = input_;
    text.args.clear();
    for (size_t i = 0; i < args_.size(); ++i) {
        const std::string& arg = args_[i];
        if (i >= line_.first ||
            (arg != "-j" && arg != "--json" && arg != "-p" && arg != "--pretty")) {
            text.args.push_back(arg);
        }
    }
    const std::vector<uint8_t> bytes = encode_input(text);
    reports = text_reports_of(run_input(bytes.data(), bytes.size(), script_).out);
    return true;
}

void Checker::check_settings(bool refused) const {
    if (!outcome_.out.empty()) {
        fail("a settings command wrote to standard output");
    }
    for (int i = 0; i < count_; ++i) {
        std::string why;
        if (!grammar_builds(request(i), why)) {
            fail("a settings request that the grammar does not build", why);
        }
    }
    if (status_ == 0) {
        if (count_ != 1 || request(0).refused) {
            fail("a settings command that succeeded did not send exactly one request");
        }
        if (!outcome_.err.empty()) {
            fail("a settings command that succeeded printed something");
        }
    }
    if (refused && status_ != 1) {
        fail("a refused request did not end with status 1");
    }
}

void Checker::check_all() const {
    const std::string list_message = "wanmode: Unable to list interfaces: ";
    if (calls_.opens != 1) {
        fail("--all: the requests' socket opened once");
    }
    if (socket_refused()) {
        if (status_ != 1 || calls_.walks != 0 || calls_.link_states != 0 || count_ != 0 ||
            !outcome_.out.empty() ||
            outcome_.err != std::string("wanmode: Unable to create socket: ") +
                                strerror(script_.error) + "\n") {
            fail("--all with a refused socket: its message, status 1, nothing else");
        }
        return;
    }
    if (calls_.walks != 1 || calls_.link_states != 0) {
        fail("--all: one walk of the links, and no request of one link's state");
    }
    // A dump that fails before it starts: its message, and nothing listed.
    const DumpVariant dump = script_.dump;
    if (dump == DumpVariant::no_socket || dump == DumpVariant::send_fails) {
        if (status_ != 1 || calls_.pieces != 0 || count_ != 0 || !outcome_.out.empty() ||
            outcome_.err != list_message + strerror(script_.error) + "\n") {
            fail("--all with a dump that cannot start: its message, status 1, nothing else");
        }
        return;
    }

    // The links that the program gets to read, in order, and of them those with a name.
    const DumpView view = dump_view(script_);
    const int pieces = view.pieces;
    const int list_error = view.list_error;
    std::vector<std::string> names;
    std::vector<ExpectedState> states; // of each name, from the dump
    for (const int i : view.links) {
        const LinkScript& link = script_.links[i];
        names.emplace_back(link.name, link.name_length);
        states.push_back({0, link.state});
    }

    // Each named link's queries, in order; then what its report must be.
    std::vector<Listed> listed;
    std::string failures;                // standard error's share of the failed reports
    std::vector<std::string> text_marks; // in order on standard output, in text
    int next = 0;
    for (size_t at = 0; at < names.size(); ++at) {
        const std::string& name = names[at];
        const ExpectedState* state = line_.state ? &states[at] : nullptr;
        if (next >= count_ || !is_query(request(next), IF_GET_IFACE, name)) {
            fail("--all: the interface query of a link in the dump's order", "link " + name);
        }
        const RecordedRequest& iface = request(next++);
        const RecordedRequest* proto = nullptr;
        if (protocol_asked(iface)) {
            if (next >= count_ || !is_query(request(next), IF_GET_PROTO, name)) {
                fail("--all: the protocol query after the interface query", "link " + name);
            }
            proto = &request(next++);
        }
        const ExpectedReport report = expected_report(iface, proto, state, true);
        switch (report.end) {
        case ReportEnd::skipped:
            break;
        case ReportEnd::failed:
            failures += name + ": " + report.message;
            text_marks.push_back(name + ": ");
            text_marks.push_back(report.message);
            break;
        case ReportEnd::listed:
            listed.push_back({name, &iface, proto, state});
            text_marks.push_back(name + ": ");
            if (state != nullptr) {
                text_marks.push_back("\tlink ");
            }
            break;
        }
    }
    if (next != count_) {
        fail("--all: a request that no link of the dump asks for");
    }

    if (list_error != 0) {
        const std::string ending = list_message + strerror(list_error) + "\n";
        if (status_ != 1 || outcome_.err != (line_.json ? failures : std::string()) + ending) {
            fail("--all with a dump that fails: the reports so far, its message, status 1",
                 "expected on standard error: " + ending);
        }
        return;
    }
    if (calls_.pieces != pieces) {
        fail("--all: not every piece of the dump read",
             std::to_string(calls_.pieces) + " of " + std::to_string(pieces) + " pieces");
    }
    if (status_ != (failures.empty() ? 0 : 1)) {
        fail("--all: status 1 when a report failed, else 0");
    }
    if (line_.json) {
        if (outcome_.err != failures) {
            fail("--all -j: standard error holds the failed reports' messages and nothing else",
                 "expected: " + failures);
        }
        check_json_list(listed);
        return;
    }
    if (!outcome_.err.empty()) {
        fail("--all: a text report wrote to standard error");
    }
    size_t at = 0;
    for (const std::string& mark : text_marks) {
        at = outcome_.out.find(mark, at);
        if (at == std::string::npos) {
            fail("--all: the text reports are not there in the dump's order", "missing: " + mark);
        }
        at += mark.size();
    }
    if (text_marks.empty() != outcome_.out.empty()) {
        fail("--all: text output without a report, or none with one");
    }
}

// The names that the links of the script and the renames of its stream give: whether one
// of them blurs where a line or a report ends (in text a ": " too, which ends the name
// there), whether two are the same, and whether an announcement names a link in a way the
// watch cannot read, which it passes over while the kernel's list takes the change.
struct StreamNames {
    bool blurred = false;
    bool repeated = false;
    bool unreadable_rename = false;
};

StreamNames stream_names(const KernelScript& script, bool json) {
    std::vector<std::string> names;
    for (int i = 0; i < script.link_count; ++i) {
        names.emplace_back(script.links[i].name, script.links[i].name_length);
    }
    for (int i = 0; i < script.event_count; ++i) {
        if (script.events[i].name_length > 0) {
            names.emplace_back(script.events[i].name, script.events[i].name_length);
        }
    }
    StreamNames found;
    for (int i = 0; i < script.event_count; ++i) {
        const EventScript& event = script.events[i];
        const bool of_a_link = event.kind == EventKind::link || event.kind == EventKind::removed;
        const LinkScript& link = script.links[event.link];
        // The fake's message of a link takes the list's name and oddity unless it renames.
        const bool unreadable =
            event.name_length > 0 ? event.name_length >= IFNAMSIZ
                                  : link.name_length >= IFNAMSIZ || link.oddity != LinkOddity::none;
        found.unreadable_rename = found.unreadable_rename || (of_a_link && unreadable);
    }
    for (const std::string& name : names) {
        found.blurred = found.blurred || blurs_lines(name.data(), name.size()) ||
                        (!json && name.find(':') != std::string::npos);
    }
    std::sort(names.begin(), names.end());
    found.repeated = std::adjacent_find(names.begin(), names.end()) != names.end();
    return found;
}

// The lines of `text`, each without its line end; false when the last one has none.
bool split_lines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return at == text.size();
}

// One line of a watch: its event, the link's name as the line writes it, and the report
// without the event (empty for "gone"). False when it has none of the watch's forms.
bool read_watch_line(const std::string& line, bool json, std::string& event, std::string& name,
                     std::string& report) {
    if (!json) {
        for (const char* word : {"gone", "new", "change"}) {
            const std::string start = std::string(word) + " ";
            if (line.compare(0, start.size(), start) == 0) {
                event = word;
                report = event == "gone" ? "" : line.substr(start.size());
                name = event == "gone" ? line.substr(start.size())
                                       : report.substr(0, report.find(": "));
                return event == "gone" || report.find(": ") != std::string::npos;
            }
        }
        return false;
    }
    JsonValue value;
    std::string why;
    if (!read_json(line, value, why) || value.kind != JsonValue::Kind::object ||
        value.items.size() < 2 || value.keys[0].token != "\"event\"" ||
        value.keys[1].token != "\"ifname\"" || line != write_json(value, false)) {
        return false;
    }
    event = utf8_of(value.items[0]);
    name = value.items[1].token;
    value.keys.erase(value.keys.begin());
    value.items.erase(value.items.begin());
    report = event == "gone" ? "" : write_json(value, false);
    return event != "gone" || value.items.size() == 1;
}

// Whether `held`, the last report of each link as the watch wrote it, is what `out` of
// --all -s reports: in JSON object for object; in text the same lines, which a master
// device's name may break anywhere, so matched with every line end left out, in the
// order of the list.
bool same_reports(const std::map<std::string, std::string>& held, const std::string& out,
                  bool json) {
    if (json) {
        JsonValue value;
        std::string why;
        if (!read_json(out, value, why) || value.items.size() != held.size()) {
            return false;
        }
        for (const JsonValue& object : value.items) {
            const auto report = held.find(object.items.empty() ? "" : object.items[0].token);
            if (report == held.end() || report->second != write_json(object, false)) {
                return false;
            }
        }
        return true;
    }
    std::string rest;
    for (char c : out) {
        if (c != '\n') {
            rest += c;
        }
    }
    // Report by report from the start: no name holds ": ", so one report at most begins
    // with its name where the last one ended.
    std::map<std::string, std::string> left = held;
    for (size_t at = 0; at < rest.size();) {
        auto next = std::find_if(left.begin(), left.end(), [&](const auto& report) {
            return rest.compare(at, report.second.size(), report.second) == 0;
        });
        if (next == left.end()) {
            return false;
        }
        at += next->second.size();
        left.erase(next);
    }
    return left.empty();
}

void Checker::check_watch() const {
    if (line_.first < args_.size() || line_.pretty) {
        if (status_ != 1 || !opened_nothing() || outcome_.err != usage_text ||
            !outcome_.out.empty()) {
            fail("-w with an interface name or -p: the usage text, status 1, nothing opened");
        }
        return;
    }
    if (calls_.opens != 1) {
        fail("-w: the requests' socket opened once");
    }
    const std::string prefix = "wanmode: ";
    if (socket_refused()) {
        if (status_ != 1 || calls_.event_opens != 0 || calls_.walks != 0 || !outcome_.out.empty() ||
            outcome_.err != prefix + "Unable to create socket: " + strerror(script_.error) + "\n") {
            fail("-w with a refused socket: its message, status 1, nothing else");
        }
        return;
    }
    if (calls_.event_opens != 1) {
        fail("-w: the announcements opened once");
    }
    const DumpVariant dump = script_.dump;
    if (dump == DumpVariant::no_socket) {
        if (status_ != 1 || count_ != 0 || calls_.walks != 0 || calls_.waits != 0 ||
            !outcome_.out.empty() ||
            outcome_.err !=
                prefix + "Unable to watch interfaces: " + strerror(script_.error) + "\n") {
            fail("-w without the announcements: its message, status 1, nothing else");
        }
        return;
    }
    if (count_ > max_requests) {
        return; // more than the log keeps
    }

    // How the watch ends, as the script's stream makes it: a listing that fails, the wait
    // that fails, or the signal.
    std::string ending;
    int status = 0;
    const bool lists_fail = dump == DumpVariant::send_fails || dump == DumpVariant::receive_fails ||
                            dump == DumpVariant::receives_nothing ||
                            dump == DumpVariant::ends_in_error || dump == DumpVariant::truncated;
    if (lists_fail) {
        const int error =
            dump == DumpVariant::send_fails ? script_.error : dump_view(script_).list_error;
        ending = prefix + "Unable to list interfaces: " + strerror(error) + "\n";
        status = 1;
    }
    for (int e = 0; !lists_fail && e < outcome_.events_taken; ++e) {
        const EventScript& event = script_.events[e];
        if (event.kind == EventKind::failure) {
            ending = prefix + "Unable to watch interfaces: " + strerror(event.error) + "\n";
            status = 1;
            break;
        }
        if (event.kind == EventKind::signal) {
            break;
        }
    }
    const std::string& err = outcome_.err;
    if (status_ != status || err.size() < ending.size() ||
        err.compare(err.size() - ending.size(), ending.size(), ending) != 0) {
        fail("-w: the status and last message that the stream makes",
             "expected status " + std::to_string(status) + " and last: " + ending);
    }
    const std::string messages = err.substr(0, err.size() - ending.size());
    if (!messages.empty() &&
        (messages.back() != '\n' || messages.find(": unable to get ") == std::string::npos)) {
        fail("-w: a message on standard error that is no failed report's");
    }
    const int taken = outcome_.events_taken;
    if (status == 0 && taken > 0 && taken < script_.event_count &&
        script_.events[taken - 1].kind != EventKind::signal) {
        fail("-w: the watch ended before a signal");
    }

    // Each request is a link's interface query, and its protocol query when that is due.
    for (int i = 0; i < count_; ++i) {
        const RecordedRequest& r = request(i);
        const std::string name(r.name, strnlen(r.name, IFNAMSIZ));
        if (!is_query(r, IF_GET_IFACE, name)) {
            fail("-w: a request that is no link's interface query", "link " + name);
        }
        if (protocol_asked(r) && (++i >= count_ || !is_query(request(i), IF_GET_PROTO, name))) {
            fail("-w: a link's protocol query after its interface query", "link " + name);
        }
    }

    // The lines: each of one of the watch's forms; a link new once, a change that changes
    // what the last line of the link said, a link gone that was there.
    const StreamNames names = stream_names(script_, line_.json);
    std::vector<std::string> lines;
    if (!split_lines(outcome_.out, lines)) {
        fail("-w: output that does not end with a line end");
    }
    if (names.blurred) {
        return;
    }
    std::map<std::string, std::string> held; // the last report of each link, by name
    for (const std::string& line : lines) {
        std::string event;
        std::string name;
        std::string report;
        if (!read_watch_line(line, line_.json, event, name, report)) {
            fail(line_.json ? "-w -j: not a compact object with its event first, then the name"
                            : "-w: not the line of an event",
                 line);
        }
        if (names.repeated) {
            continue; // two links of one name: a line does not say which
        }
        const bool known = held.count(name) != 0;
        if (event == "new" ? known : !known) {
            fail("-w: a link new that is there, or a change or a link gone that is not", line);
        }
        if (event == "change" && held[name] == report) {
            fail("-w: a change that changes nothing", line);
        }
        if (event == "gone") {
            held.erase(name);
        } else if (event == "new" || event == "change") {
            held[name] = report;
        } else {
            fail("-w: an event that is none of new, change and gone", line);
        }
    }

    // Folded, the lines are what --all -s reports of the links as the watch left them. The
    // refusals of the header go by a request's place in the run, and so do the answers for
    // a name that the script has no link of: those would differ in a later run.
    bool comparable = status == 0 && !names.repeated && !names.unreadable_rename &&
                      script_.refusal == Refusal::none;
    for (int i = 0; i < count_ && i < 2; ++i) {
        comparable = comparable && link_named(script_, request(i).name,
                                              strnlen(request(i).name, IFNAMSIZ)) != nullptr;
    }
    if (!comparable) {
        return;
    }
    const std::vector<uint8_t> bytes = encode_input(input_);
    LaterRun later;
    const std::vector<std::string> all = line_.json ? std::vector<std::string>{"-a", "-s", "-j"}
                                                    : std::vector<std::string>{"-a", "-s"};
    run_input(bytes.data(), bytes.size(), script_, all, &later);
    if (later.status != 0) {
        return; // a failed report's lines are in the text, and its JSON holds none
    }
    if (!same_reports(held, later.out, line_.json)) {
        std::string detail = "the watch holds:";
        for (const auto& [name, report] : held) {
            detail += "\n    " + report;
        }
        detail += "\n  --all -s then writes:\n" + later.out;
        fail("-w: the lines folded are not what --all -s reports as the watch ended", detail);
    }
}

// Options that change nothing: before a settings command any, before a text report any
// but --all, -s and -w, and with --check any other (which changes standard output alone).
// The same line without them, `--` kept where the name needs it.
bool strip_options(const FuzzInput& input, FuzzInput& stripped) {
    const CommandLine line = read_command_line(input.args);
    if (line.ends != CommandLine::Ends::run || line.all || line.watch || line.first == 0 ||
        line.first >= input.args.size()) {
        return false;
    }
    const bool tokens = line.first + 1 < input.args.size();
    if ((line.json || line.state || line.check) && !tokens) {
        return false;
    }
    stripped = input;
    stripped.args.assign(input.args.begin() + static_cast<long>(line.first), input.args.end());
    const CommandLine again = read_command_line(stripped.args);
    if (again.ends != CommandLine::Ends::run || again.first != 0) {
        stripped.args.insert(stripped.args.begin(), "--");
    }
    if (line.check) {
        stripped.args.insert(stripped.args.begin(), "-c");
    }
    return stripped.args != input.args;
}

bool same_requests(const RunOutcome& a, const RunOutcome& b) {
    const SeamCounts& x = a.counts;
    const SeamCounts& y = b.counts;
    if (a.requests.size() != b.requests.size() || x.opens != y.opens || x.walks != y.walks ||
        x.link_states != y.link_states || x.event_opens != y.event_opens) {
        return false;
    }
    for (size_t i = 0; i < a.requests.size(); ++i) {
        const RecordedRequest& p = a.requests[i];
        const RecordedRequest& q = b.requests[i];
        if (p.code != q.code || p.type != q.type || p.size != q.size ||
            p.record_null != q.record_null || p.refused != q.refused ||
            memcmp(p.name, q.name, sizeof p.name) != 0 ||
            memcmp(p.record, q.record, sizeof p.record) != 0) {
            return false;
        }
    }
    return true;
}

std::string run_text(const std::vector<std::string>& args) {
    FuzzInput input;
    input.args = args;
    const std::vector<uint8_t> bytes = encode_input(input);
    return run_input(bytes.data(), bytes.size(), KernelScript{}).out;
}

[[noreturn]] void bad_start(const char* what) {
    fprintf(stderr, "wanmode_fuzz: %s\n", what);
    abort();
}

// The reader is the judge of every JSON report, so it is tried first: texts it must take,
// texts it must refuse, and the layouts it writes back.
void check_json_reader() {
    using namespace std::literals;
    constexpr std::string_view valid[] = {
        "[]",
        " [ ]\n",
        "[{\"a\":1}]",
        "{\"a\":[true,false,null],\"b\":{}}",
        "[0,-0,1.5,-2e10,3E+2,4e-2]",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
        "\"\\u00e9\\u00E9\\u0000\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud800\\udc00\\udbff\\udfff\"",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf \xee\x80\x80\"",
        "\"\x7f\xc2\x80\"",
    };
    constexpr std::string_view invalid[] = {
        "",
        "[] x",
        "[]]",
        "[1,]",
        "[,1]",
        "[1 2]",
        "[",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "{\"a\"}",
        "'a'",
        "\"abc",
        "\"\x01\"",
        "\"\x1f\"",
        "\"a\tb\"",
        "\"a\nb\"",
        "\"\\x41\"",
        "\"\\U0041\"",
        "\"\\u12\"",
        "\"\\u12g4\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\udfff\"",
        "\"\\udbff\"",
        "\"\\udbff\\ue000\"",
        "\"\\ud800\\u0041\"",
        "\"\xff\"",
        "\"\x80\"",
        "\"\xc0\xaf\"",
        "\"\xc1\xbf\"",
        "\"\xe0\x9f\xbf\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf8\x88\x80\x80\x80\"",
        "\"\xc3\"",
        "\"\xe2\x82\"",
        "01",
        "1.",
        ".5",
        "+1",
        "1e",
        "--1",
        "tru",
        "nul",
        "NaN",
        "[1]\0"sv,
    };
    JsonValue value;
    std::string why;
    for (std::string_view text : valid) {
        if (!read_json(std::string(text), value, why)) {
            fprintf(stderr, "wanmode_fuzz: the JSON reader refuses %.*s: %s\n",
                    static_cast<int>(text.size()), text.data(), why.c_str());
            abort();
        }
    }
    for (std::string_view text : invalid) {
        if (read_json(std::string(text), value, why)) {
            fprintf(stderr, "wanmode_fuzz: the JSON reader takes %.*s\n",
                    static_cast<int>(text.size()), text.data());
            abort();
        }
    }
    std::string deep(40, '[');
    deep += std::string(40, ']');
    if (read_json(deep, value, why)) {
        bad_start("the JSON reader takes arrays nested 40 deep");
    }
    if (!read_json("[{\"a\":1,\"b\":[]},{\"c\":\"\\u0001\"}]", value, why) ||
        write_json(value, false) != "[{\"a\":1,\"b\":[]},{\"c\":\"\\u0001\"}]" ||
        write_json(value, true) != "[\n    {\n        \"a\": 1,\n        \"b\": []\n    },\n    {\n"
                                   "        \"c\": \"\\u0001\"\n    }\n]") {
        bad_start("the JSON reader does not write the layouts back");
    }
}

void initialise() {
    check_json_reader();
    // The usage text, as the program writes it when given nothing.
    RunOutcome outcome = run_input(nullptr, 0, KernelScript{});
    usage_text = outcome.err;
    grammar = grammar_words(usage_text);
    if (usage_text.compare(0, sizeof usage_first_line - 1, usage_first_line) != 0) {
        bad_start("the run without arguments wrote no usage text");
    }
    // The help: the usage text, then a paragraph that names every option.
    help_text = run_text({"--help"});
    if (help_text.compare(0, usage_text.size(), usage_text) != 0) {
        bad_start("--help does not start with the usage text");
    }
    const std::string options = help_text.substr(usage_text.size());
    for (const char* word : {"-h,", "--help", "-V,", "--version", "-c,", "--check", "-j,", "--json",
                             "-p,", "--pretty", "-a,", "--all", "-s,", "--state", "--"}) {
        if (options.find(word) == std::string::npos) {
            bad_start("the options paragraph of --help lacks an option");
        }
    }
    version_text = run_text({"--version"});
    if (version_text.compare(0, sizeof version_first_line - 1, version_first_line) != 0 ||
        version_text.find("Copyright") == std::string::npos ||
        version_text.find("GPLv2+") == std::string::npos) {
        bad_start("--version does not name the version, the copyright and the licence");
    }
}

} // namespace

extern "C" const char* __asan_default_options() {
    // The program allocates nothing; the harness's own allocations are not what is tested.
    return "abort_on_error=1:detect_leaks=0:strict_string_checks=1:"
           "detect_stack_use_after_return=1:check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input = decode_input(data, size);
    const KernelScript script = kernel_script(input);
    const RunOutcome outcome = run_input(data, size, script);
    Checker(input, script, outcome).check();

    FuzzInput stripped;
    if (strip_options(input, stripped)) {
        const std::vector<uint8_t> bytes = encode_input(stripped);
        const RunOutcome plain = run_input(bytes.data(), bytes.size(), script);
        const bool check = read_command_line(input.args).check;
        if (plain.status != outcome.status || (plain.out != outcome.out && !check) ||
            plain.err != outcome.err || !same_requests(outcome, plain)) {
            std::string detail = "without the options:";
            for (const std::string& arg : stripped.args) {
                detail += " [" + arg + "]";
            }
            detail += "\n  ---- its stdout\n" + plain.out + "\n  ---- its stderr\n" + plain.err;
            violation("options that change nothing changed the run", detail, input, outcome);
        }
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    // One time in four the bytes as they are; else whole arguments.
    if (seed % 4 == 0) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    FuzzInput input = decode_input(data, size);
    mutate_arguments(input, seed);
    std::vector<uint8_t> bytes = encode_input(input);
    if (bytes.size() > max_size) {
        return LLVMFuzzerMutate(data, size, max_size);
    }
    memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}
