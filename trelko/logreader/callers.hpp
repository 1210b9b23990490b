// The caller table: the newest callers, row 1 the newest, each row the facts
// of its record.
#pragma once

#include "trelko/logreader/record.hpp"
#include "trelko/logreader/ring.hpp"

namespace trelko {

class CallerTable {
public:
    // Room for the rows 1 to `total`; a shift moves them down by one, the old
    // row `total` falling out. With `total` at 1 or less nothing moves.
    explicit CallerTable(long total) : rows_(total) {}

    void shift() { rows_.push(); }
    // The record that the next push makes row 1, to be filled by the
    // reader first: a slot of its own, so that a reading that ends without
    // another record may have written to it.
    RawRecord& incoming() { return rows_.incoming().raw; }
    // Shifts, and row 1 is the incoming record.
    void push() {
        rows_.push();
        rows_.newest(0).extracted = false;
    }
    // Row 1 given whole, its facts made elsewhere (after a shift).
    void place1(Record rec);

    // The facts of a row. They are cut from the record when first asked
    // for, so a record that falls out of the table costs no extracting.
    const Record& row(long r) const;

private:
    // Rotating the ring is the shift: the incoming slot becomes row 1, and
    // the old row `total` the slot the next record comes into.
    struct Slot {
        RawRecord raw;
        mutable Record rec;
        mutable bool extracted = true;  // an unused row is empty
    };

    SlotRing<Slot> rows_;  // row 1 the newest
};

}  // namespace trelko
