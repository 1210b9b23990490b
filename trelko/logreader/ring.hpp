// The newest records of a reading: a ring of `total` slots and one more, the
// incoming slot, which the reader fills in place before push() makes it the
// newest. Nothing is copied or allocated per record, and a reading that ends
// without another record may have written to the incoming slot.
//
// The caller table keeps its rows in one, a reading of a part on a thread
// the records it found. (--explain keeps its lists in rings of another kind,
// explain/watch.cpp, which grow as items come.)
#pragma once

#include <cstddef>
#include <vector>

namespace trelko {

template <typename T>
class SlotRing {
public:
    // Room for `total` items (at least one).
    explicit SlotRing(long total) : slots_(static_cast<std::size_t>(total > 1 ? total : 1) + 1) {}

    T& incoming() { return slots_[free_]; }
    // The incoming item becomes the newest; the oldest, when the ring is
    // full, gives its slot to the next incoming one.
    void push() {
        free_ = free_ + 1 == slots_.size() ? 0 : free_ + 1;
        ++pushed_;
    }
    // The items pushed, up to `total`.
    std::size_t kept() const { return pushed_ < slots_.size() ? pushed_ : slots_.size() - 1; }
    // The k-th newest, from 0, for k up to `total` - 1, whether pushed yet
    // or not (a slot never pushed holds what it was made with).
    T& newest(std::size_t k) { return slots_[back(k)]; }
    const T& newest(std::size_t k) const { return slots_[back(k)]; }
    // The i-th oldest of the items kept.
    const T& oldest(std::size_t i) const { return newest(kept() - 1 - i); }

private:
    std::size_t back(std::size_t k) const {
        const std::size_t n = slots_.size();
        return free_ > k ? free_ - 1 - k : free_ + n - 1 - k;
    }

    std::vector<T> slots_;
    std::size_t free_ = 0;  // the incoming slot
    std::size_t pushed_ = 0;
};

}  // namespace trelko
