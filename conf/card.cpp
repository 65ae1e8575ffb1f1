#include "card.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include "link_name.h"
#include "settings.h"

namespace {

constexpr std::string_view conf_suffix = ".conf";

// What a message is about: DIR/FILE, and the line when there is one.
struct Place {
    const char* dir;
    const char* file;
    int line = 0;
};

// The path as "DIR/FILE", a control character in it written as '?', so that the message
// stays one line whatever the file is called.
void print_path(FILE* err, const Place& place) {
    for (const char* part : {place.dir, "/", place.file}) {
        for (const char* p = part; *p != '\0'; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            putc(byte < ' ' || byte == 0x7f ? '?' : byte, err);
        }
    }
    if (place.line > 0) {
        fprintf(err, ":%d", place.line);
    }
    fputs(": ", err);
}

__attribute__((format(printf, 3, 4))) void complain(FILE* err, const Place& place,
                                                    const char* format, ...) {
    print_path(err, place);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(err, format, arguments);
    va_end(arguments);
    putc('\n', err);
}

// What reading a file gave: its bytes, or why there are none.
struct FileRead {
    int error = 0; // errno of the call that failed
    bool not_regular = false;
    bool too_big = false;
    std::string_view text;
};

FileRead read_file(int dir_fd, const char* name, std::span<char> buffer) {
    FileRead result;
    // Not blocking, in case a FIFO has taken the file's place since it was listed.
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        result.error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        result.not_regular = true;
    } else {
        size_t size = 0;
        while (size < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + size, buffer.size() - size);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result.error = errno;
                break;
            }
            if (got == 0) {
                break;
            }
            size += static_cast<size_t>(got);
        }
        result.too_big = size > max_file_size;
        result.text = std::string_view(buffer.data(), size);
    }
    close(fd);
    return result;
}

// Says what kept a file from being read; false then.
bool report_unread(FILE* err, const Place& place, const FileRead& read) {
    if (read.error != 0) {
        complain(err, place, "Unable to read: %s", strerror(read.error));
    } else if (read.too_big) {
        complain(err, place, "bigger than %zu bytes", max_file_size);
    } else if (read.not_regular) {
        complain(err, place, "not a regular file");
    } else {
        return true;
    }
    return false;
}

void report_fault(FILE* err, Place place, const Problem& problem) {
    place.line = problem.line;
    print_path(err, place);
    print_fault(err, problem);
    putc('\n', err);
}

bool is_one_word(std::string_view words) {
    return !words.empty() && words.find(' ') == std::string_view::npos;
}

// The bytes of the file being read and the words of its values.
struct Scratch {
    char text[max_file_size + 1]; // one more, to see a file that is too big
    char words[max_file_size];
};

// One run over the directory.
class CardReader {
  public:
    CardReader(const char* dir, const char* card, Card& out, FILE* err, Scratch& scratch)
        : dir_(dir), card_(card), out_(out), err_(err), scratch_(scratch) {}

    bool run() {
        memcpy(card_file_, card_.data(), card_.size());
        memcpy(card_file_ + card_.size(), conf_suffix.data(), conf_suffix.size());
        dir_fd_ = open(dir_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0) {
            fprintf(err_, "%s: Unable to open: %s\n", dir_, strerror(errno));
            return false;
        }
        read_card_file();
        read_pvc_files();
        close(dir_fd_);
        return ok_;
    }

  private:
    void read_card_file() {
        const Place place{dir_, card_file_};
        const FileRead read = read_file(dir_fd_, card_file_, scratch_.text);
        if (!report_unread(err_, place, read)) {
            ok_ = false;
            return;
        }
        const Settings settings = read_settings(read.text, scratch_.words);
        if (settings.problem.fault != Fault::none) {
            report_fault(err_, place, settings.problem);
            ok_ = false;
            return;
        }
        for (Key key : {Key::master, Key::pvc}) {
            if (settings[key].given) {
                complain(err_, {dir_, card_file_, settings[key].line},
                         "%s in a card's own file: this is a PVC's file, and a PVC is made by "
                         "its card's unit",
                         key_names[static_cast<int>(key)].data());
                ok_ = false;
                return;
            }
        }
        out_.physical = {settings[Key::physical].given, keep(settings[Key::physical].words)};
        out_.protocol = {settings[Key::protocol].given, keep(settings[Key::protocol].words)};
    }

    // The directory is read with getdents64 into a buffer of our own: opendir allocates.
    void read_pvc_files() {
        alignas(struct dirent64) char entries[32768];
        int files = 0;
        for (;;) {
            const ssize_t size = getdents64(dir_fd_, entries, sizeof entries);
            if (size < 0) {
                fprintf(err_, "%s: Unable to list: %s\n", dir_, strerror(errno));
                ok_ = false;
                return;
            }
            if (size == 0) {
                return;
            }
            for (ssize_t at = 0; at < size;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                at += entry->d_reclen;
                if (!is_pvc_file(entry)) {
                    continue;
                }
                if (++files > max_pvc_files) {
                    fprintf(err_, "%s: more than %d PVC files\n", dir_, max_pvc_files);
                    ok_ = false;
                    return;
                }
                read_pvc_file(entry->d_name);
            }
        }
    }

