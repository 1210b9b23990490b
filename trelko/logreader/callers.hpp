// The caller table: the newest callers, row 1 the newest, each row already in
// the form the bulletin shows it.
#pragma once

#include <string>
#include <vector>

namespace trelko {

struct Record;

struct CallerRow {
    std::string caller;  // the display line, 73 characters with its colour codes
    std::string baud;    // the speed cell
    std::string logged;  // minutes online
    std::string date;    // the date of the record, 8 characters
};

class CallerTable {
public:
    // Room for the rows 1 to `total`; a shift moves them down by one, the old
    // row `total` falling out. With `total` at 1 or less nothing moves.
    explicit CallerTable(long total);

    void shift();
    CallerRow& row(long r) { return rows_[slot(r)]; }
    const CallerRow& row(long r) const { return rows_[slot(r)]; }

    // Row 1 from the current record (its date is already there).
    void compose(const Record& rec);

private:
    std::size_t slot(long r) const {
        return (head_ + static_cast<std::size_t>(r - 1)) % rows_.size();
    }

    std::vector<CallerRow> rows_;
    std::size_t head_ = 0;  // the slot of row 1
};

}  // namespace trelko
