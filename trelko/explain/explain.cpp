#include "trelko/explain/explain.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/explain/shown.hpp"
#include "trelko/explain/watch.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/platform/dosname.hpp"
#include "trelko/platform/samefile.hpp"
#include "trelko/platform/textreader.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {

namespace {

std::string quoted(std::string_view text) { return "\"" + shown(text) + "\""; }

// In place of a header line that a log read once did not keep.
constexpr std::string_view kHeaderNotKept = "(header not kept: the log is not a regular file)";
// The most characters of a header line the scanner reads at once, and why a
// longer text is in no header line.
constexpr std::size_t kHeaderChars = kScanLimit - 1;
constexpr std::string_view kTooLong = "(A header line is read 108 characters at a time: a longer text cannot match.)";
static_assert(kHeaderChars == 108);

// A label and its value, the values lined up.
std::string row(std::string_view label, const std::string& value, std::size_t width = 22) {
    std::string out = "  " + std::string(label);
    out.append(label.size() < width ? width - label.size() : 1, ' ');
    return out + value + "\n";
}

// The length of each line of a configuration file as it stands, before the
// reader cuts it to its field: its characters before its line end, or
// before a NUL, where the text of a line ends. The file is read as its
// reader reads it, no further than kFileReadLimit characters in all.
std::vector<std::size_t> raw_line_lengths(const std::string& name, std::size_t lines) {
    std::vector<std::size_t> lengths;
    TextReader fp;
    if (!fp.open(name)) return lengths;
    char buffer[kLineReadLimit + 1];
    std::size_t n = 0, length = 0, left = kFileReadLimit;
    bool within = false;   // a line begun
    bool text_end = false;  // its NUL met
    while (lengths.size() < lines && left > 0 && fp.gets(buffer, sizeof buffer, &n)) {
        left -= std::min(n, left);
        const bool ends = buffer[n - 1] == '\n';
        const std::size_t chars = ends ? n - 1 : n;
        if (!text_end) {
            const std::size_t text = fp.text_length(buffer, chars);
            length += text;
            text_end = text < chars;
        }
        within = !ends;
        if (ends) {
            lengths.push_back(length);
            length = 0;
            text_end = false;
        }
    }
    if (within && lengths.size() < lines) lengths.push_back(length);
    return lengths;
}

// Whether the last line of the regular log `log` has no line feed to end
// it; the Ctrl-Z bytes that end the log are none of it.
bool last_line_open(const TextReader& log) {
    std::uint64_t size = 0;
    if (!log.regular_size(size)) return false;
    char block[4096];
    for (std::uint64_t to = size; to > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, to));
        if (log.read_at(block, want, to - want) < want) return false;
        for (std::size_t i = want; i > 0; --i)
            if (block[i - 1] != '\x1A') return block[i - 1] != '\n';
        to -= want;
    }
    return false;
}

