/*
 * Plays the kernel in memory behind the call table that kernel() hands out, each static entry
 * turning its state pointer back into the ScriptedKernel. With scripted_ set, requests are
 * answered from the chooser or the reply script and logged in the preloaded library's format.
 * Otherwise answer() acts on links_, and begin() first logs the request, runs steps and looks for
 * a refusal. Dumps, announcements and link states come from links_ in both modes. They are laid
 * out as netlink messages and read back by the program's own reading functions, so its parsing
 * runs too.
 */
#include "scripted_kernel.h"

#include <errno.h>
#include <string.h>

#include <linux/hdlc/ioctl.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>

#include <algorithm>

// The card mark is what lets answer_wan() add and delete PVCs on this link.
FakeLink card_link(const std::string& name) {
    FakeLink link{name, ARPHRD_FRAD, IFF_UP};
    link.card = true;
    return link;
}

// An Ethernet PVC has the same link type as a plain Ethernet link, so the pvc mark tells the two
// apart. The master is the card's name, which the PVC lookups compare together with the DLCI and
// the kind.
FakeLink pvc_link(const std::string& name, uint32_t dlci, bool ether, bool up,
                  const std::string& master) {
    FakeLink link{name, static_cast<uint16_t>(ether ? ARPHRD_ETHER : ARPHRD_DLCI),
                  up ? static_cast<uint32_t>(IFF_UP) : 0u};
    link.pvc = true;
    link.ether = ether;
    link.dlci = dlci;
    link.master = master;
    return link;
}

// Neither a card nor a PVC, so answer_wan() refuses its requests with EOPNOTSUPP.
FakeLink ethernet_link(const std::string& name) {
    return {name, ARPHRD_ETHER, IFF_UP};
}

// Takes the full 32-bit flags, so a test can set bits above the lower 16, which a dump carries but
// SIOCGIFFLAGS cannot.
FakeLink state_link(const std::string& name, uint32_t flags, uint8_t operstate, bool carrier) {
    FakeLink link{name, ARPHRD_RAWHDLC, flags};
    link.operstate = operstate;
    link.carrier = carrier;
    return link;
}

namespace {

// A name may fill the whole field with no NUL after it, so the length is bounded by the field.
std::string name_of(const char* field) {
    return std::string(field, strnlen(field, IFNAMSIZ));
}

// Builds the line that steps and refusals are matched against, such as "ADD_PVC hdlc0 16" or
// "DEL_ETH_PVC hdlc0 16".
std::string pvc_request(const char* operation, bool ether, const std::string& card, uint32_t dlci) {
    return std::string(operation) + (ether ? "_ETH_PVC " : "_PVC ") + card + " " +
           std::to_string(dlci);
}

// The largest piece of a dump that the kernel makes, as the running system's walk takes it.
constexpr size_t piece_size = 32768;

// The message of `link` at `place` in the list (from 1).
LinkMessage message_of(const FakeLink& link, int place, uint16_t message_type) {
    // The message points into the link's name, so the link must outlive it unchanged. An index of
    // 0 means the link has none of its own and takes its place: the third link of a dump gets 3.
    return {message_type,
            link.name.data(),
            link.name.size(),
            link.type,
            link.index != 0 ? link.index : place,
            link.flags,
            link.operstate,
            link.carrier,
            link.oddity};
}

// These two carry an if_settings in the block's union; for other requests those bytes mean
// something else and must not be read as one.
bool is_link_request(unsigned long code) {
    return code == SIOCWANDEV || code == SIOCDEVPRIVATE;
}

} // namespace

// Records the request before it is answered, because the answer may overwrite the block, and adds
// the outcome afterwards.
RequestOutcome ScriptedKernel::request_call(void* state, unsigned long code, ifreq& block) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    // A step's own requests are not recorded, as they are not logged; the record is taken by
    // its place, since a step that runs during the answer may add to the list.
    const bool recorded = !kernel.in_step_;
    const size_t at = kernel.requests_.size();
    if (recorded) {
        kernel.record(code, block);
    }
    RequestOutcome outcome;
    if (kernel.scripted_) {
        outcome = kernel.answer_scripted(code, block);
    } else {
        // The modelled kernel gives an errno or 0, so a refusal here has a nonzero error, unlike a
        // scripted one, which may be refused with 0.
        const int error = kernel.answer(code, block);
        outcome = {error != 0, error};
    }
    if (recorded) {
        kernel.record_outcome(kernel.requests_[at], block, outcome);
    }
    return outcome;
}

