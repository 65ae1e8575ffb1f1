// The fuzz target of read-conf (libFuzzer). Each input is a card and the files of a
// directory, in memory:
//
//   CARD-BYTE { FILE } with the files parted by the byte 0x01
//   FILE = FLAGS-BYTE NAME '\n' TEXT   (NAME alone, and no text, without the '\n')
//
// CARD-BYTE picks the card's name from card_names; FLAGS-BYTE says how reading the file
// went (its low two bits: read, refused, too big, not a regular file) and, with 0x04,
// that the file is the card's own CARD.conf, whatever NAME says. Each other file is
// NAME.conf, as the listing gives them: sorted, each name once, none hidden.
//
// read_card runs on them, and the harness checks what it made of them:
//   - no crash, no sanitizer report;
//   - the card fails exactly when a message is no warning;
//   - each message is one line without control bytes (a tab aside) and names a file of the input as
//     "DIR/FILE: " or "DIR/FILE:LINE: ", or is about the directory, "DIR: ";
//   - the records of a card that succeeds: "physical", then "protocol", then "pvc NAME"
//     lines, each with its words after one space; the whole UTF-8 without control bytes,
//     words parted by one space; each PVC name passes link_name_fault, is UTF-8, is the
//     name of a file of the input that was read and is not the card's own, and comes after
//     the one before (sorted, once each); no more PVCs than a card carries, and no two of
//     one DLCI and kind;
//   - another card's file changes nothing: the same input with a file more, whose
//     IF_WAN_MASTER names another card and whose other lines are any file's of the input,
//     gives the same outcome, record for record and message for message.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "card.h"
#include "link_name.h"
#include "utf8.h"

namespace {

constexpr std::string_view dir = "/etc/wantools";
constexpr std::string_view card_names[] = {"hdlc0", "hdlc1", "fr16", "-x"};
constexpr char file_separator = '\x01';
constexpr uint8_t own_flag = 0x04;

struct Input {
    std::string_view card;
    ConfFile own;
    std::vector<ConfFile> others;
};

ConfFile file_of(uint8_t flags, std::string name, std::string_view text) {
    ConfFile file;
    file.name = std::move(name);
    switch (flags & 0x03) {
    case 0:
        file.text = std::string(text);
        break;
    case 1:
        file.error = EACCES;
        break;
    case 2:
        file.too_big = true;
        break;
    default:
        file.not_regular = true;
        break;
    }
    return file;
}

Input parse_input(std::string_view data) {
    Input input;
    input.card = card_names[static_cast<uint8_t>(data[0]) % std::size(card_names)];
    data.remove_prefix(1);
    const std::string own_name = std::string(input.card) + std::string(conf_suffix);
    input.own.name = own_name;
    input.own.error = ENOENT;
    bool own_seen = false;
    std::set<std::string> names;
    while (!data.empty()) {
        const size_t end = std::min(data.find(file_separator), data.size());
        std::string_view part = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        if (part.empty()) {
            continue;
        }
        const auto flags = static_cast<uint8_t>(part[0]);
        part.remove_prefix(1);
        const size_t newline = std::min(part.find('\n'), part.size());
        const std::string_view name = part.substr(0, newline);
        const std::string_view text = part.substr(std::min(newline + 1, part.size()));
        if ((flags & own_flag) != 0) {
            if (!own_seen) {
                input.own = file_of(flags, own_name, text);
                own_seen = true;
            }
            continue;
        }
        // What a directory can hold and the listing gives.
        if (name.empty() || name[0] == '.' || name.find('/') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos) {
            continue;
        }
        std::string file_name = std::string(name) + std::string(conf_suffix);
        if (names.insert(file_name).second) {
            input.others.push_back(file_of(flags, std::move(file_name), text));
        }
    }
    std::sort(input.others.begin(), input.others.end(),
              [](const ConfFile& a, const ConfFile& b) { return a.name < b.name; });
    return input;
}

[[noreturn]] void fail(const char* property, std::string_view detail) {
    fprintf(stderr, "read_conf_fuzz: %s\n  %.*s\n", property, static_cast<int>(detail.size()),
            detail.data());
    abort();
}

bool has_control_byte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < ' ' || byte == 0x7f;
    });
}

// The file name as a message shows it.
std::string shown(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (has_control_byte(std::string_view(&c, 1))) {
            c = '?';
        }
    }
    return out;
}