// Why the bulletin could not be written where the configuration says,
// found without writing anything; 0 when it could.
int bulletin_refusal(const std::string& outpath) {
    if (outpath.empty()) return ENOENT;
    const std::string name = resolve_name(outpath);
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        return ::access(name.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    const std::string dir = split_path(name).first;
    if (::stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::access(dir.c_str(), W_OK) == 0 ? 0 : errno;
}

// atoi's reading of the count line: whether it holds a number at all.
bool is_number(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// The exclusions in use; empty security levels are told apart, since each
// is read as "[]".
std::string list_of(const std::array<std::string, kExclusions>& entries, bool levels) {
    std::string out;
    int empty = 0;
    for (const std::string& e : entries) {
        if (e.empty()) {
            ++empty;
            continue;
        }
        if (!out.empty()) out += "; ";
        out += levels ? "[" + shown(e) + "]" : quoted(e);
    }
    if (levels && empty > 0) out += (out.empty() ? "" : "; ") + std::to_string(empty) + " empty, each read as \"[]\"";
    return out.empty() ? "none" : out;
}

std::string rejection_text(const Config& cfg, const Rejection& why) {
    const auto k = static_cast<std::size_t>(why.index);
    switch (why.rule) {
        case Rejection::Rule::word: return "contains \"" + std::string(kRejectWords[k]) + "\"";
        case Rejection::Rule::local_login: return "local logins not listed (local logins NO)";
        case Rejection::Rule::not_local: return "not a local login (ONLY)";
        case Rejection::Rule::excluded_name: return "excluded name " + quoted(cfg.excname[k]);
        case Rejection::Rule::excluded_level: return "excluded level [" + shown(cfg.excsec[k]) + "]";
    }
    return "";
}

std::string caller_name(const std::string& header) {
    Record rec;
    getname(header, rec);
    while (!rec.name.empty() && rec.name.back() == ' ') rec.name.pop_back();
    return rec.name;
}

// The configuration as read, and a warning for each value that is read as
// something other than what its text suggests.
std::string configuration_part(const Config& cfg, const std::string& name, const Tally* pass, int log_error,
                               int bulletin_error) {
    std::string out = "Configuration " + shown(name) + "\n";
    out += row("title", quoted(cfg.title_bar));
    out += row("activity log", shown(cfg.actpath));
    out += row("bulletin", shown(cfg.outpath));
    out += row("local logins", shown(cfg.showlocal));
    out += row("pause", shown(cfg.pause));
    out += row("callers", std::to_string(cfg.total));
    out += row("user names left out", list_of(cfg.excname, false));
    out += row("levels left out", list_of(cfg.excsec, true));

    std::vector<std::string> warnings;
    const std::vector<std::size_t> raw = raw_line_lengths(name, 36);
    auto raw_length = [&](std::size_t line) { return line < raw.size() ? raw[line] : 0; };
    if (raw_length(0) > kTitleWidth)
        warnings.push_back("the title has " + std::to_string(raw_length(0)) + " characters: the bulletin shows its first " +
                           std::to_string(kTitleWidth));
    for (const auto& [line, what] : {std::pair<std::size_t, const char*>{1, "activity log"}, {2, "bulletin"}})
        if (raw_length(line) > kPathWidth)
            warnings.push_back(std::string("the path of the ") + what + " has " + std::to_string(raw_length(line)) +
                               " characters: only its first " + std::to_string(kPathWidth) + " are read");
    for (const auto& [path, what] :
         {std::pair<const std::string*, const char*>{&cfg.actpath, "activity log"}, {&cfg.outpath, "bulletin"}})
        if (has_drive_letter(*path))
            warnings.push_back(std::string("the path of the ") + what +
                               " begins with a DOS drive letter, which means nothing here: give its path on this system");
    if (log_error != 0) warnings.push_back("the activity log cannot be opened: " + reason_of(log_error));
    if (bulletin_error != 0) warnings.push_back("the bulletin cannot be written: " + reason_of(bulletin_error));
    // What a run refuses to write over, in the order it checks.
    for (const auto& [other, what] : {std::pair<std::string, const char*>{cfg.actpath, "the activity log"},
                                      {name, "the configuration file"},
                                      {"trelko.ini", "the state file"}})
        if (same_file(cfg.outpath, other)) {
            warnings.push_back("the bulletin is " + std::string(what) + ": a run refuses to write it");
            break;
        }
    if (same_file(cfg.actpath, name)) warnings.push_back("the activity log is the configuration file");
    if (cfg.showlocal != "YES" && cfg.showlocal != "NO" && cfg.showlocal != "ONLY") {
        const bool legend = cfg.showlocal.find("YES") != std::string::npos || cfg.showlocal.find("ONLY") != std::string::npos;
        warnings.push_back("local logins " + quoted(cfg.showlocal) +
                           " is not YES, NO or ONLY: local logins are listed, as with YES, and the legend " +
                           (legend ? "shows" : "does not show") + " them");
    }
    if (cfg.pause != "YES" && cfg.pause != "NO")
        warnings.push_back("pause " + quoted(cfg.pause) + " is not YES or NO: read as NO, no pause at the end");
    std::string count = cfg.string;
    if (!count.empty() && count.back() == '\n') count.pop_back();
    if (!is_number(count))
        warnings.push_back("the count " + quoted(count) + " is not a number: read as " + std::to_string(cfg.total));
    else if (const long asked = std::strtol(count.c_str(), nullptr, 10); asked < 1 || asked > kMaxCallers)
        warnings.push_back("the count " + quoted(count) + " is outside 1 to 90: read as " + std::to_string(cfg.total));
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (raw_length(6 + k) > kExcnameWidth)
            warnings.push_back("user name exclusion " + std::to_string(i + 1) + " has " + std::to_string(raw_length(6 + k)) +
                               " characters: only its first " + std::to_string(kExcnameWidth) + " are used");
        if (raw_length(21 + k) > kExcsecWidth)
            warnings.push_back("security level exclusion " + std::to_string(i + 1) + " has " +
                               std::to_string(raw_length(21 + k)) + " characters: only its first " +
                               std::to_string(kExcsecWidth) + " are used");
    }
    // An empty level is a surprise only where "[]" rejected a record; without
    // a reading of the log there is nothing to tell.
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!cfg.excsec[k].empty()) continue;
        if (pass != nullptr && pass->by_level[k] > 0)
            warnings.push_back("security level exclusion " + std::to_string(i + 1) +
                               " is empty: it becomes \"[]\", which rejects any header line holding \"[]\" (" +
                               std::to_string(pass->by_level[k]) + " did)");
        break;  // the first empty one rejects them all; the others never come to it
    }
    for (const std::string& w : warnings) out += "warning: " + w + "\n";
    return out;
}

