// The newest items of a sequence: a ring of slots for up to `most` items
// and one more, the incoming slot, which the caller fills in place before
// push() makes it the newest. The oldest item, once the ring holds `most`,
// gives its slot to the next incoming one, so nothing is copied or
// allocated per item; a reading that ends without another item may have
// written to the incoming slot.
//
// The caller table keeps its rows in one, a reading of a part on a thread
// the records it found, --explain (explain/watch.cpp) its lists. The reader's
// rings make all their slots at once; --explain's grow as items come, so that
// the watch of a small part holds little.
//
// What a reader can check: kept() <= most() at all times; the kept items
// are newest(0) .. newest(kept() - 1), and oldest(i) == newest(kept() - 1 - i);
// incoming() is none of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace trelko {

template <typename T>
class SlotRing {
public:
    // Up to `total` items (at least one), every slot made now: a slot never
    // pushed holds what it was made with.
    explicit SlotRing(long total) : most_(static_cast<std::size_t>(total > 1 ? total : 1)), slots_(most_ + 1) {}
    // Up to `most` items (none at 0), a slot made as each item comes
    // until there are `most`.
    static SlotRing growing(std::size_t most) { return SlotRing(most, 1); }

    T& incoming() { return slots_[free_]; }
    // The incoming item becomes the newest.
    void push() {
        ++pushed_;
        if (++free_ == slots_.size()) [[unlikely]]
            come_round();
    }
    // The same with `item` as the incoming item.
    void push(T item) {
        incoming() = std::move(item);
        push();
    }
    std::size_t most() const { return most_; }
    // The items pushed, up to `most`.
    std::size_t kept() const { return pushed_ < slots_.size() ? pushed_ : slots_.size() - 1; }
    // The k-th newest, from 0: one of the kept items for k below kept(); in
    // a ring whose slots were all made at once, any k below most().
    T& newest(std::size_t k) { return slots_[back(k)]; }
    const T& newest(std::size_t k) const { return slots_[back(k)]; }
    // The i-th oldest of the items kept.
    T& oldest(std::size_t i) { return newest(kept() - 1 - i); }
    const T& oldest(std::size_t i) const { return newest(kept() - 1 - i); }

    // The kept items, oldest first.
    template <typename Ring, typename Item>
    class Walk {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;
        Walk(Ring* ring, std::size_t i) : ring_(ring), i_(i) {}
        Item& operator*() const { return ring_->oldest(i_); }
        Item* operator->() const { return &ring_->oldest(i_); }
        Walk& operator++() {
            ++i_;
            return *this;
        }
        Walk operator++(int) {
            Walk was = *this;
            ++i_;
            return was;
        }
        bool operator==(const Walk& other) const { return i_ == other.i_; }

    private:
        Ring* ring_;
        std::size_t i_;
    };
    using iterator = Walk<SlotRing, T>;
    using const_iterator = Walk<const SlotRing, const T>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, kept()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, kept()}; }

    // Drops the kept items that `drop` is true of; the others stay, in order.
    template <typename Drop>
    void erase_if(Drop drop) {
        const std::size_t n = kept();
        if (n == 0) return;
        // The kept items to the front, oldest first, and the dropped ones out
        // of them: the slots after the last one left are free.
        std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(back(n - 1)), slots_.end());
        const auto left = std::remove_if(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(n), drop);
        pushed_ = static_cast<std::size_t>(left - slots_.begin());
        free_ = pushed_;
    }

private:
    SlotRing(std::size_t most, int made) : most_(most), slots_(static_cast<std::size_t>(made)) {}
    std::size_t back(std::size_t k) const {
        const std::size_t n = slots_.size();
        return free_ > k ? free_ - 1 - k : free_ + n - 1 - k;
    }
    // push() went past the last slot: on to the first, or, while the ring
    // is not full yet, to a new slot (never in a ring whose slots were all
    // made at once).
    __attribute__((noinline, cold)) void come_round() {
        if (slots_.size() <= most_)
            slots_.emplace_back();
        else
            free_ = 0;
    }

    std::size_t most_;
    std::vector<T> slots_;
    std::size_t free_ = 0;  // the incoming slot
    std::size_t pushed_ = 0;
};

}  // namespace trelko
