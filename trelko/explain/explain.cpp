#include "trelko/explain/explain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <vector>

#include "trelko/bulletin/bulletin.hpp"
#include "trelko/config/config.hpp"
#include "trelko/config/fields.hpp"
#include "trelko/explain/shown.hpp"
#include "trelko/explain/warnings.hpp"
#include "trelko/explain/watch.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logfile.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/platform/dosname.hpp"
#include "trelko/platform/textreader.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {

namespace {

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
// found as the writer would find it (walk.hpp), without writing anything;
// empty when it could.
std::string bulletin_refusal(const std::string& outpath) {
    if (own_descriptor(outpath) >= 0) return "";
    const Walked w = walk(outpath);
    if (w.refusal != Refusal::none) return std::string(refusal_reason(w.refusal));
    if (!w.ok()) return reason_of(w.err);
    const WalkEnd& p = w.place;
    if (p.exists && S_ISDIR(p.st.st_mode)) return reason_of(EISDIR);
    if (p.exists && S_ISREG(p.st.st_mode) && p.st.st_nlink > 1 && p.st.st_uid != p.dir_st.st_uid)
        return std::string(refusal_reason(Refusal::second_name));
    // An existing file must take a write, a new one its directory.
    const bool may = p.exists ? ::faccessat(p.dir.get(), p.base.c_str(), W_OK, AT_EACCESS) == 0
                              : ::faccessat(p.dir.get(), ".", W_OK, AT_EACCESS) == 0;
    return may ? "" : reason_of(errno);
}

// The exclusions in use; empty security levels are told apart, since each
// is read as "[]".
std::string list_of(std::span<const std::string> entries, bool levels) {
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

// A field's value as the report's row shows it; the count as read.
std::string value_shown(const Config& cfg, const ConfigField& field) {
    const std::span<const std::string> entries = field.entries(cfg);
    switch (field.kind) {
        case FieldKind::text: return quoted(entries[0]);
        case FieldKind::path:
        case FieldKind::word: return shown(entries[0]);
        case FieldKind::count: return std::to_string(cfg.total);
        case FieldKind::names: return list_of(entries, false);
        case FieldKind::levels: return list_of(entries, true);
    }
    return "";
}

// The configuration as read, a row a field, and under it its warnings.
std::string configuration_part(const Config& cfg, const std::vector<Warning>& warnings) {
    std::string out = "Configuration " + shown(cfg.config) + "\n";
    for (const ConfigField& field : kConfigFields) out += row(field.label, value_shown(cfg, field));
    return out + rendered(warnings);
}

std::string count_row(std::string_view label, std::int64_t n) { return "  " + row(label, std::to_string(n), 30); }

// Under a name exclusion's count: the accepted header lines that hold it in
// another case and escape it, whether or not it rejected anything, and the
// exclusion that would match them, in the letters of the first one.
std::string other_case_rows(const std::string& exclusion, std::int64_t other, const std::optional<Example>& example) {
    if (other <= 0) return "";
    std::string out = "      " + std::to_string(other) + " accepted header line" + (other == 1 ? " holds" : "s hold") +
                      " it in another case";
    if (!example) return out + "\n";
    out += ", as " + quoted(example->header) + "\n";
    std::string lowered_header = example->header;
    std::string lowered_exclusion = exclusion;
    lower_ascii(lowered_header);
    lower_ascii(lowered_exclusion);
    if (const std::size_t at = lowered_header.find(lowered_exclusion); at != std::string::npos)
        out += "      (exclusions compare case for case: add " + quoted(example->header.substr(at, exclusion.size())) +
               " as it stands in the log)\n";
    return out;
}

std::string log_part(const Config& cfg, const Findings& found, std::uint64_t lines,
                     const std::vector<ReadOverBy>& read_over_by) {
    const Tally& pass = found.tally;
    std::string out = "\nLog " + shown(cfg.actpath) + "\n";
    out += row("lines", std::to_string(lines), 32);
    out += row("records read", std::to_string(pass.headers), 32);
    out += row("accepted", std::to_string(pass.accepted), 32);
    out += row("rejected", std::to_string(pass.headers - pass.accepted), 32);
    for (std::size_t i = 0; i < std::size(kRejectWords); ++i)
        out += count_row("contains \"" + std::string(kRejectWords[i]) + "\"", pass.by_word[i]);
    const LocalLogins local = local_logins(cfg.showlocal);
    if (local == LocalLogins::no) out += count_row("local logins not listed", pass.by_local_login);
    if (local == LocalLogins::only) out += count_row("not a local login", pass.by_not_local);
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (cfg.excname[k].empty()) continue;
        out += count_row("excluded name " + quoted(cfg.excname[k]), pass.by_name[k]);
        out += other_case_rows(cfg.excname[k], pass.name_other_case[k], found.name_example[k]);
    }
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Only the first empty level rejects: "[]" the others never come to.
        const bool first_empty = cfg.excsec[k].empty() && std::find(cfg.excsec.begin(), cfg.excsec.begin() + i,
                                                                    std::string()) == cfg.excsec.begin() + i;
        if (!cfg.excsec[k].empty() || first_empty)
            out += count_row("excluded level [" + shown(cfg.excsec[k]) + "]", pass.by_level[k]);
    }
    out += row("read over",
               std::to_string(pass.read_over) +
                   (pass.read_over > 0 ? " records, inside the body of a record without a log-off line" : ""),
               32);
    for (const ReadOverBy& r : read_over_by)
        out += "    by the record at line " + std::to_string(r.line) + ": " + std::to_string(r.records) + "\n";
    if (read_over_by.size() == Watch::kReadOverCases) out += "    (the first ten)\n";
    const std::int64_t listed = run_state(cfg, pass.accepted).total;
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
        std::snprintf(number, sizeof number, "  %3ld  %-10llu  ", ++row_number,
                      static_cast<unsigned long long>(it->line));
        out += number + shown(it->header.substr(0, std::min<std::size_t>(5, it->header.size()))) + "  " +
               shown(caller_name(it->header)) + "\n";
    }
    return out;
}