std::string count_row(std::string_view label, std::int64_t n) { return "  " + row(label, std::to_string(n), 30); }

std::string log_part(const Config& cfg, const Tally& pass, std::uint64_t lines,
                     const std::vector<ReadOverBy>& read_over_by) {
    std::string out = "\nLog " + shown(cfg.actpath) + "\n";
    out += row("lines", std::to_string(lines), 32);
    out += row("records read", std::to_string(pass.headers), 32);
    out += row("accepted", std::to_string(pass.accepted), 32);
    out += row("rejected", std::to_string(pass.headers - pass.accepted), 32);
    for (std::size_t i = 0; i < std::size(kRejectWords); ++i)
        out += count_row("contains \"" + std::string(kRejectWords[i]) + "\"", pass.by_word[i]);
    if (cfg.showlocal == "NO") out += count_row("local logins not listed", pass.by_local_login);
    if (cfg.showlocal == "ONLY") out += count_row("not a local login", pass.by_not_local);
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!cfg.excname[k].empty()) out += count_row("excluded name " + quoted(cfg.excname[k]), pass.by_name[k]);
    }
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Only the first empty level rejects: "[]" the others never come to.
        const bool first_empty =
            cfg.excsec[k].empty() &&
            std::find(cfg.excsec.begin(), cfg.excsec.begin() + i, std::string()) == cfg.excsec.begin() + i;
        if (!cfg.excsec[k].empty() || first_empty)
            out += count_row("excluded level [" + shown(cfg.excsec[k]) + "]", pass.by_level[k]);
    }
    out += row("read over", std::to_string(pass.read_over) + (pass.read_over > 0 ? " records, inside the body of a record without a log-off line" : ""), 32);
    for (const ReadOverBy& r : read_over_by)
        out += "    by the record at line " + std::to_string(r.line) + ": " + std::to_string(r.records) + "\n";
    if (read_over_by.size() == Watch::kReadOverCases) out += "    (the first ten)\n";
    const std::int64_t listed = std::min<std::int64_t>(pass.accepted, cfg.total);
    out += row("older than the newest " + std::to_string(cfg.total), std::to_string(pass.accepted - listed), 32);
    out += row("listed", std::to_string(listed), 32);
    return out;
}