void check_messages(const Input& input, const CardRead& read) {
    const std::string prefix = std::string(dir) + "/";
    bool fault = false;
    for (const Message& message : read.messages) {
        fault = fault || !message.warning;
        const std::string& text = message.text;
        // A tab of a key stays as it is written: the message is one line all the same.
        std::string untabbed = text;
        std::replace(untabbed.begin(), untabbed.end(), '\t', ' ');
        if (has_control_byte(untabbed)) {
            fail("a message with a control byte or a line end", text);
        }
        if (text.starts_with(std::string(dir) + ": ")) {
            if (message.warning) {
                fail("a warning about the directory", text);
            }
            continue;
        }
        if (!text.starts_with(prefix)) {
            fail("a message that names no file", text);
        }
        const std::string_view rest = std::string_view(text).substr(prefix.size());
        bool named = rest.starts_with(shown(input.own.name) + ":");
        for (const ConfFile& file : input.others) {
            named = named || rest.starts_with(shown(file.name) + ":");
        }
        if (!named) {
            fail("a message that names no file of the directory", text);
        }
    }
    if (fault == read.ok) {
        fail(read.ok ? "a card that succeeds with a fault"
                     : "a card that fails with warnings alone",
             read.messages.empty() ? "" : read.messages.front().text);
    }
}

bool words_are_plain(std::string_view words) {
    return is_utf8(words) && !has_control_byte(words) && !words.starts_with(' ') &&
           !words.ends_with(' ') && words.find("  ") == std::string_view::npos;
}

void check_records(const Input& input, const CardRead& read) {
    const std::string records = card_records(read.settings);
    if (!is_utf8(records)) {
        fail("records that are not UTF-8", records);
    }
    for (const std::optional<std::string>* value :
         {&read.settings.physical, &read.settings.protocol}) {
        if (*value && !words_are_plain(**value)) {
            fail("card words that are not plain", **value);
        }
    }
    if (read.settings.pvcs.size() > max_pvc_files) {
        fail("more PVCs than a card carries", "");
    }
    std::set<std::string> identities;
    const Pvc* before = nullptr;
    for (const Pvc& pvc : read.settings.pvcs) {
        if (link_name_fault(pvc.name) != nullptr || !is_utf8(pvc.name)) {
            fail("a PVC whose name no interface can take", pvc.name);
        }
        if (!words_are_plain(pvc.words)) {
            fail("PVC words that are not plain", pvc.words);
        }
        if (before != nullptr && !(before->name < pvc.name)) {
            fail("PVCs out of order or twice", pvc.name);
        }
        before = &pvc;
        const std::string file_name = pvc.name + std::string(conf_suffix);
        const bool listed =
            std::any_of(input.others.begin(), input.others.end(), [&](const ConfFile& file) {
                return file.name == file_name && file.error == 0 && !file.too_big &&
                       !file.not_regular;
            });
        if (!listed || file_name == input.own.name) {
            fail("a PVC of no file that was read", pvc.name);
        }
        if (const std::string id = pvc_identity(pvc.words);
            !id.empty() && !identities.insert(id).second) {
            fail("two PVCs of one DLCI and kind", pvc.words);
        }
    }
    for (const std::string& name : read.settings.left_out) {
        if (link_name_fault(name) != nullptr || !is_utf8(name)) {
            fail("a file left out under a name that no interface can take", name);
        }
    }
}

bool same(const CardRead& a, const CardRead& b) {
    if (a.ok != b.ok || card_records(a.settings) != card_records(b.settings) ||
        a.messages.size() != b.messages.size()) {
        return false;
    }
    for (size_t i = 0; i < a.messages.size(); ++i) {
        if (a.messages[i].warning != b.messages[i].warning ||
            a.messages[i].text != b.messages[i].text) {
            return false;
        }
    }
    return true;
}

// The input with a file of another card's that holds the lines of one of its files.
void check_other_card(const Input& input, const CardRead& read) {
    if (input.others.empty()) {
        return;
    }
    const std::string& lines = input.others.front().text;
    if (lines.find("IF_WAN_MASTER") != std::string::npos) {
        return;
    }
    ConfFile other;
    other.name = "zz-other.conf";
    other.text = "IF_WAN_MASTER=other9\n" + lines;
    std::vector<ConfFile> more = input.others;
    if (std::any_of(more.begin(), more.end(),
                    [&](const ConfFile& file) { return file.name >= other.name; })) {
        return;
    }
    more.push_back(other);
    if (!same(read, read_card(dir, input.card, input.own, more))) {
        fail("another card's file changed the outcome", other.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Input input = parse_input({reinterpret_cast<const char*>(data), size});
    const CardRead read = read_card(dir, input.card, input.own, input.others);
    check_messages(input, read);
    if (read.ok) {
        check_records(input, read);
    }
    check_other_card(input, read);
    return 0;
}