std::string fate_text(const Config& cfg, const Tally& pass, const Fate& fate) {
    switch (fate.kind) {
        case Fate::Kind::accepted: {
            const std::int64_t listed = run_state(cfg, pass.accepted).total;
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
        // The text itself is no suggestion: it was not found.
        std::vector<std::string> nearest = nearest_names(text, found.names());
        std::erase_if(nearest, [&](const std::string& name) { return equal_ignoring_case(name, text); });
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
    // The configuration is read as a run reads it, once: the lengths of its
    // lines come with it.
    Config cfg;
    cfg.config = request.config_name;
    LineLengths lengths;
    if (const FileFailure failure = load_config(cfg, &lengths); failure.failed()) {
        out.write("Configuration " + shown(cfg.config) + "\n  cannot be read: " + failure.reason() + "\n");
        err.write(kKallobee.unable("open", cfg.config, failure.reason()) + "\n");
        return 1;
    }
    ConfigReading reading{cfg, lengths};
    reading.bulletin_error = bulletin_refusal(cfg.outpath);

    TextReader fp;
    OpenedLog activity = open_log(fp, cfg.actpath,
                                  {.threads = request.threads,
                                   .part_bytes = request.part_bytes,
                                   .one_thread_below = request.one_thread_below,
                                   .cuts = request.cuts});
    if (!activity.error.empty()) {
        reading.log_error = activity.error;
        out.write(configuration_part(cfg, configuration_warnings(reading)));
        err.write(kKallobee.unable("open", cfg.actpath, reading.log_error) + "\n");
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
    activity.read.observers = &found;
    CallerTable table(cfg.total);  // the reading fills it as a run's does; the report needs only its counts
    const LogReadResult got = read_log(cfg, fp, table, activity.read);
    // The lines: the line feeds, and the last line when no line feed ends it.
    std::uint64_t lines = got.line_feeds;
    if (log != nullptr ? last_line_open(*log) : fp.last_byte() >= 0 && fp.last_byte() != '\n') ++lines;
    if (log == nullptr) found.ended(lines);

    reading.rejected_by_level = &found.tally.by_level;
    const std::vector<Warning> warnings = configuration_warnings(reading);
    std::string report;
    if (request.text) {
        // With a text, only the warnings of the configuration: they decide fates.
        report = rendered(warnings) + text_part(cfg, found, *request.text);
    } else {
        report = configuration_part(cfg, warnings) + log_part(cfg, found, lines, found.read_over_by()) +
                 exclusions_part(cfg, found) + listed_part(found);
    }
    out.write(report);
    return 0;
}

}  // namespace trelko
