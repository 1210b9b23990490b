// The caller table: the newest callers, row 1 the newest, each row in the
// form the bulletin shows it.
#pragma once

#include <string>
#include <vector>

#include "trelko/logreader/record.hpp"
#include "trelko/logreader/ring.hpp"

namespace trelko {

struct CallerRow {
    std::string caller;  // the display line, 73 characters with its colour codes
    std::string baud;    // the speed cell
    std::string logged;  // minutes online
    std::string date;    // the date of the record, 8 characters
};

// The display line and the cells of a record.
CallerRow compose(const Record& rec);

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
        rows_.newest(0).composed = false;
    }
    // Row 1 given whole, as composed elsewhere (after a shift).
    void place1(CallerRow row);

    // A row as the bulletin shows it. Rows are composed when first asked
    // for, so a record that falls out of the table costs no composing.
    const CallerRow& row(long r) const;

private:
    // Rotating the ring is the shift: the incoming slot becomes row 1, and
    // the old row `total` the slot the next record comes into.
    struct Slot {
        RawRecord raw;
        mutable CallerRow row;
        mutable bool composed = true;  // an unused row is empty
    };

    SlotRing<Slot> rows_;  // row 1 the newest
};

}  // namespace trelko
