#include "trelko/explain/shown.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

std::string shown(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32) {
            out += '^';
            out += static_cast<char>('@' + c);
        } else if (c == 127) {
            out += "^?";
        } else if (c < 128) {
            out += ch;
        } else {
            append_utf8(out, cp437_to_unicode(c));
        }
    }
    return out;
}

std::string quoted(std::string_view bytes) { return "\"" + shown(bytes) + "\""; }

std::string shown_line(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return shown(line);
}

namespace {

std::size_t above(std::size_t bound) { return bound + 1; }

// How many characters of `a` (ASCII case ignored) `b` does not hold at all:
// each of them costs an edit, whatever else is done.
std::size_t missing_from(std::string_view a, std::string_view b) {
    std::array<bool, 256> in_b{};
    for (char c : b) in_b[static_cast<unsigned char>(lower_ascii(c))] = true;
    std::size_t missing = 0;
    for (char c : a)
        if (!in_b[static_cast<unsigned char>(lower_ascii(c))]) ++missing;
    return missing;
}

// The edit table of `a` (its rows) against `b` (its columns), a row at a
// time; `within`: a match of `a` may begin and end anywhere in `b`. Every
// edit path crosses each row, so a row's least entry never falls: past the
// bound, the table stops.
std::size_t edit_table(std::string_view a, std::string_view b, std::size_t bound, bool within) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = within ? 0 : j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t least = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            const bool same = lower_ascii(a[i - 1]) == lower_ascii(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
            least = std::min(least, row[j]);
        }
        if (least > bound) return above(bound);
    }
    return std::min(within ? *std::min_element(row.begin(), row.end()) : row[b.size()], above(bound));
}

}  // namespace

std::size_t edit_distance_ignoring_case(std::string_view a, std::string_view b, std::size_t bound) {
    // Each character more in one text, and each that the other lacks, costs an edit.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return above(bound);
    if (bound < kNoBound && (missing_from(a, b) > bound || missing_from(b, a) > bound)) return above(bound);
    return edit_table(a, b, bound, false);
}

std::size_t distance_within(std::string_view text, std::string_view name, std::size_t bound) {
    // Each character of the text beyond the name's length, and each that the
    // name lacks, costs an edit.
    if (text.size() > name.size() && text.size() - name.size() > bound) return above(bound);
    if (bound < kNoBound && missing_from(text, name) > bound) return above(bound);
    return edit_table(text, name, bound, true);
}

std::vector<std::string> nearest_names(std::string_view text, const std::vector<std::string>& names,
                                       std::size_t count) {
    struct Near {
        std::size_t within, whole;
        const std::string* name;
    };
    std::vector<Near> best;  // nearest first; of equals, the earlier name first
    auto place = [&](const Near& n) {
        const auto at = std::upper_bound(best.begin(), best.end(), n, [](const Near& a, const Near& b) {
            return a.within != b.within ? a.within < b.within : a.whole < b.whole;
        });
        best.insert(at, n);
        if (best.size() > count) best.pop_back();
    };
    if (count == 0) return {};
    for (const std::string& name : names) {
        if (best.size() < count) {
            place({distance_within(text, name), edit_distance_ignoring_case(text, name), &name});
            continue;
        }
        // A later name beats the last of them only by being nearer.
        const Near& last = best.back();
        const std::size_t within = distance_within(text, name, last.within);
        if (within > last.within) continue;
        if (within < last.within) {
            place({within, edit_distance_ignoring_case(text, name), &name});
            continue;
        }
        if (last.whole == 0) continue;
        const std::size_t whole = edit_distance_ignoring_case(text, name, last.whole - 1);
        if (whole < last.whole) place({within, whole, &name});
    }
    std::vector<std::string> out;
    out.reserve(best.size());
    for (const Near& n : best) out.push_back(*n.name);
    return out;
}

bool holds_ignoring_case(std::string_view text, std::string_view lower_part) {
    if (lower_part.empty()) return true;
    if (text.size() < lower_part.size()) return false;
    for (std::size_t i = 0; i + lower_part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < lower_part.size() && lower_ascii(text[i + k]) == lower_part[k]) ++k;
        if (k == lower_part.size()) return true;
    }
    return false;
}

}  // namespace trelko