std::string exclusions_part(const Config& cfg, const Findings& found) {
    const Tally& pass = found.tally;
    std::string out = "\nExclusions that do nothing\n";
    bool any = false;
    auto idle = [&](const std::string& shown_as, std::int64_t rejected, std::int64_t other,
                    const std::optional<Example>& example) {
        if (rejected > 0) return;
        any = true;
        out += "  " + shown_as + " matches no record";
        if (other > 0) {
            out += "; " + std::to_string(other) + " accepted header line" + (other == 1 ? " holds" : "s hold") +
                   " it in another case";
            if (example) out += ", as " + quoted(example->header);
            out += ": exclusions match case-sensitively";
        }
        out += "\n";
    };
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!cfg.excname[k].empty())
            idle(quoted(cfg.excname[k]), pass.by_name[k], pass.name_other_case[k], found.name_example[k]);
    }
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!cfg.excsec[k].empty())
            idle("[" + shown(cfg.excsec[k]) + "]", pass.by_level[k], pass.level_other_case[k], found.level_example[k]);
    }
    if (!any) out += "  none\n";
    return out;
}

std::string listed_part(const Findings& found) {
    std::string out = "\nListed callers, newest first\n";
    const std::vector<Listed> listed = found.listed();
    if (listed.empty()) return out + "  none\n";
    out += "  row  line        time   name\n";
    long row_number = 0;
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        char number[64];
        std::snprintf(number, sizeof number, "  %3ld  %-10llu  ", ++row_number, static_cast<unsigned long long>(it->line));
        out += number + shown(it->header.substr(0, std::min<std::size_t>(5, it->header.size()))) + "  " +
               shown(caller_name(it->header)) + "\n";
    }
    return out;
}

std::string fate_text(const Config& cfg, const Tally& pass, const Fate& fate) {
    switch (fate.kind) {
        case Fate::Kind::accepted: {
            const std::int64_t listed = std::min<std::int64_t>(pass.accepted, cfg.total);
            if (fate.accepted > pass.accepted - listed)
                return "listed as row " + std::to_string(pass.accepted - fate.accepted + 1);
            return "accepted but older than the newest " + std::to_string(cfg.total);
        }
        case Fate::Kind::rejected: return "rejected: " + rejection_text(cfg, fate.why);
        case Fate::Kind::read_over:
            return "read over by the record at line " + std::to_string(fate.reader) + ", which has no log-off line";
        case Fate::Kind::never_read: return "its header line was never read as one (the second of two separators)";
    }
    return "";
}

std::string text_part(const Config& cfg, const Findings& found, const std::string& text) {
    const Tally& pass = found.tally;
    const std::vector<Match> matches = found.matches();
    std::string out;
    if (pass.matched == 0 && pass.unseen == 0) {
        out += "No record's header line holds " + quoted(text) + ".\n";
        if (text.size() > kHeaderChars) return out + std::string(kTooLong) + "\n";
        // Nearest first by the typo within a name, then by the whole name.
        const std::vector<std::string> nearest = nearest_names(text, found.names());
        if (!nearest.empty()) {
            out += "Nearest caller names:";
            for (std::size_t i = 0; i < nearest.size(); ++i) out += (i == 0 ? " " : ", ") + shown(nearest[i]);
            out += "\n";
        }
        return out;
    }
    out += "Records whose header line holds " + quoted(text) + ": " + std::to_string(pass.matched) + "\n";
    if (pass.unseen > 0)
        out += "Records whose header line was not kept, which may hold it: " + std::to_string(pass.unseen) + "\n";
    const std::int64_t all = pass.matched + pass.unseen;
    if (all > static_cast<std::int64_t>(matches.size()))
        out += std::to_string(all - static_cast<std::int64_t>(matches.size())) + " older ones left out; the newest " +
               std::to_string(matches.size()) + " follow, oldest first\n";
    for (const Match& m : matches)
        out += "line " + std::to_string(m.line) + ": " + fate_text(cfg, pass, m.fate) + " | " +
               (m.kept ? shown(m.header) : std::string(kHeaderNotKept)) + "\n";
    return out;
}

}  // namespace

