#include "trelko/explain/shown.hpp"

#include <algorithm>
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

std::string shown_line(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return shown(line);
}

std::size_t edit_distance_ignoring_case(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = lower_ascii(a[i - 1]) == lower_ascii(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::size_t distance_within(std::string_view text, std::string_view name) {
    // Columns follow the name: a match may begin and end anywhere in it.
    std::vector<std::size_t> column(text.size() + 1);
    for (std::size_t i = 0; i <= text.size(); ++i) column[i] = i;
    std::size_t best = column[text.size()];
    for (std::size_t j = 1; j <= name.size(); ++j) {
        std::size_t diagonal = column[0];
        column[0] = 0;
        for (std::size_t i = 1; i <= text.size(); ++i) {
            const std::size_t left = column[i];
            const bool same = lower_ascii(text[i - 1]) == lower_ascii(name[j - 1]);
            column[i] = std::min({column[i] + 1, column[i - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = left;
        }
        best = std::min(best, column[text.size()]);
    }
    return best;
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
