// The watch's table of links against a plain map: adds and removes in an order that makes
// long probes, so that a removal that breaks another link's probe or a growth that loses a
// link shows up.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "watch_table.h"

namespace {

void expect_same(WatchTable& table, const std::map<int, int>& model) {
    ASSERT_EQ(table.size(), model.size());
    for (const auto& [index, tag] : model) {
        const Watched* found = table.find(index);
        ASSERT_NE(found, nullptr) << index;
        EXPECT_EQ(found->settings.interface_kind, static_cast<uint32_t>(tag)) << index;
    }
}

TEST(WatchTable, FindsWhatItHoldsThroughGrowthAndRemovals) {
    WatchTable table;
    std::map<int, int> model;
    std::mt19937 random(7);
    // Indexes from a range a few times the links held, so that probes collide and wrap.
    std::uniform_int_distribution<int> index_of(1, 12000);
    for (int step = 0; step < 40000; ++step) {
        const int index = index_of(random);
        Watched* found = table.find(index);
        ASSERT_EQ(found != nullptr, model.count(index) == 1) << "step " << step;
        if (found != nullptr) {
            table.remove(*found);
            model.erase(index);
        } else if (model.size() < 4000) {
            int error = 0;
            Watched* place = table.add(index, error);
            ASSERT_NE(place, nullptr) << error;
            EXPECT_EQ(place->index, index);
            EXPECT_FALSE(place->seen);
            place->settings.interface_kind = static_cast<uint32_t>(step);
            model[index] = step;
        }
    }
    expect_same(table, model);
    for (int index = 1; index <= 12000; ++index) {
        EXPECT_EQ(table.find(index) != nullptr, model.count(index) == 1) << index;
    }
}

// Those not seen, in the order of their indexes, whatever the order of their places.
TEST(WatchTable, ListsTheUnseenInOrder) {
    WatchTable table;
    int error = 0;
    for (int index : {900, 3, 77, 12, 5000, 41}) {
        table.add(index, error)->seen = index == 77 || index == 5000;
    }
    size_t count = 0;
    const int* unseen = table.unseen_in_order(count);
    EXPECT_EQ(std::vector<int>(unseen, unseen + count), (std::vector<int>{3, 12, 41, 900}));
    WatchTable empty;
    empty.unseen_in_order(count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(empty.find(3), nullptr);
}

} // namespace
