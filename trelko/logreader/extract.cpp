#include <algorithm>
#include <cstdint>

#include "trelko/logreader/record.hpp"

namespace trelko {

namespace {

constexpr auto npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != npos; }

// Index arithmetic on header lines is signed: short lines reach below 0.
long length_of(std::string_view s) { return static_cast<long>(s.size()); }

// Where the extractors cut a header line ("14:05 Ann Tester [20] - Lakeside,
// XY at 2400 bps 03/15/93"), counted from 0: the log-on time is its first
// kOnWidth characters, the name runs from kNameAt up to "[" (at most
// kNameWidth characters), the date is the kDateWidth characters before the
// line end.
constexpr std::size_t kNameAt = 6;
// The location follows "] -" where that begins at kLastDashAt at the
// latest, else as if it began at kNoDashAt; it begins kFromSkip on (past
// "] - ") and runs up to " at" (" on" for a local login), at most
// kFromWidth characters, searched no nearer the line's end than kFromTail.
constexpr long kLastDashAt = 70;
constexpr long kNoDashAt = 71;
constexpr long kFromSkip = 4;
constexpr long kFromWidth = 30;
constexpr long kFromTail = 5;
// The speed: from the blank before " bps ", sought at most kSpeedReach
// characters back, up to " bps ". Of six characters the first three and the
// fourth stand, a point between them (" 14400" is " 14.4" thousand); of seven
// the first four stand for thousands; eight or more are too long.
constexpr long kSpeedReach = 11;
constexpr std::size_t kSpeedWithPoint = 6;
constexpr std::size_t kSpeedInThousands = 7;
constexpr std::size_t kThousandsShown = 4;
// The minutes: from kMinutesSkip after "d:" (past its blank), at most kMinutesWidth.
constexpr std::size_t kMinutesSkip = 3;

}  // namespace

void blank_controls(std::string& text) {
    for (char& c : text)
        if ((c >= 1 && c <= 31) || c == 127 || c == '@') c = ' ';
}

void geton(std::string_view h, Record& rec) {
    // Stopping at the line end.
    std::string_view on = h.substr(0, std::min<std::size_t>(kOnWidth, h.size()));
    on = on.substr(0, std::min(on.size(), on.find('\n')));
    rec.on.assign(on);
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
    const long first = std::max(0L, last - (static_cast<long>(kDateWidth) - 1));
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
    rec.speed.clear();
    rec.speed_form = SpeedForm::none;
    rec.local = contains(h, "on locally");
    if (rec.local) return;
    const std::size_t found = h.find(" bps ");
    if (found == npos) return;
    // Without a blank in reach the speed is too long.
    const long p = static_cast<long>(found);
    long b = std::max(0L, p - (kSpeedReach + 1));
    for (long i = p - 1; i >= std::max(0L, p - kSpeedReach); --i) {
        if (h[static_cast<std::size_t>(i)] == ' ') {
            b = i;
            break;
        }
    }
    std::string& speed = rec.speed;
    speed.assign(h.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(p - b)));
    rec.speed_form = SpeedForm::given;
    if (speed.size() == kSpeedWithPoint) {  // " 14400" is " 14.4"
        speed[4] = speed[3];
        speed[3] = '.';
        speed.resize(kSpeedWithPoint - 1);
    } else if (speed.size() == kSpeedInThousands) {  // " 115200" is " 115" thousand
        speed.resize(kThousandsShown);
        rec.speed_form = SpeedForm::thousands;
    } else if (speed.size() > kSpeedInThousands) {
        speed.clear();
        rec.speed_form = SpeedForm::too_long;
    }
}

void logoff_fields(std::string_view t, Record& rec) {
    rec.lost_carrier = contains(t, "DROPPING CARRIER");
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
    for (std::string* field : {&rec.on, &rec.name, &rec.from, &rec.speed, &rec.date, &rec.time_online})
        blank_controls(*field);
    return rec;
}

}  // namespace trelko
