#include "trelko/explain/warnings.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "trelko/explain/shown.hpp"
#include "trelko/platform/dosname.hpp"
#include "trelko/platform/messages.hpp"
#include "trelko/platform/samefile.hpp"

namespace trelko {

namespace {

using Warnings = std::vector<Warning>;

// A file shorter than the line asked for has no entry, and the 0 returned then exceeds no width: a
// missing line gives no warning.
std::size_t length_of(const ConfigReading& r, std::size_t line) {
    return line < r.lengths.size() ? r.lengths[line] : 0;
}

// What a line of `field` longer than it keeps is told, for entry `k` of a
// list; nothing for the words and the count, whose texts are told below.
std::optional<std::string> long_line(const ConfigField& field, std::size_t k, std::size_t n) {
    const std::string has = " has " + std::to_string(n) + " characters: ";
    const std::string first = std::to_string(field.width);
    const std::string number = std::to_string(k + 1);
    switch (field.kind) {
        case FieldKind::text: return "the " + std::string(field.label) + has + "the bulletin shows its first " + first;
        case FieldKind::path:
            return "the path of the " + std::string(field.label) + has + "only its first " + first + " are read";
        case FieldKind::names: return "user name exclusion " + number + has + "only its first " + first + " are used";
        case FieldKind::levels:
            return "security level exclusion " + number + has + "only its first " + first + " are used";
        case FieldKind::word:
        case FieldKind::count: break;
    }
    return std::nullopt;
}

void tell_long_line(const ConfigReading& r, const ConfigField& field, std::size_t k, Warnings& out) {
    if (const std::size_t n = length_of(r, field.line + k); n > field.width)
        if (std::optional<std::string> text = long_line(field, k, n)) out.push_back({field.setting, std::move(*text)});
}

// Lines longer than the fields of one line keep: the title and the paths.
void long_lines(const ConfigReading& r, Warnings& out) {
    for (const ConfigField& field : kConfigFields)
        if (field.lines() == 1) tell_long_line(r, field, 0, out);
}

// The paths, and the files they lead to.
void files(const ConfigReading& r, Warnings& out) {
    const Config& cfg = r.cfg;
    for (const ConfigField& field : kConfigFields)
        if (field.kind == FieldKind::path && has_drive_letter(field.entries(cfg)[0]))
            out.push_back({field.setting, "the path of the " + std::string(field.label) +
                                              " begins with a DOS drive letter, which means nothing here: give its "
                                              "path on this system"});
    if (!r.log_error.empty())
        out.push_back({Setting::activity_log, "the activity log cannot be opened: " + r.log_error});
    if (!r.bulletin_error.empty())
        out.push_back({Setting::bulletin, "the bulletin cannot be written: " + r.bulletin_error});
    if (const std::optional<std::string_view> what = bulletin_overwrites(cfg))
        out.push_back({Setting::bulletin, "the bulletin is " + std::string(*what) + ": a run refuses to write it"});
    if (same_file(cfg.actpath, cfg.config))
        out.push_back({Setting::activity_log, "the activity log is the configuration file"});
}

// The words and the count, where they are read as something else.
void values(const Config& cfg, Warnings& out) {
    if (!local_logins_word(cfg.showlocal))
        out.push_back({Setting::local_logins,
                       "local logins " + quoted(cfg.showlocal) +
                           " is not YES, NO or ONLY: local logins are listed, as with YES, and the legend " +
                           (legend_shows_local(cfg.showlocal) ? "shows" : "does not show") + " them"});
    if (cfg.pause != kYesWord && cfg.pause != kNoWord)
        out.push_back({Setting::pause,
                       "pause " + quoted(cfg.pause) + " is not YES or NO: read as NO, no pause at the end"});
    std::string count = cfg.string;
    if (!count.empty() && count.back() == '\n') count.pop_back();
    if (const CallerCount read = read_count(count); !read.number)
        out.push_back({Setting::callers,
                       "the count " + quoted(count) + " is not a number: read as " + std::to_string(cfg.total)});
    else if (!read.in_range)
        out.push_back({Setting::callers, "the count " + quoted(count) + " is outside 1 to " +
                                             std::to_string(kMaxCallers) + ": read as " + std::to_string(cfg.total)});
}

// Exclusions longer than their fields, entry by entry: a user name and a
// level by turns.
void long_exclusions(const ConfigReading& r, Warnings& out) {
    for (std::size_t k = 0; k < kExclusions; ++k)
        for (const ConfigField& field : kConfigFields)
            if (field.lines() > 1) tell_long_line(r, field, k, out);
}

// An empty level is a surprise only where "[]" rejected a record; without
// a reading of the log there is nothing to tell.
void empty_level(const ConfigReading& r, Warnings& out) {
    for (std::size_t k = 0; k < kExclusions; ++k) {
        // With levels 2 and 5 empty and 4 records rejected by level 2, k = 1 gives the one
        // warning, "(4 did)", and k = 4 is not reached. With no rejections by level 2 the loop
        // still ends there, without a warning.
        if (!r.cfg.excsec[k].empty()) continue;
        if (r.rejected_by_level != nullptr && (*r.rejected_by_level)[k] > 0)
            out.push_back({Setting::levels, "security level exclusion " + std::to_string(k + 1) +
                                                " is empty: it becomes \"[]\", which rejects any header line holding "
                                                "\"[]\" (" +
                                                std::to_string((*r.rejected_by_level)[k]) + " did)"});
        break;  // the first empty one rejects them all; the others never come to it
    }
}

}  // namespace

std::vector<Warning> configuration_warnings(const ConfigReading& reading) {
    Warnings out;
    long_lines(reading, out);
    files(reading, out);
    values(reading.cfg, out);
    long_exclusions(reading, out);
    empty_level(reading, out);
    return out;
}

// Every warning ends in its own line feed, and an empty list gives an empty string, so the result
// can be appended to a report as it is.
std::string rendered(const std::vector<Warning>& warnings) {
    std::string out;
    for (const Warning& w : warnings) out += "warning: " + w.text + "\n";
    return out;
}

}  // namespace trelko
