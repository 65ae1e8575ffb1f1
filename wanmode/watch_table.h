// The interfaces a watch has reported, by index: as many as the host has, in an anonymous
// mapping of their own, so that the watch takes no heap and an announcement finds its link
// in constant time however many there are.
#pragma once

#include <stddef.h>

#include <linux/if.h>

#include "report.h"

struct Watched {
    int index; // 0: a free place
    bool seen; // listed by the dump that is being walked
    char name[IFNAMSIZ];
    LinkSettings settings; // as last reported
};

// An open-addressed hash table with linear probing, at most half full; it grows by a new
// mapping of twice the places, into which the links move.
class WatchTable {
  public:
    WatchTable() = default;
    ~WatchTable();
    WatchTable(const WatchTable&) = delete;
    WatchTable& operator=(const WatchTable&) = delete;

    // The link of `index` (not 0), or null.
    Watched* find(int index);
    // A new place for `index`, which the table lacks: its index set, the rest zero. Null,
    // with `error` set to the errno, when the table cannot grow.
    Watched* add(int index, int& error);
    // Frees the place of `link`; pointers into the table are stale after it.
    void remove(Watched& link);

    size_t size() const { return count_; }
    // Every place, free ones included (index 0), in no particular order.
    Watched* begin() { return places_; }
    Watched* end() { return places_ + capacity_; }

    // The indexes of the links not seen, in ascending order, in room of the table's own:
    // valid until the table changes. Their number is in `count`.
    const int* unseen_in_order(size_t& count);

  private:
    size_t home_of(int index) const;
    // The free place where a probe for `index` ends, counted as taken.
    Watched* place_for(int index);
    int grow();

    Watched* places_ = nullptr;
    int* order_ = nullptr; // room for the indexes of unseen_in_order()
    size_t capacity_ = 0;  // a power of two, or 0 before the first link
    size_t count_ = 0;
    size_t mapped_ = 0; // bytes
};
