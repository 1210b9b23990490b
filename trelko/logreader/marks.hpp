// The marks of a reading of a part of the log (see parallel.hpp): the places
// where it took a separator line. A part's first reading keeps its first
// marks; a reading of the part again, from the state the part before really
// ended in, stops at the first of its own marks that the first reading also
// has, since from there on the two read the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace trelko {

// A separator line taken: the reading then stands at `offset` expecting a
// header line, with `accepted` records returned and `headers` header lines
// read before. Two readings that stand so at the same offset read the same
// from there on.
struct Mark {
    std::uint64_t offset = 0;
    std::int64_t accepted = 0;
    std::int64_t headers = 0;
};

class Marks {
public:
    // Keeps the first `most` marks of the reading.
    void keep_first(std::size_t most) {
        to_keep_ = most;
        kept_.reserve(most);  // nothing allocated per record
    }
    // Stops the reading at the first of its marks that `other` (sorted by
    // offset, and outliving the reading) also holds.
    void stop_at(const std::vector<Mark>& other) {
        meet_ = &other;
        next_meet_ = 0;
    }

    // The reading took a separator line and stands at `mark`: true when it
    // stops there, met() then telling which of `other` it is.
    bool taken(const Mark& mark) {
        if (to_keep_ != 0) {
            kept_.push_back(mark);
            --to_keep_;
        }
        return meet_ != nullptr && meets(mark.offset);
    }

    // The marks kept, in the order of the log, and given away.
    std::vector<Mark> take_kept() { return std::move(kept_); }
    // After taken() returned true: other[met()].offset is where the reading stopped.
    std::size_t met() const { return next_meet_; }

private:
    bool meets(std::uint64_t here) {
        const std::vector<Mark>& other = *meet_;
        while (next_meet_ < other.size() && other[next_meet_].offset < here) ++next_meet_;
        return next_meet_ < other.size() && other[next_meet_].offset == here;
    }

    std::vector<Mark> kept_;
    std::size_t to_keep_ = 0;  // kept_.size() + to_keep_ is the `most` asked for
    const std::vector<Mark>* meet_ = nullptr;
    std::size_t next_meet_ = 0;  // the first of *meet_ not passed yet
};

}  // namespace trelko
