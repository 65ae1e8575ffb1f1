// The settings of one card and of its Frame Relay PVCs, from the files DIR/NAME.conf: the
// card's own file DIR/CARD.conf, and every other one whose IF_WAN_MASTER names the card.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <linux/if.h>

#include <string_view>

inline constexpr size_t max_file_size = 65536;
inline constexpr int max_pvc_files = 1024;
// What the words of all the card's PVCs may take together.
inline constexpr size_t max_pvc_words = 65536;

struct CardValue {
    bool given = false;
    std::string_view words;
};

struct PvcRecord {
    char name[IFNAMSIZ]; // the file's name without .conf
    std::string_view words;
};

struct Card {
    CardValue physical;
    CardValue protocol;
    PvcRecord pvcs[max_pvc_files]; // sorted by name once read_card has succeeded
    int pvc_count = 0;
    char words[max_pvc_words + max_file_size]; // the card's own words first
    size_t words_used = 0;
};

// Reads the card `card`'s settings from `dir` into `out`, each fault as one line
// "FILE:LINE: TEXT" or "FILE: TEXT" on `err`. False when there was a fault: a file that
// might hold the card's settings and cannot be read, or does not read plainly, or settings
// in the wrong file. A PVC's file that names another card is none of its business.
bool read_card(const char* dir, const char* card, Card& out, FILE* err);

// The records of the card, one a line: "physical WORDS", "protocol WORDS" (each when
// given), then "pvc NAME WORDS" for each PVC.
void print_card(FILE* out, const Card& card);
