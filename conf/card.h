// The settings of one card and of its Frame Relay PVCs, from the files DIR/NAME.conf: the
// card's own file DIR/CARD.conf, and every other one whose IF_WAN_MASTER names the card.
#pragma once

#include <stddef.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conf_file.h"

// A card carries one PVC of each kind, plain and Ethernet, on each DLCI from 1 to 1023.
inline constexpr size_t max_pvc_files = 2 * 1023;
// What the words of all the card's PVCs may take together.
inline constexpr size_t max_pvc_words = 65536;

struct Pvc {
    std::string name; // the file's name without .conf
    std::string words;
};

struct CardSettings {
    std::optional<std::string> physical;
    std::optional<std::string> protocol;
    std::vector<Pvc> pvcs; // by name
    // The names of the files that were left out with a warning: any may be the card's PVC.
    std::vector<std::string> left_out;
};

struct Message {
    bool warning = false; // fails nothing
    std::string text;     // one line, without its line end: "DIR/FILE:LINE: TEXT"
};

struct CardRead {
    bool ok = true;
    CardSettings settings; // what the files say, when ok
    std::vector<Message> messages;
};

// The card `card`'s settings from its own file `own` and the others of the directory `dir`
// (its own among them is passed over). A fault fails the card only in a file of the card's:
// its own, or one whose IF_WAN_MASTER names it. A file that does not say plainly which
// card it is for fails no card and gets a warning; one of another card's is not looked at.
CardRead read_card(std::string_view dir, std::string_view card, const ConfFile& own,
                   std::span<const ConfFile> others);

// The same from the file system, and a fault when `dir` cannot be read or `card` is no
// interface name.
CardRead read_card_in(const std::string& dir, std::string_view card);

// The PVC that the words "[ether] DLCI" make, "DLCI 16" or "ether DLCI 16" without the
// DLCI's leading zeros; nothing for other words, which the hook refuses with its own message.
std::string pvc_identity(std::string_view words);

// The records, one a line: "physical WORDS", "protocol WORDS" (each when given), then
// "pvc NAME WORDS" for each PVC, then "left-out NAME" for each file left out.
std::string card_records(const CardSettings& settings);
