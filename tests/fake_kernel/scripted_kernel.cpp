#include "scripted_kernel.h"

#include <errno.h>
#include <string.h>

#include <linux/hdlc/ioctl.h>
#include <linux/if_arp.h>
#include <linux/sockios.h>

#include <algorithm>

#include "kernel_script.h"

FakeLink card_link(const std::string& name) {
    FakeLink link{name, ARPHRD_FRAD, IFF_UP};
    link.card = true;
    return link;
}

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

FakeLink ethernet_link(const std::string& name) {
    return {name, ARPHRD_ETHER, IFF_UP};
}

FakeLink state_link(const std::string& name, uint32_t flags, uint8_t operstate, bool carrier) {
    FakeLink link{name, ARPHRD_RAWHDLC, flags};
    link.operstate = operstate;
    link.carrier = carrier;
    return link;
}

namespace {

std::string name_of(const char* field) {
    return std::string(field, strnlen(field, IFNAMSIZ));
}

std::string pvc_request(const char* operation, bool ether, const std::string& card, uint32_t dlci) {
    return std::string(operation) + (ether ? "_ETH_PVC " : "_PVC ") + card + " " +
           std::to_string(dlci);
}

} // namespace

RequestOutcome ScriptedKernel::request_call(void* state, unsigned long code, ifreq& block) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    if (kernel.scripted_) {
        return kernel.answer_scripted(code, block);
    }
    const int error = kernel.answer(code, block);
    return {error != 0, error};
}

int ScriptedKernel::walk_call(void* state, LinkVisit visit, void* context) {
    return static_cast<ScriptedKernel*>(state)->walk(visit, context);
}

int ScriptedKernel::link_state_call(void* state, const char* name, LinkState& out) {
    return static_cast<ScriptedKernel*>(state)->link_state(name, out);
}

int ScriptedKernel::open_events_call(void* state) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    kernel.log_scripted("EVENTS");
    return kernel.events_error_;
}

LinkEvent ScriptedKernel::next_event_call(void* state, char* buffer, size_t size) {
    return static_cast<ScriptedKernel*>(state)->next_event(buffer, size);
}

void ScriptedKernel::close_events_call(void* state) {
    static_cast<ScriptedKernel*>(state)->log_scripted("close events");
}

void ScriptedKernel::log_scripted(const std::string& line) {
    if (scripted_) {
        log_.push_back(line);
        calls_.push_back(line);
    }
}

int ScriptedKernel::open_call(void* state) {
    return static_cast<ScriptedKernel*>(state)->open_socket();
}

void ScriptedKernel::close_call(void* state) {
    auto& kernel = *static_cast<ScriptedKernel*>(state);
    if (kernel.scripted_) {
        kernel.calls_.push_back("close socket");
    }
}

int ScriptedKernel::open_socket() {
    if (!scripted_) {
        return 0;
    }
    log_.push_back("socket 2 2 0");
    calls_.push_back(log_.back());
    if (script_.socket_errno != 0) {
        return script_.socket_errno;
    }
    paint_stack();
    return 0;
}

RequestOutcome ScriptedKernel::answer_scripted(unsigned long code, ifreq& block) {
    if (!is_interface_request(code)) {
        return {true, ENOTTY};
    }
    char line[1024];
    describe_request(code, block, line, sizeof line);
    log_.push_back(line);
    calls_.push_back(line);
    const ScriptedAnswer answer =
        answer_request(script_.replies.c_str(), replies_taken_++, code, block);
    // The running system clears errno before the call: a refusal that leaves it alone
    // comes with 0.
    return {answer.result != 0, answer.error};
}

Kernel ScriptedKernel::kernel() {
    static constexpr KernelCalls calls = {open_call,       request_call,     walk_call,
                                          close_call,      link_state_call,  open_events_call,
                                          next_event_call, close_events_call};
    return Kernel(calls, this);
}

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

FakeLink* ScriptedKernel::find(const std::string& name) {
    for (FakeLink& link : links_) {
        if (link.name == name) {
            return &link;
        }
    }
    return nullptr;
}

int ScriptedKernel::begin(const std::string& line) {
    if (in_step_) {
        return 0; // a step's own requests are neither logged nor scripted
    }
    log_.push_back(line);
    for (Step& step : steps_) {
        if (step.action && line.compare(0, step.request.size(), step.request) == 0 &&
            --step.nth == 0) {
            Action action = std::move(step.action);
            step.action = nullptr;
            in_step_ = true;
            action(*this);
            in_step_ = false;
        }
    }
    for (const Refusal& refusal : refusals_) {
        if (line.compare(0, refusal.request.size(), refusal.request) == 0) {
            return refusal.error;
        }
    }
    return 0;
}