void ScriptedKernel::record(unsigned long code, const ifreq& block) {
    RecordedRequest& request = requests_.emplace_back();
    request.code = code;
    request.socket_open = socket_open_;
    memcpy(request.name, block.ifr_name, IFNAMSIZ);
    request.block_clean = block_is_clean(block);
    if (!is_link_request(code)) {
        return;
    }
    const if_settings& settings = block.ifr_settings;
    request.type = settings.type;
    request.size = settings.size;
    const auto* bytes = reinterpret_cast<const uint8_t*>(settings.ifs_ifsu.raw_hdlc);
    // Noted apart from the bytes, since a null record leaves nothing to copy.
    request.record_null = bytes == nullptr;
    if (bytes != nullptr) {
        // Read to its stated size, as the kernel's copy is: a record smaller than it says
        // shows up under a sanitizer.
        const size_t size = settings.size < 4096 ? settings.size : 4096;
        // Volatile keeps the compiler from dropping the reads, whose result is not used. With a
        // stated size of 5000, 4096 bytes are read, and at most the size of request.record is
        // kept.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < size; ++i) {
            sum = static_cast<uint8_t>(sum + bytes[i]);
        }
        memcpy(request.record, bytes, std::min(size, sizeof request.record));
    }
}

void ScriptedKernel::record_outcome(RecordedRequest& request, const ifreq& block,
                                    RequestOutcome outcome) {
    request.refused = outcome.refused;
    // A scripted answer may carry an error without being a refusal; the record then shows 0.
    request.error = outcome.refused ? outcome.error : 0;
    if (!is_link_request(request.code)) {
        return;
    }
    const if_settings& settings = block.ifr_settings;
    request.type_after = settings.type;
    const auto* bytes = reinterpret_cast<const uint8_t*>(settings.ifs_ifsu.raw_hdlc);
    // Tests the type as it was asked, saved by record(), because a query's answer replaces the
    // type in the block. For a query the bytes kept earlier give way to those the caller now
    // holds.
    if (bytes != nullptr && is_link_query(request.type)) {
        const size_t size = settings.size < 4096 ? settings.size : 4096;
        memcpy(request.record, bytes, std::min(size, sizeof request.record));
    }
}

int ScriptedKernel::walk_call(void* state, LinkVisit visit, void* context) {
    return static_cast<ScriptedKernel*>(state)->walk(visit, context);
}

int ScriptedKernel::link_state_call(void* state, const char* name, LinkState& out) {
    return static_cast<ScriptedKernel*>(state)->link_state(name, out);
}

// The open is logged and counted even when events_error_ makes it fail.
int ScriptedKernel::open_events_call(void* state) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    kernel.log_scripted("EVENTS");
    ++kernel.counts_.event_opens;
    return kernel.events_error_;
}

LinkEvent ScriptedKernel::next_event_call(void* state, char* buffer, size_t size) {
    return static_cast<ScriptedKernel*>(state)->next_event(buffer, size);
}

void ScriptedKernel::close_events_call(void* state) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    kernel.log_scripted("close events");
    ++kernel.counts_.event_closes;
}

// Does nothing in the modelled mode, where begin() writes the log instead.
void ScriptedKernel::log_scripted(const std::string& line) {
    if (scripted_) {
        log_.push_back(line);
        calls_.push_back(line);
    }
}

int ScriptedKernel::open_call(void* state) {
    return static_cast<ScriptedKernel*>(state)->open_socket();
}

// The close goes into calls_ but not into log_, so the two lists differ by this line.
void ScriptedKernel::close_call(void* state) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    ++kernel.counts_.closes;
    kernel.socket_open_ = false;
    if (kernel.scripted_) {
        kernel.calls_.push_back("close socket");
    }
}

