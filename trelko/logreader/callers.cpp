#include "trelko/logreader/callers.hpp"

namespace trelko {

CallerRow compose(const Record& rec) {
    CallerRow r;
    std::string& c = r.caller;
    c.reserve(80);
    c.assign("@1F@");
    c += rec.on;
    c += "@1A@   ";
    c[14] = static_cast<char>(179);
    if (rec.newuser) c[15] = '*';
    c += "@1E@";
    c += rec.name;
    c += "@17@(@1E@";
    c += rec.from;
    c += "@17@)";
    if (c.size() < 73) c.append(73 - c.size(), ' ');
    r.baud = rec.bps;
    r.logged = rec.time_online;
    r.date = rec.date;
    return r;
}

CallerTable::CallerTable(long total) : slots_(static_cast<std::size_t>(total > 1 ? total : 1) + 1) {
    for (Slot& s : slots_) s.composed = true;  // an unused row is empty
}

void CallerTable::shift() {
    // Rotating the ring is the shift: the incoming slot becomes row 1, and
    // the old row `total` the slot the next record comes into.
    head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
}

RawRecord& CallerTable::incoming() { return slots_[slot(static_cast<long>(slots_.size()))].raw; }

void CallerTable::push() {
    shift();
    slots_[slot(1)].composed = false;
}

void CallerTable::place1(CallerRow row) {
    Slot& s = slots_[slot(1)];
    s.row = std::move(row);
    s.composed = true;
}

const CallerRow& CallerTable::row(long r) const {
    const Slot& s = slots_[slot(r)];
    if (!s.composed) {
        s.row = compose(fields_of(s.raw));
        s.composed = true;
    }
    return s.row;
}

}  // namespace trelko
