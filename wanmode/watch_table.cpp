#include "watch_table.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>

namespace {

// A page's worth of places for the first links: most hosts have no more.
constexpr size_t first_capacity = 32;

size_t mapping_size(size_t capacity) {
    return capacity * sizeof(Watched) + capacity / 2 * sizeof(int);
}

} // namespace

WatchTable::~WatchTable() {
    if (places_ != nullptr) {
        munmap(places_, mapped_);
    }
}

size_t WatchTable::home_of(int index) const {
    // Fibonacci hashing: the indexes of a host are mostly consecutive small numbers.
    const uint64_t mixed = static_cast<uint32_t>(index) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(mixed >> 32) & (capacity_ - 1);
}

Watched* WatchTable::find(int index) {
    if (count_ == 0) {
        return nullptr;
    }
    for (size_t at = home_of(index);; at = (at + 1) & (capacity_ - 1)) {
        if (places_[at].index == index) {
            return &places_[at];
        }
        if (places_[at].index == 0) {
            return nullptr; // never full: a free place ends every probe
        }
    }
}

Watched* WatchTable::place_for(int index) {
    size_t at = home_of(index);
    while (places_[at].index != 0) {
        at = (at + 1) & (capacity_ - 1);
    }
    ++count_;
    return &places_[at];
}

int WatchTable::grow() {
    const size_t capacity = capacity_ == 0 ? first_capacity : capacity_ * 2;
    const size_t bytes = mapping_size(capacity);
    // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes -1, as mmap(2) asks
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return errno;
    }
    Watched* old_places = places_;
    const size_t old_capacity = capacity_;
    const size_t old_mapped = mapped_;
    places_ = static_cast<Watched*>(mapped); // zero: every place free
    order_ = reinterpret_cast<int*>(places_ + capacity);
    capacity_ = capacity;
    mapped_ = bytes;
    count_ = 0;
    for (size_t i = 0; i < old_capacity; ++i) {
        if (old_places[i].index != 0) {
            *place_for(old_places[i].index) = old_places[i];
        }
    }
    if (old_places != nullptr) {
        munmap(old_places, old_mapped);
    }
    return 0;
}

Watched* WatchTable::add(int index, int& error) {
    if ((count_ + 1) * 2 > capacity_) {
        if (const int failed = grow(); failed != 0) {
            error = failed;
            return nullptr;
        }
    }
    Watched* place = place_for(index);
    *place = {};
    place->index = index;
    return place;
}

void WatchTable::remove(Watched& link) {
    const size_t mask = capacity_ - 1;
    size_t hole = static_cast<size_t>(&link - places_);
    // Each link further along the probe moves back into the hole unless its home lies
    // between the hole and itself: every probe then still reaches its link.
    for (size_t next = (hole + 1) & mask; places_[next].index != 0; next = (next + 1) & mask) {
        const size_t home = home_of(places_[next].index);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            places_[hole] = places_[next];
            hole = next;
        }
    }
    places_[hole].index = 0;
    --count_;
}

const int* WatchTable::unseen_in_order(size_t& count) {
    count = 0;
    for (const Watched& link : *this) {
        if (link.index != 0 && !link.seen) {
            order_[count++] = link.index;
        }
    }
    std::sort(order_, order_ + count);
    return order_;
}