int explain(const ExplainRequest& request, ByteSink& out, ByteSink& err) {
    Config cfg;
    int config_error = 0;
    if (read_config(cfg, request.config_name, &config_error) != FileError::none) {
        out.write("Configuration " + shown(request.config_name) + "\n  cannot be read: " + reason_of(config_error) + "\n");
        err.write(unable_line("open", request.config_name, reason_of(config_error)) + "\n");
        return 1;
    }
    const int bulletin_error = bulletin_refusal(cfg.outpath);

    TextReader fp;
    fp.set_ctrl_z(CtrlZ::ends_trailing);  // as a run reads the log
    if (!fp.open(cfg.actpath)) {
        const int log_error = fp.error();
        out.write(configuration_part(cfg, request.config_name, nullptr, log_error, bulletin_error));
        err.write(unable_line("open", cfg.actpath, reason_of(log_error)) + "\n");
        return 1;
    }
    // A regular log is looked at again for the line numbers and the headers
    // the report shows, and the header lines of the records the reader never
    // read as headers: through a descriptor of the file open, never through
    // its name, which may lead to another file by now (or, for a FIFO, wait
    // for a writer). Where no descriptor is left, through the one open.
    std::uint64_t size = 0;
    TextReader look(256);
    const TextReader* log = nullptr;
    if (fp.regular_size(size)) log = look.open_part(fp, 0, 0) ? &look : &fp;
    if (request.opened) request.opened();
    WatchSetup setup;
    setup.cfg = &cfg;
    // A text longer than a header line can be is sought in none: the log is
    // read as without one, for the warnings.
    if (request.text && request.text->size() <= kHeaderChars) {
        setup.text = *request.text;
        lower_ascii(*setup.text);
    }
    setup.log = log;
    setup.keep_listed = static_cast<std::size_t>(std::max(cfg.total, 0L));
    Findings found(setup);
    LogReadOptions read;
    read.threads = std::max(request.threads, 1);
    read.part_bytes = request.part_bytes;
    if (request.one_thread_below) read.one_thread_below = *request.one_thread_below;
    read.cuts = request.cuts;
    read.observers = &found;
    CallerTable table(cfg.total);  // the reading fills it as a run's does; the report needs only its counts
    const LogReadResult got = read_log(cfg, fp, table, read);
    // The lines: the line feeds, and the last line when no line feed ends it.
    std::uint64_t lines = got.line_feeds;
    if (log != nullptr ? last_line_open(*log) : fp.last_byte() >= 0 && fp.last_byte() != '\n') ++lines;
    if (log == nullptr) found.ended(lines);

    std::string report;
    if (request.text) {
        const std::string config = configuration_part(cfg, request.config_name, &found.tally, 0, bulletin_error);
        // With a text, only the warnings of the configuration: they decide fates.
        for (std::size_t at = 0; at < config.size();) {
            const std::size_t end = config.find('\n', at);
            const std::string line = config.substr(at, end - at + 1);
            if (line.starts_with("warning: ")) report += line;
            at = end + 1;
        }
        report += text_part(cfg, found, *request.text);
    } else {
        report = configuration_part(cfg, request.config_name, &found.tally, 0, bulletin_error) +
                 log_part(cfg, found.tally, lines, found.read_over_by()) + exclusions_part(cfg, found) + listed_part(found);
    }
    out.write(report);
    return 0;
}

}  // namespace trelko
