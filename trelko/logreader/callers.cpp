/*
 * Stores a row's facts ready-made, or extracts them once on demand.
 */
#include "trelko/logreader/callers.hpp"

#include <utility>

namespace trelko {

void CallerTable::place1(Record rec) {
    Slot& s = rows_.newest(0);
    s.rec = std::move(rec);
    // Otherwise row() would overwrite rec from the slot's raw record.
    s.extracted = true;
}

const Record& CallerTable::row(long r) const {
    // Row 1 is newest(0).
    const Slot& s = rows_.newest(static_cast<std::size_t>(r - 1));
    if (!s.extracted) {
        s.rec = fields_of(s.raw);
        s.extracted = true;
    }
    return s.rec;
}

}  // namespace trelko
