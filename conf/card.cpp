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

// A name or path in a message, a control character in it written as '?', so that the
// message stays one line whatever the file is called.
std::string shown(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte == 0x7f) {
            c = '?';
        }
    }
    return out;
}

std::string path(std::string_view dir, std::string_view file) {
    return shown(dir) + "/" + shown(file);
}

// "DIR/FILE:LINE: ", or "DIR/FILE: " without a line.
std::string place(std::string_view dir, std::string_view file, int line = 0) {
    std::string text = path(dir, file);
    if (line > 0) {
        text += ":" + std::to_string(line);
    }
    return text + ": ";
}

// Why a file could not be read, or nothing.
std::string unread(const ConfFile& file) {
    if (file.error != 0) {
        return std::string("Unable to read: ") + strerror(file.error);
    }
    if (file.too_big) {
        return "bigger than " + std::to_string(max_file_size) + " bytes";
    }
    if (file.not_regular) {
        return "not a regular file";
    }
    return {};
}

bool is_one_word(std::string_view words) {
    return !words.empty() && words.find(' ') == std::string_view::npos;
}

} // namespace

std::string pvc_identity(std::string_view words) {
    std::string kind;
    if (words.starts_with("ether ")) {
        kind = "ether ";
        words.remove_prefix(kind.size());
    }
    if (words.empty() || words.find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    words.remove_prefix(std::min(words.find_first_not_of('0'), words.size() - 1));
    return kind + "DLCI " + std::string(words);
}

namespace {

const char* key_name(Key key) {
    return key_names[static_cast<int>(key)].data();
}

// One settings file, read: the values' words point into `words`.
struct Read {
    explicit Read(const std::string& text)
        : words(text.size()), settings(read_settings(text, words)) {}
    Read(const Read&) = delete;
    std::vector<char> words;
    Settings settings;
};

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
        if (pvc_files_ > max_pvc_files) {
            fault(shown(dir_) + ": more than " + std::to_string(max_pvc_files) + " PVC files for " +
                  std::string(card_) + ", which carries at most " +
                  std::to_string(max_pvc_files / 2) + " PVCs of each kind");
        }
        if (pvc_words_ > max_pvc_words) {
            fault(shown(dir_) + ": the PVCs of " + std::string(card_) + " hold more than " +
                  std::to_string(max_pvc_words) + " bytes of words");
        }
        std::sort(out_.settings.pvcs.begin(), out_.settings.pvcs.end(),
                  [](const Pvc& a, const Pvc& b) { return a.name < b.name; });
        return std::move(out_);
    }

  private:
    void read_own(const ConfFile& file) {
        if (const std::string why = unread(file); !why.empty()) {
            fault(place(dir_, file.name) + why);
            return;
        }
        const Read read(file.text);
        const Settings& settings = read.settings;
        if (settings.problem.fault != Fault::none) {
            fault(place(dir_, file.name, settings.problem.line) + fault_text(settings.problem));
            return;
        }
        for (Key key : {Key::master, Key::pvc}) {
            if (settings[key].given) {
                fault(place(dir_, file.name, settings[key].line) + key_name(key) +
                      " in a card's own file: this is a PVC's file, and a PVC is made by its "
                      "card's unit");
                return;
            }
        }
        for (Key key : {Key::physical, Key::protocol}) {
            if (settings[key].given) {
                auto& slot = key == Key::physical ? out_.settings.physical : out_.settings.protocol;
                slot = std::string(settings[key].words);
            }
        }
    }

    // The card's PVC, another card's file, or a file that does not say whose it is.
    void read_other(const ConfFile& file) {
        if (const std::string why = unread(file); !why.empty()) {
            warn(file, place(dir_, file.name), why);
            return;
        }
        const Read read(file.text);
        const Settings& settings = read.settings;
        const Value& master = settings[Key::master];
        const bool one_word = is_one_word(master.words);
        const char* name_fault = one_word ? link_name_fault(master.words) : nullptr;
        if (master.given && !master.repeated && one_word && name_fault == nullptr) {
            if (master.words == card_) {
                add_pvc(file, settings);
            }
            return;
        }
        if (settings.problem.fault != Fault::none) {
            warn(file, place(dir_, file.name, settings.problem.line), fault_text(settings.problem));
        } else if (master.given && !one_word) {
            warn(file, place(dir_, file.name, master.line), "IF_WAN_MASTER is not one word");
        } else if (master.given) {
            warn(file, place(dir_, file.name, master.line),
                 std::string("IF_WAN_MASTER names no interface: ") + name_fault);
        } else if (settings[Key::pvc].given) {
            warn(file, place(dir_, file.name, settings[Key::pvc].line),
                 "IF_WAN_PVC without IF_WAN_MASTER, which names the card");
        }
        // Otherwise another card's own file.
    }

    void add_pvc(const ConfFile& file, const Settings& settings) {
        if (settings.problem.fault != Fault::none) {
            fault(place(dir_, file.name, settings.problem.line) + fault_text(settings.problem));
            return;
        }
        for (Key key : {Key::physical, Key::protocol}) {
            if (settings[key].given) {
                fault(place(dir_, file.name, settings[key].line) + key_name(key) +
                      " in a PVC's file: a card's setting");
                return;
            }
        }
        const Value& pvc = settings[Key::pvc];
        if (!pvc.given) {
            fault(place(dir_, file.name) + "IF_WAN_MASTER without IF_WAN_PVC");
            return;
        }
        const std::string name = file.name.substr(0, file.name.size() - conf_suffix.size());
        const char* name_fault = link_name_fault(name);
        // The hook writes the name in its messages and the unit's record.
        if (name_fault == nullptr && !is_utf8(name)) {
            name_fault = "it is not UTF-8";
        }
        if (name_fault != nullptr) {
            fault(place(dir_, file.name) + "no interface name: " + name_fault);
            return;
        }
        ++pvc_files_;
        pvc_words_ += pvc.words.size();
        if (const std::string identity = pvc_identity(pvc.words); !identity.empty()) {
            const auto [first, fresh] = pvc_names_.emplace(identity, name);
            if (!fresh) {
                fault(place(dir_, file.name, pvc.line) + identity + " is " + first->second +
                      " already, in " + path(dir_, first->second + std::string(conf_suffix)));
                return;
            }
        }
        out_.settings.pvcs.push_back({name, std::string(pvc.words)});
    }

    void fault(std::string text) {
        out_.ok = false;
        out_.messages.push_back({false, std::move(text)});
    }

    // A file left out may be the card's PVC's, whose record a reload must then keep.
    void warn(const ConfFile& file, std::string place, std::string_view why) {
        const std::string name = file.name.substr(0, file.name.size() - conf_suffix.size());
        if (link_name_fault(name) == nullptr && is_utf8(name)) {
            out_.settings.left_out.push_back(name);
        }
        out_.messages.push_back(
            {true, place + "warning: " + std::string(why) +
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

CardRead read_card(std::string_view dir, std::string_view card, const ConfFile& own,
                   std::span<const ConfFile> others) {
    return CardReader(dir, card).run(own, others);
}

CardRead read_card_in(const std::string& dir, std::string_view card) {
    CardRead result;
    if (const char* fault = link_name_fault(card)) {
        result.ok = false;
        result.messages.push_back(
            {false, std::string("read-conf: the card's name is no interface name: ") + fault});
        return result;
    }
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        result.ok = false;
        result.messages.push_back({false, shown(dir) + ": Unable to open: " + strerror(errno)});
        return result;
    }
    const ConfFile own = read_conf_file(dir_fd, std::string(card) + std::string(conf_suffix));
    std::vector<ConfFile> others;
    const bool listed = read_conf_files(dir_fd, others);
    const int list_error = errno;
    close(dir_fd);
    result = read_card(dir, card, own, others);
    if (!listed) {
        result.ok = false;
        result.messages.push_back(
            {false, shown(dir) + ": Unable to list: " + strerror(list_error)});
    }
    return result;
}

std::string card_records(const CardSettings& settings) {
    std::string out;
    const auto record = [&out](std::string_view what, std::string_view words) {
        out += what;
        if (!words.empty()) {
            out += ' ';
            out += words;
        }
        out += '\n';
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