// Returns 0 or the errno of the failure. Failed opens are counted too, and leave socket_open_ as
// it was.
int ScriptedKernel::open_socket() {
    ++counts_.opens;
    if (!scripted_) {
        socket_open_ = true;
        return 0;
    }
    // The form in which the preloaded library logs a socket() call with domain 2, type 2 and
    // protocol 0.
    log_.push_back("socket 2 2 0");
    calls_.push_back(log_.back());
    if (script_.socket_errno != 0) {
        return script_.socket_errno;
    }
    socket_open_ = true;
    // Done after a successful open, as the preloaded socket() does, so that records built later on
    // this stack start out dirty unless the program clears them.
    paint_stack();
    return 0;
}

RequestOutcome ScriptedKernel::answer_scripted(unsigned long code, ifreq& block) {
    // Refused without a log line and without using up a reply, so the replies stay in step with
    // the logged requests.
    if (!is_interface_request(code)) {
        return {true, ENOTTY};
    }
    char line[1024];
    describe_request(code, block, line, sizeof line);
    log_.push_back(line);
    calls_.push_back(line);
    const unsigned place = replies_taken_++;
    // The chooser, when set, takes precedence over the reply text. Both get the place of the
    // request, counted from 0.
    const ScriptedAnswer answer = chooser_
                                      ? apply_reply(chooser_(code, block, place), code, block)
                                      : answer_request(script_.replies.c_str(), place, code, block);
    // The running system clears errno before the call: a refusal that leaves it alone
    // comes with 0.
    return {answer.result != 0, answer.error};
}

// The table holds plain functions, and `this` is their state, so this object must stay in place
// for as long as the returned Kernel is used.
Kernel ScriptedKernel::kernel() {
    static constexpr KernelCalls calls = {
        .open = open_call,
        .request = request_call,
        .walk_links = walk_call,
        .close = close_call,
        .link_state = link_state_call,
        .open_events = open_events_call,
        .next_event = next_event_call,
        .drop_events = drop_events_call,
        .wait_output = wait_output_call,
        .close_events = close_events_call,
    };
    return Kernel(calls, this);
}

// Sums up the list in one line for comparison: a card, a PVC that is up and an Ethernet PVC that
// is down give "hdlc0 pvc0=16^ pvceth0=e17". A link that is no PVC shows its name alone, up or
// down.
std::string ScriptedKernel::state() const {
    std::string text;
    for (const FakeLink& link : links_) {
        text += (text.empty() ? "" : " ") + link.name;
        if (link.pvc) {
            text += "=" + std::string(link.ether ? "e" : "") + std::to_string(link.dlci);
            text += (link.flags & IFF_UP) != 0 ? "^" : "";
        }
    }
    return text;
}

// The pointer leads into links_, so it must not be kept across a change of the list.
FakeLink* ScriptedKernel::find(const std::string& name) {
    for (FakeLink& link : links_) {
        if (link.name == name) {
            return &link;
        }
    }
    return nullptr;
}

// Comes before each modelled request takes effect: returns the errno to refuse it with, or 0 to
// let it go on. Steps run first, so the request meets the links as a step left them, even when it
// is then refused.
int ScriptedKernel::begin(const std::string& line) {
    if (in_step_) {
        return 0; // a step's own requests are neither logged nor scripted
    }
    log_.push_back(line);
    for (Step& step : steps_) {
        // The text is matched as a prefix: "GET_FLAGS pvc1" also matches a request for pvc10. The
        // count goes down on matches alone, so with nth at 2 the first match leaves 1 and the
        // second runs the action.
        if (step.action && line.compare(0, step.request.size(), step.request) == 0 &&
            --step.nth == 0) {
            // Taken out of the step before it runs, so that it runs once; a moved-from action need
            // not be empty, hence the explicit null.
            Action action = std::move(step.action);
            step.action = nullptr;
            // While this is set, the action's own requests pass through begin() at once and are
            // not recorded, so they cannot set off further steps.
            in_step_ = true;
            action(*this);
            in_step_ = false;
        }
    }
    // A refusal is not used up: each later request that matches is refused as well. The first
    // match in the list decides.
    for (const Refusal& refusal : refusals_) {
        if (line.compare(0, refusal.request.size(), refusal.request) == 0) {
            return refusal.error;
        }
    }
    return 0;
}

