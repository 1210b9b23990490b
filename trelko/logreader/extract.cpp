#include <algorithm>
#include <cstdint>

#include "trelko/logreader/record.hpp"

namespace trelko {

namespace {

constexpr auto npos = std::string_view::npos;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != npos; }

// Index arithmetic on header lines is signed: short lines reach below 0.
long length_of(std::string_view s) { return static_cast<long>(s.size()); }

}  // namespace

void blank_controls(std::string& text) {
    for (char& c : text)
        if ((c >= 1 && c <= 31) || c == 127 || c == '@') c = ' ';
}

void geton(std::string_view h, Record& rec) {
    // The first 5 characters, stopping at the line end, padded with blanks.
    std::string_view on = h.substr(0, std::min<std::size_t>(5, h.size()));
    on = on.substr(0, std::min(on.size(), on.find('\n')));
    rec.on.assign(on);
    rec.on.resize(5, ' ');
}

void getname(std::string_view h, Record& rec) {
    // From position 6 up to the first "[", the line end or 25 characters.
    rec.name.clear();
    for (std::size_t i = 6; i < h.size() && h[i] != '[' && h[i] != '\n' && rec.name.size() < 25; ++i)
        rec.name.push_back(h[i]);
}

void find_date(std::string_view h, Record& rec) {
    // The 8 characters before the line end: positions len - 9 to len - 2.
    const long len = length_of(h);
    const long first = std::max(0L, len - 9);
    const long last = len - 2;
    if (last < first)
        rec.date.clear();
    else
        rec.date.assign(h.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
}

void getfrom(std::string_view h, Record& rec) {
    const long len = length_of(h);
    const std::size_t dash = h.find("] -");
    const long s = (dash != npos && dash <= 70) ? static_cast<long>(dash) : 71;
    const std::string_view delim = contains(h, "locally") ? " on" : " at";
    long q = s;
    for (;; ++q) {
        if (q > len - 5) break;  // not tested
        if (h.substr(static_cast<std::size_t>(q), 3) == delim) break;
        if (q == s + 34) break;  // none in reach: the location is cut at 30 characters
    }
    if (q - 1 < s + 4)
        rec.from.clear();
    else
        rec.from.assign(h.substr(static_cast<std::size_t>(s + 4), static_cast<std::size_t>(q - (s + 4))));
    if (rec.name.size() + rec.from.size() > 39) rec.from.resize(39 - rec.name.size());
}

void getbps(std::string_view h, Record& rec) {
    if (contains(h, "on locally")) {
        rec.bps = " \xC4\xC4\xC4\xC4 ";
        return;
    }
    const std::size_t found = h.find(" bps ");
    if (found == npos) {
        rec.bps = "      ";
        return;
    }
    const long p = static_cast<long>(found);
    long b = std::max(0L, p - 12);
    for (long i = p - 1; i >= std::max(0L, p - 11); --i) {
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
        case 3: bps.insert(bps.begin(), 3, ' '); break;
        case 4: bps.insert(bps.begin(), 2, ' '); break;
        case 5: bps.insert(bps.begin(), 1, ' '); break;
        case 7:  // 14400 shows as 14.4
            bps[4] = bps[3];
            bps[3] = '.';
            bps[5] = ' ';
            bps.resize(6);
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
    for (std::size_t i = x + 3; i < t.size() && t[i] != ' ' && t[i] != '\n' && rec.time_online.size() < 4; ++i)
        rec.time_online.push_back(t[i]);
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
