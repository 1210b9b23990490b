#include <algorithm>
#include <cstdint>

#include "trelko/logreader/record.hpp"
#include "trelko/platform/cp437.hpp"

namespace trelko {

namespace {

constexpr auto npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != npos; }

// Index arithmetic on header lines is signed: short lines reach below 0.
long length_of(std::string_view s) { return static_cast<long>(s.size()); }

// Where the extractors cut a header line ("14:05 Ann Tester [20] - Lakeside,
// XY at 2400 bps 03/15/93"), counted from 0:
constexpr std::size_t kOnWidth = 5;     // the log-on time: the first characters
constexpr std::size_t kNameAt = 6;      // the name: from here up to "[",
constexpr std::size_t kNameWidth = 25;  // at most this many characters
constexpr long kDateWidth = 8;          // the date: the characters before the line end
// The location follows "] -" where that begins at kLastDashAt at the
// latest, else as if it began at kNoDashAt; it begins kFromSkip on (past
// "] - ") and runs up to " at" (" on" for a local login), at most
// kFromWidth characters, searched no nearer the line's end than kFromTail.
constexpr long kLastDashAt = 70;
constexpr long kNoDashAt = 71;
constexpr long kFromSkip = 4;
constexpr long kFromWidth = 30;
constexpr long kFromTail = 5;
constexpr std::size_t kNameAndFromWidth = 39;  // the name and the location together
// The speed: from the blank before " bps ", sought at most kSpeedReach
// characters back, up to that blank; a cell of kSpeedCell characters.
constexpr long kSpeedReach = 11;
constexpr std::size_t kSpeedCell = 6;
// The speed cell of a local call: four lines between blanks.
constexpr std::string_view kLocalSpeed = cp437::text<' ', cp437::kLineHorizontal, cp437::kLineHorizontal,
                                                     cp437::kLineHorizontal, cp437::kLineHorizontal, ' '>;
static_assert(kLocalSpeed.size() == kSpeedCell);
// The minutes: from kMinutesSkip after "d:" (past its blank), at most kMinutesWidth.
constexpr std::size_t kMinutesSkip = 3;
constexpr std::size_t kMinutesWidth = 4;

}  // namespace

void blank_controls(std::string& text) {
    for (char& c : text)
        if ((c >= 1 && c <= 31) || c == 127 || c == '@') c = ' ';
}

void geton(std::string_view h, Record& rec) {
    // Stopping at the line end, padded with blanks.
    std::string_view on = h.substr(0, std::min<std::size_t>(kOnWidth, h.size()));
    on = on.substr(0, std::min(on.size(), on.find('\n')));
    rec.on.assign(on);
    rec.on.resize(kOnWidth, ' ');
}

void getname(std::string_view h, Record& rec) {
    // Up to the first "[", the line end or the most characters.
    rec.name.clear();
    for (std::size_t i = kNameAt; i < h.size() && h[i] != '[' && h[i] != '\n' && rec.name.size() < kNameWidth; ++i)
        rec.name.push_back(h[i]);
}

void find_date(std::string_view h, Record& rec) {
    // The last character, len - 1, is taken for the line end.
    const long len = length_of(h);
    const long last = len - 2;
    const long first = std::max(0L, last - (kDateWidth - 1));
    if (last < first)
        rec.date.clear();
    else
        rec.date.assign(h.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
}

void getfrom(std::string_view h, Record& rec) {
    const long len = length_of(h);
    const std::size_t dash = h.find("] -");
    const long s = (dash != npos && dash <= kLastDashAt) ? static_cast<long>(dash) : kNoDashAt;
    const long at = s + kFromSkip;
    const std::string_view delim = contains(h, "locally") ? " on" : " at";
    long q = s;
    for (;; ++q) {
        if (q > len - kFromTail) break;  // not tested
        if (h.substr(static_cast<std::size_t>(q), delim.size()) == delim) break;
        if (q == at + kFromWidth) break;  // none in reach: the location is cut there
    }
    if (q - 1 < at)
        rec.from.clear();
    else
        rec.from.assign(h.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(q - at)));
    if (rec.name.size() + rec.from.size() > kNameAndFromWidth) rec.from.resize(kNameAndFromWidth - rec.name.size());
}

void getbps(std::string_view h, Record& rec) {
    if (contains(h, "on locally")) {
        rec.bps = kLocalSpeed;
        return;
    }
    const std::size_t found = h.find(" bps ");
    if (found == npos) {
        rec.bps.assign(kSpeedCell, ' ');
        return;
    }
    // Without a blank in reach the cell is too long (" ???? ").
    const long p = static_cast<long>(found);
    long b = std::max(0L, p - (kSpeedReach + 1));
    for (long i = p - 1; i >= std::max(0L, p - kSpeedReach); --i) {
        if (h[static_cast<std::size_t>(i)] == ' ') {
            b = i;
            break;
        }
    }
    std::string& bps = rec.bps;
    bps.assign(h.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(p - b + 1)));
    blank_controls(bps);  // before the cell's own codes are added
    switch (bps.size()) {
        case 1:
        case 2:
        case 6: break;
        case 3:
        case 4:
        case 5: bps.insert(bps.begin(), kSpeedCell - bps.size(), ' '); break;
        case 7:  // 14400 shows as 14.4
            bps[4] = bps[3];
            bps[3] = '.';
            bps[5] = ' ';
            bps.resize(kSpeedCell);
            break;
        case 8:  // 115200 shows as 115k
            bps.resize(4);
            bps += "@1B@k ";
            break;
        default: bps = " ???? "; break;
    }
}

void logoff_fields(std::string_view t, Record& rec) {
    if (contains(t, "DROPPING CARRIER")) rec.bps = "@14@*@1F@" + rec.bps.substr(1);
    // The minutes stand behind the first "d:" (from position 1 on), up to
    // the next blank or the line end, at most 4 characters.
    rec.time_online.clear();
    const std::size_t x = t.find("d:", 1);
    if (x == npos) return;
    for (std::size_t i = x + kMinutesSkip; i < t.size() && t[i] != ' ' && t[i] != '\n'; ++i) {
        if (rec.time_online.size() == kMinutesWidth) break;
        rec.time_online.push_back(t[i]);
    }
}

Record fields_of(const RawRecord& raw) {
    Record rec;
    geton(raw.header, rec);
    getname(raw.header, rec);
    find_date(raw.header, rec);
    getfrom(raw.header, rec);
    getbps(raw.header, rec);
    rec.newuser = raw.newuser;
    logoff_fields(raw.logoff, rec);
    // What the log gave goes to other callers' screens: no control byte or
    // display code of the host may come with it.
    for (std::string* field : {&rec.on, &rec.name, &rec.from, &rec.date, &rec.time_online}) blank_controls(*field);
    return rec;
}

}  // namespace trelko