// One DLCI may be held twice on a card, once as a plain PVC and once as an Ethernet one; a second
// of the same kind is refused.
int ScriptedKernel::add_pvc(const std::string& card, uint32_t dlci, bool ether) {
    for (const FakeLink& link : links_) {
        if (link.pvc && link.master == card && link.dlci == dlci && link.ether == ether) {
            return EEXIST;
        }
    }
    const std::string prefix = ether ? "pvceth" : "pvc";
    // Takes the lowest free number, looking at the names of all links: with pvc0 and pvc2 present
    // the new one is pvc1. A PVC renamed away from pvc0 frees that name. The new link starts down.
    for (int number = 0;; ++number) {
        const std::string name = prefix + std::to_string(number);
        if (find(name) == nullptr) {
            links_.push_back(pvc_link(name, dlci, ether, false, card));
            return 0;
        }
    }
}

int ScriptedKernel::remove_pvc(const std::string& card, uint32_t dlci, bool ether) {
    auto held = std::find_if(links_.begin(), links_.end(), [&](const FakeLink& link) {
        return link.pvc && link.master == card && link.dlci == dlci && link.ether == ether;
    });
    if (held == links_.end()) {
        return ENOENT;
    }
    // A PVC must be taken down before it can be deleted.
    if ((held->flags & IFF_UP) != 0) {
        return EBUSY;
    }
    links_.erase(held);
    return 0;
}

// The order of the checks decides the error when several apply: a link that is up and renamed to a
// taken name gives EEXIST, not EBUSY. Renaming a link to its own name is EEXIST too.
int ScriptedKernel::rename(const std::string& from, const std::string& to) {
    FakeLink* link = find(from);
    if (link == nullptr) {
        return ENODEV;
    }
    if (find(to) != nullptr) {
        return EEXIST;
    }
    if ((link->flags & IFF_UP) != 0) {
        return EBUSY;
    }
    link->name = to;
    return 0;
}

// Logs the request first, then checks the link and the record, and returns 0 or an errno.
int ScriptedKernel::answer_wan(ifreq& block) {
    if_settings& settings = block.ifr_settings;
    const std::string name = name_of(block.ifr_name);
    const uint32_t type = settings.type;
    std::string line;
    if (type == IF_GET_PROTO) {
        line = "GET_PROTO " + name;
    } else if (type == IF_PROTO_FR_ADD_PVC || type == IF_PROTO_FR_ADD_ETH_PVC) {
        line = pvc_request("ADD", type == IF_PROTO_FR_ADD_ETH_PVC, name,
                           settings.ifs_ifsu.fr_pvc->dlci);
    } else if (type == IF_PROTO_FR_DEL_PVC || type == IF_PROTO_FR_DEL_ETH_PVC) {
        line = pvc_request("DEL", type == IF_PROTO_FR_DEL_ETH_PVC, name,
                           settings.ifs_ifsu.fr_pvc->dlci);
    } else {
        line = "SIOCWANDEV " + name + " " + std::to_string(type);
    }
    if (const int error = begin(line); error != 0) {
        return error;
    }
    // Looked up after begin(), since a step may have added, removed or renamed links.
    FakeLink* link = find(name);
    if (link == nullptr) {
        return ENODEV;
    }
    if (!link->card && !link->pvc) {
        return EOPNOTSUPP;
    }
    if (type == IF_GET_PROTO) {
        if (link->card) {
            // The type is set before the size is checked, so a caller refused with ENOBUFS still
            // learns what the link is.
            settings.type = IF_PROTO_FR;
            if (settings.size < sizeof(fr_proto)) {
                return ENOBUFS;
            }
            fr_proto record{};
            record.lmi = LMI_ANSI;
            memcpy(settings.ifs_ifsu.fr, &record, sizeof record);
            return 0;
        }
        settings.type = link->ether ? IF_PROTO_FR_ETH_PVC : IF_PROTO_FR_PVC;
        if (settings.size < sizeof(fr_proto_pvc_info)) {
            return ENOBUFS;
        }
        // Zeroed first, so a name shorter than the field ends in a NUL; one of IFNAMSIZ characters
        // fills it with none.
        fr_proto_pvc_info info{};
        info.dlci = link->dlci;
        memcpy(info.master, link->master.data(), std::min<size_t>(link->master.size(), IFNAMSIZ));
        memcpy(settings.ifs_ifsu.fr_pvc_info, &info, sizeof info);
        return 0;
    }
    // PVCs are added to and deleted from cards, so a request of this kind on a PVC ends here, as
    // does one whose record is too small.
    if (!link->card || settings.size < sizeof(fr_proto_pvc)) {
        return EINVAL;
    }
    const uint32_t dlci = settings.ifs_ifsu.fr_pvc->dlci;
    switch (type) {
    case IF_PROTO_FR_ADD_PVC:
    case IF_PROTO_FR_ADD_ETH_PVC:
        return add_pvc(name, dlci, type == IF_PROTO_FR_ADD_ETH_PVC);
    case IF_PROTO_FR_DEL_PVC:
    case IF_PROTO_FR_DEL_ETH_PVC:
        return remove_pvc(name, dlci, type == IF_PROTO_FR_DEL_ETH_PVC);
    default:
        return EINVAL;
    }
}

