// The values of a configuration as a run reads them: the count, the
// local-logins setting, and the configuration a new board starts with.
#include <cctype>
#include <iterator>
#include <optional>

#include "trelko/config/config.hpp"
#include "trelko/platform/ascii.hpp"

namespace trelko {

Config starting_config() {
    Config cfg;
    cfg.title_bar = "Last Callers";
    cfg.actpath = "activity.log";
    cfg.outpath = "lastcall.bbs";
    cfg.showlocal = kYesWord;
    cfg.pause = kNoWord;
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

std::optional<LocalLogins> local_logins_word(std::string_view showlocal) {
    for (std::size_t i = 0; i < std::size(kLocalLoginWords); ++i)
        if (showlocal == kLocalLoginWords[i]) return static_cast<LocalLogins>(i);
    return std::nullopt;
}

LocalLogins local_logins(std::string_view showlocal) { return local_logins_word(showlocal).value_or(LocalLogins::yes); }

bool legend_shows_local(std::string_view showlocal) {
    return showlocal.find(kYesWord) != std::string_view::npos || showlocal.find(kOnlyWord) != std::string_view::npos;
}

}  // namespace trelko
