// The values of a configuration as a run reads them: the count, and the
// configuration a new board starts with.
#include <cctype>

#include "trelko/config/config.hpp"
#include "trelko/platform/ascii.hpp"

namespace trelko {

Config starting_config() {
    Config cfg;
    cfg.title_bar = "Last Callers";
    cfg.actpath = "activity.log";
    cfg.outpath = "lastcall.bbs";
    cfg.showlocal = "YES";
    cfg.pause = "NO";
    cfg.total = 10;
    cfg.string = "10\n";  // the count line as a load leaves it
    return cfg;
}

CallerCount read_count(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    CallerCount count;
    count.number = i < text.size() && is_ascii_digit(text[i]);
    long value = 0;
    for (; i < text.size() && is_ascii_digit(text[i]); ++i)
        if (value <= kMaxCallers) value = value * 10 + (text[i] - '0');  // past 90 it stays past 90
    // A count below 1 would list no caller: it is read as the most.
    count.in_range = count.number && !negative && value >= 1 && value <= kMaxCallers;
    if (count.in_range) count.total = value;
    return count;
}

}  // namespace trelko