// Each case calls begin() before it touches the list, so a scripted refusal wins over the model's
// own errors such as ENODEV.
int ScriptedKernel::answer(unsigned long code, ifreq& block) {
    const std::string name = name_of(block.ifr_name);
    switch (code) {
    case SIOCWANDEV:
        return answer_wan(block);
    case SIOCSIFNAME: {
        const std::string to = name_of(block.ifr_newname);
        const int error = begin("RENAME " + name + " " + to);
        return error != 0 ? error : rename(name, to);
    }
    case SIOCGIFFLAGS: {
        const int error = begin("GET_FLAGS " + name);
        const FakeLink* link = find(name);
        if (error != 0 || link == nullptr) {
            return error != 0 ? error : ENODEV;
        }
        // The field is a short, so the upper half is lost, as in a real answer: 0x10041 comes back
        // as 0x41.
        block.ifr_flags = static_cast<short>(link->flags);
        return 0;
    }
    case SIOCSIFFLAGS: {
        char flags[16];
        // The mask undoes the sign extension of the short: 0x8000 is logged as 0x8000, not
        // 0xffff8000.
        snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(block.ifr_flags & 0xffff));
        const int error = begin("SET_FLAGS " + name + " " + flags);
        FakeLink* link = find(name);
        if (error != 0 || link == nullptr) {
            return error != 0 ? error : ENODEV;
        }
        // Replaces the whole word, clearing the bits above the lower 16. Going through unsigned
        // short keeps a set top bit from spreading into them.
        link->flags = static_cast<unsigned short>(block.ifr_flags);
        return 0;
    }
    default:
        // The result is dropped: the request is logged and may run a step, but the answer is
        // ENOTTY whatever the refusals say.
        begin("ioctl " + std::to_string(code) + " " + name);
        return ENOTTY;
    }
}

int ScriptedKernel::walk(LinkVisit visit, void* context) {
    log_scripted("WALK");
    ++counts_.walks;
    // Checked before begin(), so in the modelled mode a walk that fails this way leaves no log
    // line and runs no step, though it is counted.
    if (walk_error_ != 0) {
        return walk_error_;
    }
    if (const int error = scripted_ ? 0 : begin("WALK"); error != 0) {
        return error;
    }
    // The dump is a picture of the moment: what changes during the walk is not in it.
    return walk_pieces(links_, visit, context);
}

