#include "trelko/logreader/ring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace trelko {
namespace {

// The items a ring holds, oldest first, as its walk gives them.
std::vector<int> walked(const SlotRing<int>& ring) { return {ring.begin(), ring.end()}; }

// A ring of each kind against the plain model of the newest `most` items:
// random pushes, in place and whole, and random drops.
TEST(SlotRing, HoldsTheNewestItemsOldestFirstThroughPushesAndDrops) {
    struct Case {
        const char* name;
        std::size_t most;
        bool growing;
    };
    const Case cases[] = {
        {"made at once, 1", 1, false}, {"made at once, 2", 2, false}, {"made at once, 7", 7, false},
        {"growing, 0", 0, true},       {"growing, 1", 1, true},       {"growing, 2", 2, true},
        {"growing, 7", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotRing<int> ring = c.growing ? SlotRing<int>::growing(c.most) : SlotRing<int>(static_cast<long>(c.most));
        ASSERT_EQ(ring.most(), c.most);
        std::deque<int> model;
        std::mt19937 random(static_cast<unsigned>(c.most * 2 + (c.growing ? 1 : 0)));
        for (int step = 0; step < 2000; ++step) {
            const auto what = random() % 10;
            if (what < 4) {
                ring.incoming() = step;
                ring.push();
                model.push_back(step);
            } else if (what < 8) {
                ring.push(step);
                model.push_back(step);
            } else {
                const int modulus = static_cast<int>(random() % 3 + 2);
                ring.erase_if([&](int v) { return v % modulus == 0; });
                std::erase_if(model, [&](int v) { return v % modulus == 0; });
            }
            while (model.size() > c.most) model.pop_front();
            ASSERT_EQ(ring.kept(), model.size()) << "step " << step;
            ASSERT_EQ(walked(ring), std::vector<int>(model.begin(), model.end())) << "step " << step;
            for (std::size_t k = 0; k < model.size(); ++k) {
                ASSERT_EQ(ring.newest(k), model[model.size() - 1 - k]);
                ASSERT_EQ(ring.oldest(k), model[k]);
            }
        }
    }
}

// The caller table reads rows never pushed: a ring made at once has them,
// as they were made.
TEST(SlotRing, MadeAtOnceHasEverySlotBeforeAnyPush) {
    SlotRing<std::string> ring(3);
    EXPECT_EQ(ring.kept(), 0u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(ring.newest(k), "");
    ring.push("a");
    EXPECT_EQ(ring.newest(0), "a");
    EXPECT_EQ(ring.newest(1), "");
    // A total below one keeps one, as the caller table's row 1.
    SlotRing<int> one(0);
    one.push(5);
    one.push(6);
    EXPECT_EQ(walked(one), std::vector<int>({6}));
}

// An item that counts the slots made.
struct Counted {
    Counted() { ++made; }
    Counted(const Counted&) = default;
    Counted& operator=(const Counted&) = default;
    static inline int made = 0;
};

// A growing ring makes its slots as items come: the items kept and the
// incoming slot, no more, until it is full.
TEST(SlotRing, GrowingMakesASlotAnItemUntilFull) {
    Counted::made = 0;
    SlotRing<Counted> ring = SlotRing<Counted>::growing(4);
    EXPECT_EQ(Counted::made, 1);  // the incoming slot
    for (int i = 1; i <= 10; ++i) {
        ring.push();
        EXPECT_EQ(Counted::made, std::min(i, 4) + 1) << "after " << i << " pushes";
    }
    EXPECT_EQ(ring.kept(), 4u);
}

// Walked items may be changed in place.
TEST(SlotRing, AWalkChangesTheItemsInPlace) {
    SlotRing<int> ring = SlotRing<int>::growing(3);
    for (int i = 1; i <= 5; ++i) ring.push(i);
    for (int& v : ring) v *= 10;
    EXPECT_EQ(walked(ring), std::vector<int>({30, 40, 50}));
}

}  // namespace
}  // namespace trelko
