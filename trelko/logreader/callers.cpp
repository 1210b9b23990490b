/*
 * Composes display rows from raw records on first request and caches them in their slots.
 */
#include "trelko/logreader/callers.hpp"

#include "trelko/platform/cp437.hpp"

namespace trelko {

CallerRow compose(const Record& rec) {
    CallerRow r;
    std::string& c = r.caller;
    c.reserve(80);
    c.assign("@1F@");
    c += rec.on;
    c += "@1A@   ";
    // geton makes the time five characters, so the three blanks are 13 to 15.
    c[14] = cp437::byte(cp437::kLineVertical);  // between the time and the new-user mark
    if (rec.newuser) c[15] = '*';
    c += "@1E@";
    c += rec.name;
    c += "@17@(@1E@";
    c += rec.from;
    c += "@17@)";
    // Fixed parts and time take 34 characters, getfrom caps name plus location at 39: together 73.
    if (c.size() < 73) c.append(73 - c.size(), ' ');
    r.baud = rec.bps;
    r.logged = rec.time_online;
    r.date = rec.date;
    return r;
}

void CallerTable::place1(CallerRow row) {
    Slot& s = rows_.newest(0);
    s.row = std::move(row);
    // Keeps row() from composing over it from the slot's raw record.
    s.composed = true;
}

const CallerRow& CallerTable::row(long r) const {
    const Slot& s = rows_.newest(static_cast<std::size_t>(r - 1));
    if (!s.composed) {
        s.row = compose(fields_of(s.raw));
        s.composed = true;
    }
    return s.row;
}

}  // namespace trelko