// Deals the links out in pieces shaped by dump_shape_ and passes each to the reader, until the
// reader is done or the last piece has been read.
int ScriptedKernel::walk_pieces(std::vector<FakeLink> listed, LinkVisit visit, void* context) {
    // Sized in eight-byte units, which gives the alignment a netlink header needs. The bytes are
    // shared with take_step() and read_state(), so what is laid out lasts until one of them runs.
    bytes_.resize(piece_size / sizeof(uint64_t));
    MessageBuffer piece(bytes_.data(), piece_size);
    const DumpShape& shape = dump_shape_;
    for (size_t next = 0;;) {
        piece.clear();
        size_t in_piece = 0;
        // A links_per_piece of 0 sets no limit but the room in the piece.
        while (next < listed.size() &&
               (shape.links_per_piece == 0 || in_piece < shape.links_per_piece)) {
            const FakeLink& link = listed[next];
            const uint16_t type = link.removal ? RTM_DELLINK : RTM_NEWLINK;
            if (!piece.add_link(message_of(link, static_cast<int>(next) + 1, type), true)) {
                break; // the piece is full: the next one goes on
            }
            ++next;
            ++in_piece;
        }
        // Three links at two per piece make pieces of 2 and 1, the end following the third link.
        // With end_apart the end comes alone in a third piece. An empty list gives one piece
        // holding just the end.
        const bool last = next == listed.size() && (in_piece == 0 || !shape.end_apart);
        if (last) {
            // Fails before this piece is counted or read, but the links of earlier pieces have
            // already been visited.
            if (shape.last_truncated) {
                return EMSGSIZE;
            }
            if (shape.end_error != 0) {
                piece.add_error(shape.end_error);
            } else {
                piece.add_done();
            }
        }
        ++counts_.pieces;
        const PieceEnd end = walk_link_piece(piece.data(), piece.size(), visit, context);
        if (end.done || last) {
            return end.error;
        }
    }
}

// Hands out what is left of the last datagram before it waits again. When a received datagram
// yields no usable link, the loop goes on to another wait.
LinkEvent ScriptedKernel::next_event(char* buffer, size_t size) {
    for (;;) {
        LinkEvent event = {LinkEvent::Kind::link, 0, {nullptr, 0, 0, {0, 0, false}}};
        if (take_link_message(pending_, event)) {
            return event;
        }
        log_scripted("WAIT");
        ++counts_.waits;
        // events_ended_ is set inside take_step(), so the wait that finds the end is not counted
        // here, but a further one is.
        counts_.waits_after_end += events_ended_ ? 1 : 0;
        event = take_step(buffer, size);
        if (event.kind != LinkEvent::Kind::link) {
            return event;
        }
    }
}

// The next step of the stream: the end of the watch, a loss, a failure, or (as kind
// `link`) an announcement laid out in `buffer` for the reader.
LinkEvent ScriptedKernel::take_step(char* buffer, size_t size) {
    LinkEvent event = {LinkEvent::Kind::ended, 0, {nullptr, 0, 0, {0, 0, false}}};
    if (events_taken_ >= events_.size()) {
        events_ended_ = true;
        return event;
    }
    const ScriptedEvent& step = events_[events_taken_++];
    const FakeLink& link = step.link;
    // Matches by the link's own index, not its place: a listed link with index 0 may appear as 1
    // in a dump, yet an event for index 1 does not find it and adds a new link. Links that events
    // are to change need an index.
    auto same_index = [&](const FakeLink& other) { return other.index == link.index; };
    switch (step.kind) {
    case ScriptedEvent::Kind::link: {
        // The kernel's own change, then its announcement.
        auto held = std::find_if(links_.begin(), links_.end(), same_index);
        if (held != links_.end()) {
            *held = link;
        } else {
            links_.push_back(link);
        }
        break;
    }
    case ScriptedEvent::Kind::removed:
        links_.erase(std::remove_if(links_.begin(), links_.end(), same_index), links_.end());
        break;
    case ScriptedEvent::Kind::lost:
        // The receive fails as the running system's does when the kernel dropped some.
        links_ = step.links_after;
        // The number of events that drop_events_call() will skip, their effects being in
        // links_after already.
        stale_ = step.stale;
        return take_received(pending_, buffer, size, -1, ENOBUFS);
    case ScriptedEvent::Kind::signal:
        // Shares the plain end's event, but marks the stream as ended while later steps may
        // remain.
        events_ended_ = true;
        return event;
    case ScriptedEvent::Kind::failure:
        events_ended_ = true;
        return take_received(pending_, buffer, size, -1, step.error);
    }
    // The datagram lies in the caller's buffer, as the running system's does; one too large
    // for it is cut short, as there.
    const uint16_t type = step.kind == ScriptedEvent::Kind::link ? RTM_NEWLINK : RTM_DELLINK;
    bytes_.resize(piece_size / sizeof(uint64_t));
    MessageBuffer datagram(bytes_.data(), piece_size);
    datagram.add_link(message_of(link, link.index, type), false);
    memcpy(buffer, datagram.data(), std::min(datagram.size(), size));
    // Passes the full length even when fewer bytes were copied, so the reader can tell a cut: of
    // 100 bytes for a buffer of 64, 64 are copied and 100 reported.
    return take_received(pending_, buffer, size, static_cast<long>(datagram.size()), 0);
}

