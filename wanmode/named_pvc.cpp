// Nothing here brings down or deletes a link but NAME's PVC and one that this run made, and
// a link that another run takes between two requests is left to it: each failure that a
// race can explain asks NAME again, and NAME that stands as the run wants it by then is
// success. A race that goes on for every round fails with what stopped its last round.
#include "named_pvc.h"

#include <errno.h>
#include <string.h>

#include <linux/if_arp.h>
#include <linux/sockios.h>

#include "hint.h"
#include "keywords.h"

namespace {

// What tells a plain PVC from an Ethernet-emulating one.
struct PvcKind {
    uint32_t protocol;  // the kind IF_GET_PROTO answers with
    uint16_t link_type; // ARPHRD_*
    const char* prefix; // of the kernel's names: the prefix and a number
    uint32_t add;       // the requests to the master
    uint32_t remove;
};

constexpr PvcKind plain_kind = {IF_PROTO_FR_PVC, ARPHRD_DLCI, "pvc", IF_PROTO_FR_ADD_PVC,
                                IF_PROTO_FR_DEL_PVC};
constexpr PvcKind ether_kind = {IF_PROTO_FR_ETH_PVC, ARPHRD_ETHER, "pvceth",
                                IF_PROTO_FR_ADD_ETH_PVC, IF_PROTO_FR_DEL_ETH_PVC};

const PvcKind& kind_of(const NamedPvc& pvc) {
    return pvc.ether ? ether_kind : plain_kind;
}

// Goes before "DLCI d" in messages.
const char* kind_word(const NamedPvc& pvc) {
    return pvc.ether ? "ether " : "";
}

bool is_kernel_name(const char* name, const PvcKind& kind) {
    const size_t length = strlen(kind.prefix);
    if (strncmp(name, kind.prefix, length) != 0 || name[length] == '\0') {
        return false;
    }
    for (const char* p = name + length; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

// What a link is to the operation, by its answer to IF_GET_PROTO.
enum class Identity : uint8_t {
    ours,   // the PVC: its kind, DLCI and master
    other,  // a link, but anything else
    absent, // no link of that name
    failed, // the question was refused; the errno says why
};

Identity identify(const Kernel& kernel, const NamedPvc& pvc, const char* name, int& error) {
    ifreq block = request_block(name);
    alignas(fr_proto_pvc_info) unsigned char answer[128] = {}; // room for any protocol's record
    block.ifr_settings.type = IF_GET_PROTO;
    block.ifr_settings.size = sizeof answer;
    block.ifr_settings.ifs_ifsu.fr_pvc_info = reinterpret_cast<fr_proto_pvc_info*>(answer);
    error = kernel.request_error(SIOCWANDEV, block);
    switch (error) {
    case 0:
        break;
    case ENODEV:
        return Identity::absent;
    case EOPNOTSUPP: // no generic HDLC interface
    case EINVAL:     // one without a protocol
        return Identity::other;
    default:
        return Identity::failed;
    }
    fr_proto_pvc_info info;
    memcpy(&info, answer, sizeof info);
    const bool same_master = strncmp(info.master, pvc.card, IFNAMSIZ) == 0;
    const bool ours =
        block.ifr_settings.type == kind_of(pvc).protocol && info.dlci == pvc.dlci && same_master;
    return ours ? Identity::ours : Identity::other;
}

bool is_ours(const Kernel& kernel, const NamedPvc& pvc, const char* name) {
    int error = 0;
    return identify(kernel, pvc, name, error) == Identity::ours;
}

// Asks NAME before anything changes: ours, absent, or (with its message) neither.
Identity check_name(const Kernel& kernel, const NamedPvc& pvc, FILE* out) {
    int error = 0;
    const Identity identity = identify(kernel, pvc, pvc.name, error);
    if (identity == Identity::other) {
        fprintf(out, "%s: %s exists, and is not %sDLCI %u\n", pvc.card, pvc.name, kind_word(pvc),
                pvc.dlci);
    } else if (identity == Identity::failed) {
        fprintf(out, "%s: Unable to get protocol information of %s: %s\n", pvc.card, pvc.name,
                strerror(error));
    }
    return identity;
}

// The add or remove request of the PVC's kind to its master.
int send_pvc(const Kernel& kernel, const NamedPvc& pvc, uint32_t operation) {
    Request request = settings_request(operation, nullptr);
    request.record.pvc.dlci = pvc.dlci;
    request.size = sizeof(fr_proto_pvc);
    ifreq block = request_block(pvc.card);
    load_request(block, request);
    return kernel.request_error(SIOCWANDEV, block);
}

int rename_link(const Kernel& kernel, const char* from, const char* to) {
    ifreq block = request_block(from);
    memcpy(block.ifr_newname, to, strnlen(to, IFNAMSIZ - 1));
    return kernel.request_error(SIOCSIFNAME, block);
}

// The link that holds the PVC's DLCI on its master, when the dump has one.
struct HolderSearch {
    const Kernel& kernel;
    const NamedPvc& pvc;
    bool found;
    char name[IFNAMSIZ];
};

bool check_holder(void* context, const LinkEntry& link) {
    auto& search = *static_cast<HolderSearch*>(context);
    if (link.type != kind_of(search.pvc).link_type ||
        !is_ours(search.kernel, search.pvc, link.name)) {
        return true;
    }
    search.found = true;
    memcpy(search.name, link.name, strnlen(link.name, IFNAMSIZ - 1) + 1);
    return false;
}

// The messages of a dump that failed, and of a DLCI that another name holds.
void say_unlisted(FILE* out, const NamedPvc& pvc, int error) {
    // Without the list no link can be told to be the new one: it stays as it is.
    fprintf(out, "%s: Unable to list interfaces: %s\n", pvc.card, strerror(error));
}
void say_held(FILE* out, const NamedPvc& pvc, const char* holder) {
    fprintf(out, "%s: %sDLCI %u is %s\n", pvc.card, kind_word(pvc), pvc.dlci, holder);
}

// How one round of an operation ended: its goal holds, it failed (its message is out), or
// another run changed what it found, and NAME is asked again.
enum class Round : uint8_t { done, failed, raced };

// A race may go on for a while; the last round says what stopped it.
constexpr int rounds = 3;

// Deletes the PVC that this run made, now that it cannot be NAME.
Round delete_made(const Kernel& kernel, const NamedPvc& pvc, Round round, FILE* out) {
    const int error = send_pvc(kernel, pvc, kind_of(pvc).remove);
    if (error != 0) {
        fprintf(out, "%s: Unable to delete PVC: %s\n", pvc.card, strerror(error));
        return Round::failed;
    }
    return round;
}

// The rename of the holder to NAME failed with `error`; `made` says this run created it.
Round rename_failed(const Kernel& kernel, const NamedPvc& pvc, const char* holder, int error,
                    bool made, bool last, FILE* out) {
    // The kernel's name went, or NAME came: another run may have done what this one does.
    const bool raced = error == ENODEV || error == ENOENT || error == EEXIST;
    const bool still_ours = made && is_ours(kernel, pvc, holder);
    if (raced || (made && !still_ours)) {
        if (is_ours(kernel, pvc, pvc.name)) {
            return Round::done;
        }
        if (!last) {
            return still_ours ? delete_made(kernel, pvc, Round::raced, out) : Round::raced;
        }
    }
    fprintf(out, "%s: Unable to rename %s to %s: %s\n", pvc.card, holder, pvc.name,
            strerror(error));
    return still_ours ? delete_made(kernel, pvc, Round::failed, out) : Round::failed;
}

// The PVC exists as `holder`: NAME already, or a kernel's name to take over.
Round adopt(const Kernel& kernel, const NamedPvc& pvc, const char* holder, bool made, bool last,
            FILE* out) {
    if (strcmp(holder, pvc.name) == 0) {
        return Round::done;
    }
    if (!is_kernel_name(holder, kind_of(pvc))) {
        say_held(out, pvc, holder);
        return Round::failed;
    }
    // A PVC this run did not make may be up: the rename then fails, and it stays up.
    const int error = rename_link(kernel, holder, pvc.name);
    return error == 0 ? Round::done : rename_failed(kernel, pvc, holder, error, made, last, out);
}

// One round of a create, once NAME was found free.
Round create_round(const Kernel& kernel, const NamedPvc& pvc, bool last, FILE* out) {
    // The card refuses a second PVC of one DLCI and kind: the one there is taken over.
    const int error = send_pvc(kernel, pvc, kind_of(pvc).add);
    if (error != 0 && error != EEXIST) {
        fprintf(out, "%s: Unable to create PVC: %s\n", pvc.card, strerror(error));
        print_hint(out, pvc.card, {SIOCWANDEV, kind_of(pvc).add, pvc.dlci, error});
        return Round::failed;
    }
    const bool made = error == 0;
    HolderSearch search{kernel, pvc, false, {}};
    const int listed = kernel.walk_links(check_holder, &search);
    if (listed != 0) {
        say_unlisted(out, pvc, listed);
        return Round::failed;
    }
    if (search.found) {
        return adopt(kernel, pvc, search.name, made, last, out);
    }
    // The PVC went before it could be found; another run may have named it.
    if (!last) {
        return Round::raced;
    }
    if (made) {
        fprintf(out, "%s: Unable to find the new PVC of %sDLCI %u\n", pvc.card, kind_word(pvc),
                pvc.dlci);
    } else {
        fprintf(out, "%s: Unable to create PVC: %s\n", pvc.card, strerror(EEXIST));
    }
    return Round::failed;
}

// One round of a delete, once NAME was found to be the PVC. NAME that went (ENODEV) or a PVC
// that went (ENOENT) is a race: the name is asked again.
Round delete_round(const Kernel& kernel, const NamedPvc& pvc, bool last, FILE* out) {
    // The kernel deletes no PVC that is up.
    ifreq block = request_block(pvc.name);
    int error = kernel.request_error(SIOCGIFFLAGS, block);
    if (error == 0 && (block.ifr_flags & IFF_UP) != 0) {
        block.ifr_flags = static_cast<short>(block.ifr_flags & ~IFF_UP);
        error = kernel.request_error(SIOCSIFFLAGS, block);
    }
    if (error == ENODEV && !last) {
        return Round::raced;
    }
    if (error != 0) {
        fprintf(out, "%s: Unable to bring %s down: %s\n", pvc.card, pvc.name, strerror(error));
        return Round::failed;
    }
    error = send_pvc(kernel, pvc, kind_of(pvc).remove);
    if (error == 0) {
        return Round::done;
    }
    if (error == ENOENT && !last) {
        return Round::raced;
    }
    fprintf(out, "%s: Unable to delete PVC: %s\n", pvc.card, strerror(error));
    // NAME was just found to be the PVC of this kind: the hint of the other kind is no help.
    if (error != ENOENT) {
        print_hint(out, pvc.card, {SIOCWANDEV, kind_of(pvc).remove, pvc.dlci, error});
    }
    return Round::failed;
}

// Asks NAME, and while it stands where `goal` is not yet reached, runs a round.
int run_rounds(const Kernel& kernel, const NamedPvc& pvc, Identity goal,
               Round (*round_of)(const Kernel&, const NamedPvc&, bool, FILE*), FILE* out) {
    const Identity start = goal == Identity::ours ? Identity::absent : Identity::ours;
    for (int round = 0; round < rounds; ++round) {
        const Identity identity = check_name(kernel, pvc, out);
        if (identity != start) {
            return identity == goal ? 0 : 1;
        }
        const Round ended = round_of(kernel, pvc, round + 1 == rounds, out);
        if (ended != Round::raced) {
            return ended == Round::done ? 0 : 1;
        }
    }
    return 1; // the last round never ends raced
}

} // namespace

int create_named_pvc(const Kernel& kernel, const NamedPvc& pvc, FILE* out) {
    return run_rounds(kernel, pvc, Identity::ours, create_round, out);
}

int delete_named_pvc(const Kernel& kernel, const NamedPvc& pvc, FILE* out) {
    return run_rounds(kernel, pvc, Identity::absent, delete_round, out);
}

int run_named_pvc(const Kernel& kernel, const char* card, const Request& request, const char* name,
                  FILE* out) {
    const NamedPvc pvc = pvc_of_request(card, request, name);
    return adds_pvc(request.kind) ? create_named_pvc(kernel, pvc, out)
                                  : delete_named_pvc(kernel, pvc, out);
}

NamedPvc pvc_of_request(const char* card, const Request& request, const char* name) {
    return {card, name, request.record.pvc.dlci, ether_pvc_request(request.kind)};
}

bool is_pvc_request(const Request& request) {
    return request.code == SIOCWANDEV && (adds_pvc(request.kind) || deletes_pvc(request.kind));
}

PvcFinding find_pvc(const Kernel& kernel, const NamedPvc& pvc, bool create, FILE* out) {
    PvcFinding finding{PvcFinding::Outcome::absent, {}};
    if (pvc.name != nullptr) {
        const Identity identity = check_name(kernel, pvc, out);
        if (identity == Identity::ours) {
            finding.outcome = PvcFinding::Outcome::found;
            memcpy(finding.holder, pvc.name, strnlen(pvc.name, IFNAMSIZ - 1));
            return finding;
        }
        if (identity != Identity::absent) {
            finding.outcome = PvcFinding::Outcome::refused;
            return finding;
        }
        if (!create) {
            return finding; // a delete by name asks nothing else
        }
    }
    HolderSearch search{kernel, pvc, false, {}};
    const int listed = kernel.walk_links(check_holder, &search);
    if (listed != 0) {
        say_unlisted(out, pvc, listed);
        finding.outcome = PvcFinding::Outcome::refused;
    } else if (search.found && pvc.name != nullptr &&
               // NAME itself holds it where another run named the PVC since NAME was asked.
               strcmp(search.name, pvc.name) != 0 && !is_kernel_name(search.name, kind_of(pvc))) {
        say_held(out, pvc, search.name);
        finding.outcome = PvcFinding::Outcome::refused;
    } else if (search.found) {
        finding.outcome = PvcFinding::Outcome::found;
        memcpy(finding.holder, search.name, sizeof finding.holder);
    }
    return finding;
}