    // NAME.conf but the card's own, not hidden (as the shell's *.conf), and a regular file
    // (through a link too). A file that is gone by now is no file.
    bool is_pvc_file(const struct dirent64* entry) const {
        const std::string_view name = entry->d_name;
        if (name.size() <= conf_suffix.size() || name[0] == '.' || !name.ends_with(conf_suffix) ||
            name == card_file_) {
            return false;
        }
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            return false;
        }
        struct stat status;
        if (fstatat(dir_fd_, entry->d_name, &status, 0) != 0) {
            return errno != ENOENT;
        }
        return S_ISREG(status.st_mode);
    }

    void read_pvc_file(const char* file) {
        const Place place{dir_, file};
        const FileRead read = read_file(dir_fd_, file, scratch_.text);
        if (read.not_regular && read.error == 0) {
            return;
        }
        if (!report_unread(err_, place, read)) {
            ok_ = false;
            return;
        }
        const Settings settings = read_settings(read.text, scratch_.words);
        const Value& master = settings[Key::master];
        if (master.given && !master.repeated && is_one_word(master.words) &&
            master.words != card_) {
            return;
        }
        if (settings.problem.fault != Fault::none) {
            report_fault(err_, place, settings.problem);
            ok_ = false;
            return;
        }
        if (!master.given) {
            // Another card's own file, unless it holds a PVC's setting.
            if (settings[Key::pvc].given) {
                complain(err_, {dir_, file, settings[Key::pvc].line},
                         "IF_WAN_PVC without IF_WAN_MASTER, which names the card");
                ok_ = false;
            }
            return;
        }
        if (!is_one_word(master.words)) {
            complain(err_, {dir_, file, master.line}, "IF_WAN_MASTER is not one word");
            ok_ = false;
            return;
        }
        add_pvc(place, settings);
    }

    void add_pvc(const Place& place, const Settings& settings) {
        for (Key key : {Key::physical, Key::protocol}) {
            if (settings[key].given) {
                complain(err_, {place.dir, place.file, settings[key].line},
                         "%s in a PVC's file: a card's setting",
                         key_names[static_cast<int>(key)].data());
                ok_ = false;
                return;
            }
        }
        if (!settings[Key::pvc].given) {
            complain(err_, place, "IF_WAN_MASTER without IF_WAN_PVC");
            ok_ = false;
            return;
        }
        std::string_view name = place.file;
        name.remove_suffix(conf_suffix.size());
        if (const char* fault = link_name_fault(name)) {
            complain(err_, place, "no interface name: %s", fault);
            ok_ = false;
            return;
        }
        const std::string_view words = keep(settings[Key::pvc].words);
        if (words.size() != settings[Key::pvc].words.size()) {
            fprintf(err_, "%s: the PVCs of %s hold more than %zu bytes of words\n", dir_,
                    card_.data(), max_pvc_words);
            ok_ = false;
            return;
        }
        insert_sorted(name, words);
    }

    // Copies words into the card's own store; what does not fit is cut off.
    std::string_view keep(std::string_view words) {
        const size_t room = sizeof out_.words - out_.words_used;
        const size_t size = words.size() < room ? words.size() : room;
        char* at = out_.words + out_.words_used;
        if (size != 0) { // an empty view may have no bytes at all to point at
            memcpy(at, words.data(), size);
        }
        out_.words_used += size;
        return {at, size};
    }

    void insert_sorted(std::string_view name, std::string_view words) {
        PvcRecord record{};
        memcpy(record.name, name.data(), name.size());
        int at = out_.pvc_count;
        while (at > 0 && strcmp(out_.pvcs[at - 1].name, record.name) > 0) {
            out_.pvcs[at] = out_.pvcs[at - 1];
            --at;
        }
        record.words = words;
        out_.pvcs[at] = record;
        ++out_.pvc_count;
    }

    const char* dir_;
    std::string_view card_;
    Card& out_;
    FILE* err_;
    Scratch& scratch_;
    int dir_fd_ = -1;
    char card_file_[IFNAMSIZ + conf_suffix.size()] = {};
    bool ok_ = true;
};

void print_record(FILE* out, const char* what, const char* name, std::string_view words) {
    fputs(what, out);
    if (name != nullptr) {
        fprintf(out, " %s", name);
    }
    if (!words.empty()) {
        fprintf(out, " %.*s", static_cast<int>(words.size()), words.data());
    }
    putc('\n', out);
}

} // namespace

bool read_card(const char* dir, const char* card, Card& out, FILE* err) {
    if (const char* fault = link_name_fault(card)) {
        fprintf(err, "read-conf: the card's name is no interface name: %s\n", fault);
        return false;
    }
    Scratch scratch;
    return CardReader(dir, card, out, err, scratch).run();
}

void print_card(FILE* out, const Card& card) {
    if (card.physical.given) {
        print_record(out, "physical", nullptr, card.physical.words);
    }
    if (card.protocol.given) {
        print_record(out, "protocol", nullptr, card.protocol.words);
    }
    for (int i = 0; i < card.pvc_count; ++i) {
        print_record(out, "pvc", card.pvcs[i].name, card.pvcs[i].words);
    }
}