void ScriptedKernel::drop_events_call(void* state, char*, size_t) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    kernel.log_scripted("DROP");
    kernel.pending_ = {};
    // Skipped events never reach take_step(), so they do not change links_. With 3 taken and 2
    // stale the next is the sixth; the minimum stops at the end of the list. Clearing stale_ makes
    // a second drop skip none.
    kernel.events_taken_ = std::min(kernel.events_.size(), kernel.events_taken_ + kernel.stale_);
    kernel.stale_ = 0;
}

OutputWait ScriptedKernel::wait_output_call(void* state, int) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    kernel.log_scripted("OUTPUT");
    ++kernel.counts_.output_waits;
    // Waits past the end of the list are answered as ready.
    const size_t taken = kernel.output_waits_taken_++;
    return taken < kernel.output_waits_.size() ? kernel.output_waits_[taken]
                                               : OutputWait{OutputWait::Kind::ready, 0};
}

// The scripted failure is looked at in scripted mode alone; in the modelled mode a refusal from
// begin() takes its part. The other settings of state_answers_ apply in both, through
// read_state().
int ScriptedKernel::link_state(const std::string& name, LinkState& out) {
    ++counts_.link_states;
    if (scripted_) {
        log_.push_back("GETLINK name=" + name);
        calls_.push_back(log_.back());
        if (state_answers_.failure != 0) {
            return state_answers_.failure;
        }
    } else if (const int error = begin("GETLINK " + name); error != 0) {
        return error;
    }
    return read_state(name, out);
}

// The answer for the link `name`, as the kernel lays it out, read by wanmode's reader.
int ScriptedKernel::read_state(const std::string& name, LinkState& out) {
    bytes_.resize(piece_size / sizeof(uint64_t));
    MessageBuffer answer(bytes_.data(), piece_size);
    const FakeLink* link = find(name);
    const StateAnswers& answers = state_answers_;
    // The settings are tried in order: an empty answer, then an error, which hides even a listed
    // link, then the link itself, then the made-up state. With none of these the answer is ENODEV.
    if (answers.nothing) {
        return read_link_state_answer(answer.data(), 0, out);
    }
    if (answers.error != 0) {
        answer.add_error(answers.error);
    } else if (link != nullptr) {
        // The kernel's answer for one link is whole, whatever the dump makes of it.
        FakeLink whole = *link;
        whole.oddity = MessageOddity::none;
        // With place 0, a link without an index of its own is answered with index 0, not with its
        // place in the dump.
        answer.add_link(message_of(whole, 0, RTM_NEWLINK), false);
    } else if (answers.unlisted) {
        const LinkState& state = answers.unlisted_state;
        answer.add_link({RTM_NEWLINK, name.data(), name.size(), ARPHRD_RAWHDLC, 1, state.flags,
                         state.operstate, state.carrier},
                        false);
    } else {
        answer.add_error(ENODEV);
    }
    return read_link_state_answer(answer.data(), answer.size(), out);
}
