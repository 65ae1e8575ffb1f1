#include "card.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "link_name.h"
#include "settings.h"
#include "utf8.h"

namespace {

// A name or path in a message, each control character in it written '?', so that the
// message stays one line whatever the file is called.
std::string shown(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(),
        [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7f'; }, '?');
    return out;
}

// Why a file could not be read, or nothing.
std::string unread(const ConfFile& file) {
    if (file.error != 0) {
        return std::string("Unable to read: ") + strerror(file.error);
    }
    if (file.too_big) {
        return "bigger than " + std::to_string(max_file_size) + " bytes";
    }
    return file.not_regular ? "not a regular file" : "";
}

// Why a file's name cannot name its PVC, or null. The hook writes the name in its messages
// and the unit's record.
const char* pvc_name_fault(std::string_view name) {
    const char* fault = link_name_fault(name);
    return fault == nullptr && !is_utf8(name) ? "it is not UTF-8" : fault;
}

void fail(CardRead& read, std::string text) {
    read.ok = false;
    read.messages.push_back({false, std::move(text)});
}

std::optional<std::string> words_of(const Value& value) {
    return value.given ? std::optional(std::string(value.words)) : std::nullopt;
}

// The name of the PVC that the file NAME.conf is for.
std::string pvc_name(const ConfFile& file) {
    return file.name.substr(0, file.name.size() - conf_suffix.size());
}

class CardReader {
  public:
    CardReader(std::string_view dir, std::string_view card) : dir_(dir), card_(card) {}

    CardRead run(const ConfFile& own, std::span<const ConfFile> others) {
        read_own(own);
        for (const ConfFile& file : others) {
            if (file.name != own.name) {
                read_other(file);
            }
        }
        const std::string card(card_);
        if (pvc_files_ > max_pvc_files) {
            fail(out_, shown(dir_) + ": more than " + std::to_string(max_pvc_files) +
                           " PVC files for " + card + ", which carries at most " +
                           std::to_string(max_pvc_files / 2) + " PVCs of each kind");
        }
        if (pvc_words_ > max_pvc_words) {
            fail(out_, shown(dir_) + ": the PVCs of " + card + " hold more than " +
                           std::to_string(max_pvc_words) + " bytes of words");
        }
        std::ranges::sort(out_.settings.pvcs, {}, &Pvc::name);
        return std::move(out_);
    }

  private:
    void read_own(const ConfFile& file) {
        if (const std::string why = unread(file); !why.empty()) {
            fault(file, 0, why);
            return;
        }
        std::vector<char> words(file.text.size());
        const Settings settings = parse_settings(file.text, words);
        if (!refused(file, settings, {Key::master, Key::pvc},
                     " in a card's own file: this is a PVC's file, and a PVC is made by its "
                     "card's unit")) {
            out_.settings.physical = words_of(settings[Key::physical]);
            out_.settings.protocol = words_of(settings[Key::protocol]);
        }
    }

    // The card's PVC, another card's file, or a file that does not say whose it is.
    void read_other(const ConfFile& file) {
        if (const std::string why = unread(file); !why.empty()) {
            warn(file, 0, why);
            return;
        }
        std::vector<char> words(file.text.size());
        const Settings settings = parse_settings(file.text, words);
        const Value& master = settings[Key::master];
        const bool one_word = !master.words.empty() && master.words.find(' ') == master.words.npos;
        const char* name_fault = one_word ? link_name_fault(master.words) : nullptr;
        if (master.given && !master.repeated && one_word && name_fault == nullptr) {
            if (master.words == card_) {
                add_pvc(file, settings);
            }
        } else if (settings.problem) {
            warn(file, settings.problem.line, settings.problem.message);
        } else if (master.given) {
            warn(file, master.line,
                 one_word ? std::string("IF_WAN_MASTER names no interface: ") + name_fault
                          : "IF_WAN_MASTER is not one word");
        } else if (settings[Key::pvc].given) {
            warn(file, settings[Key::pvc].line,
                 "IF_WAN_PVC without IF_WAN_MASTER, which names the card");
        }
        // Otherwise another card's own file.
    }

    void add_pvc(const ConfFile& file, const Settings& settings) {
        const Value& pvc = settings[Key::pvc];
        const std::string name = pvc_name(file);
        if (refused(file, settings, {Key::physical, Key::protocol},
                    " in a PVC's file: a card's setting")) {
            return;
        }
        if (!pvc.given) {
            fault(file, 0, "IF_WAN_MASTER without IF_WAN_PVC");
        } else if (const char* name_fault = pvc_name_fault(name)) {
            fault(file, 0, std::string("no interface name: ") + name_fault);
        } else {
            ++pvc_files_;
            pvc_words_ += pvc.words.size();
            const std::string identity = pvc_identity(pvc.words);
            const auto first = identity.empty() ? pvc_names_.end() : pvc_names_.find(identity);
            if (first != pvc_names_.end()) {
                fault(file, pvc.line,
                      identity + " is " + first->second + " already, in " +
                          path(first->second + std::string(conf_suffix)));
                return;
            }
            if (!identity.empty()) {
                pvc_names_.emplace(identity, name);
            }
            out_.settings.pvcs.push_back({name, std::string(pvc.words)});
        }
    }

    // The file's fault, or else the first of `keys` that it gives, fails the card.
    bool refused(const ConfFile& file, const Settings& settings, std::initializer_list<Key> keys,
                 std::string_view why) {
        if (settings.problem) {
            fault(file, settings.problem.line, settings.problem.message);
            return true;
        }
        for (const Key key : keys) {
            if (settings[key].given) {
                fault(file, settings[key].line,
                      std::string(key_names[static_cast<int>(key)]) + std::string(why));
                return true;
            }
        }
        return false;
    }

    std::string path(std::string_view file) const { return shown(dir_) + "/" + shown(file); }

    // "DIR/FILE:LINE: ", or "DIR/FILE: " at line 0.
    std::string place(const ConfFile& file, int line) const {
        return path(file.name) + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
    }

    void fault(const ConfFile& file, int line, const std::string& text) {
        fail(out_, place(file, line) + text);
    }

    // A file left out may be the card's PVC's, whose record a reload must then keep.
    void warn(const ConfFile& file, int line, const std::string& why) {
        if (pvc_name_fault(pvc_name(file)) == nullptr) {
            out_.settings.left_out.push_back(pvc_name(file));
        }
        out_.messages.push_back(
            {true, place(file, line) + "warning: " + why +
                       "; the file does not say plainly which card it is for, and is left out"});
    }

    std::string_view dir_;
    std::string_view card_;
    CardRead out_;
    size_t pvc_files_ = 0;
    size_t pvc_words_ = 0;
    std::map<std::string, std::string> pvc_names_; // the name of each PVC, by its identity
};

} // namespace

std::string pvc_identity(std::string_view words) {
    const std::string_view kind = words.starts_with("ether ") ? "ether " : "";
    words.remove_prefix(kind.size());
    if (words.empty() || words.find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    words.remove_prefix(std::min(words.find_first_not_of('0'), words.size() - 1));
    return std::string(kind) + "DLCI " + std::string(words);
}

CardRead read_card(std::string_view dir, std::string_view card, const ConfFile& own,
                   std::span<const ConfFile> others) {
    return CardReader(dir, card).run(own, others);
}

CardRead read_card_in(const std::string& dir, std::string_view card) {
    CardRead read;
    if (const char* fault = link_name_fault(card)) {
        fail(read, std::string("read-conf: the card's name is no interface name: ") + fault);
        return read;
    }
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        fail(read, shown(dir) + ": Unable to open: " + strerror(errno));
        return read;
    }
    const ConfFile own = read_conf_file(dir_fd, std::string(card) + std::string(conf_suffix));
    std::vector<ConfFile> others;
    const int list_error = read_conf_files(dir_fd, others);
    close(dir_fd);
    read = read_card(dir, card, own, others);
    if (list_error != 0) {
        fail(read, shown(dir) + ": Unable to list: " + strerror(list_error));
    }
    return read;
}

std::string card_records(const CardSettings& settings) {
    std::string out;
    const auto record = [&out](const std::string& what, std::string_view words) {
        out += what + (words.empty() ? "" : " ") + std::string(words) + "\n";
    };
    if (settings.physical) {
        record("physical", *settings.physical);
    }
    if (settings.protocol) {
        record("protocol", *settings.protocol);
    }
    for (const Pvc& pvc : settings.pvcs) {
        record("pvc " + pvc.name, pvc.words);
    }
    for (const std::string& name : settings.left_out) {
        record("left-out " + name, "");
    }
    return out;
}
