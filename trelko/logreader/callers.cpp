#include "trelko/logreader/callers.hpp"

#include "trelko/logreader/logreader.hpp"

namespace trelko {

CallerTable::CallerTable(long total) : rows_(static_cast<std::size_t>(total > 1 ? total : 1)) {}

void CallerTable::shift() {
    // Rotating the ring is the shift: the slot that held row `total` becomes
    // row 1 and is overwritten by the next record.
    if (rows_.size() > 1) head_ = (head_ + rows_.size() - 1) % rows_.size();
}

void CallerTable::compose(const Record& rec) {
    CallerRow& r = row(1);
    std::string& c = r.caller;
    c.assign("@1F@");
    c += rec.on;
    c += "@1A@   ";
    c[14] = static_cast<char>(179);
    if (rec.newuser == 1) c[15] = '*';
    c += "@1E@";
    c += rec.name;
    c += "@17@(@1E@";
    c += rec.from;
    c += "@17@)";
    if (c.size() < 73) c.append(73 - c.size(), ' ');
    r.baud = rec.bps;
    r.logged = rec.time_online;
}

}  // namespace trelko