int ScriptedKernel::add_pvc(const std::string& card, uint32_t dlci, bool ether) {
    for (const FakeLink& link : links_) {
        if (link.pvc && link.master == card && link.dlci == dlci && link.ether == ether) {
            return EEXIST;
        }
    }
    const std::string prefix = ether ? "pvceth" : "pvc";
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
    if ((held->flags & IFF_UP) != 0) {
        return EBUSY;
    }
    links_.erase(held);
    return 0;
}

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
    FakeLink* link = find(name);
    if (link == nullptr) {
        return ENODEV;
    }
    if (!link->card && !link->pvc) {
        return EOPNOTSUPP;
    }
    if (type == IF_GET_PROTO) {
        if (link->card) {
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
        fr_proto_pvc_info info{};
        info.dlci = link->dlci;
        memcpy(info.master, link->master.data(), std::min<size_t>(link->master.size(), IFNAMSIZ));
        memcpy(settings.ifs_ifsu.fr_pvc_info, &info, sizeof info);
        return 0;
    }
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
        block.ifr_flags = static_cast<short>(link->flags);
        return 0;
    }
    case SIOCSIFFLAGS: {
        char flags[16];
        snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(block.ifr_flags & 0xffff));
        const int error = begin("SET_FLAGS " + name + " " + flags);
        FakeLink* link = find(name);
        if (error != 0 || link == nullptr) {
            return error != 0 ? error : ENODEV;
        }
        link->flags = static_cast<unsigned short>(block.ifr_flags);
        return 0;
    }
    default:
        begin("ioctl " + std::to_string(code) + " " + name);
        return ENOTTY;
    }
}

int ScriptedKernel::walk(LinkVisit visit, void* context) {
    log_scripted("WALK");
    if (scripted_ && walk_error_ != 0) {
        return walk_error_;
    }
    if (const int error = scripted_ ? 0 : begin("WALK"); error != 0) {
        return error;
    }
    // The dump is a picture of the moment: what changes during the walk is not in it.
    const std::vector<FakeLink> listed = links_;
    int place = 0;
    for (const FakeLink& link : listed) {
        const LinkState state = {link.flags, link.operstate, link.carrier};
        ++place;
        if (!visit(context,
                   {link.name.c_str(), link.type, link.index != 0 ? link.index : place, state})) {
            break;
        }
    }
    return 0;
}

LinkEvent ScriptedKernel::next_event(char* buffer, size_t size) {
    log_scripted("WAIT");
    LinkEvent event = {LinkEvent::Kind::ended, 0, {nullptr, 0, 0, {0, 0, false}}};
    if (events_taken_ >= events_.size()) {
        return event;
    }
    const ScriptedEvent& step = events_[events_taken_++];
    const FakeLink& link = step.link;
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
        event.kind = LinkEvent::Kind::link;
        break;
    }
    case ScriptedEvent::Kind::removed:
        links_.erase(std::remove_if(links_.begin(), links_.end(), same_index), links_.end());
        event.kind = LinkEvent::Kind::removed;
        break;
    case ScriptedEvent::Kind::lost:
        links_ = step.links_after;
        event.kind = LinkEvent::Kind::lost;
        return event;
    case ScriptedEvent::Kind::signal:
        return event;
    case ScriptedEvent::Kind::failure:
        event.kind = LinkEvent::Kind::failed;
        event.error = step.error;
        return event;
    }
    // The message's name lies in the caller's buffer, as the running system's does.
    const size_t length = std::min(link.name.size(), size - 1);
    memcpy(buffer, link.name.data(), length);
    buffer[length] = '\0';
    event.link = {buffer, link.type, link.index, {link.flags, link.operstate, link.carrier}};
    return event;
}

int ScriptedKernel::link_state(const std::string& name, LinkState& out) {
    if (scripted_) {
        log_.push_back("GETLINK name=" + name);
        calls_.push_back(log_.back());
        if (link_state_error_ != 0) {
            return link_state_error_;
        }
    } else if (const int error = begin("GETLINK " + name); error != 0) {
        return error;
    }
    const FakeLink* link = find(name);
    if (link == nullptr) {
        return ENODEV;
    }
    out = {link->flags, link->operstate, link->carrier};
    return 0;
}
