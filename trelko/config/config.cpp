#include "trelko/config/config.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/filesource.hpp"
#include "trelko/platform/messages.hpp"
#include "trelko/platform/samefile.hpp"
#include "trelko/platform/textreader.hpp"
#include "trelko/platform/textwriter.hpp"

namespace trelko {

namespace {

// The text of a line as read: it ends at a NUL byte, if there is one.
std::string text_of(const std::string& line) { return line.substr(0, line.find('\0')); }

// A line as read: its first kLineReadLimit characters, its line end
// included when it fits; and its length as it stands in the file: its
// characters before its line end, or before a NUL, where its text ends.
struct ReadLine {
    std::string text;
    std::size_t length = 0;
};

// The lines of a configuration or state file, each up to kLineReadLimit
// characters, the rest of it passed over, and no more than kFileReadLimit
// characters of the file in all: there the file ends, as /dev/zero does.
class BoundedLines {
public:
    explicit BoundedLines(TextReader& fp) : fp_(fp) {}

    // The next line. False at the end.
    bool next(ReadLine& line) {
        char buffer[kLineReadLimit + 1];
        std::size_t n = 0;
        if (!piece(buffer, n)) return false;
        line.text.assign(buffer, n);
        line.length = 0;
        for (bool text_ended = false;;) {
            const bool ends = buffer[n - 1] == '\n';
            const std::size_t chars = ends ? n - 1 : n;
            if (!text_ended) {
                const std::size_t text = ::strnlen(buffer, chars);
                line.length += text;
                text_ended = text < chars;
            }
            if (ends || !piece(buffer, n)) return true;
        }
    }

private:
    bool piece(char* buffer, std::size_t& n) {
        if (left_ == 0 || !fp_.gets(buffer, static_cast<int>(kLineReadLimit + 1), &n)) return false;
        left_ -= std::min(n, left_);
        return true;
    }

    TextReader& fp_;
    std::size_t left_ = kFileReadLimit;
};

// A line's text without its line end, at most `width` characters of it.
std::string kept(std::string line, std::size_t width) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return text_of(line).substr(0, width);
}

// The record's fields from the lines of its file, each from its line; a
// field whose line the file lacks stays as it was, but the count, which
// comes from the count line as read (the scratch text), empty when missing.
void take_fields(Config& cfg, const std::vector<std::string>& lines) {
    const auto field = [&](std::size_t line, std::string& to, std::size_t width) {
        if (line < lines.size()) to = kept(lines[line], width);
    };
    field(kTitleLine, cfg.title_bar, kTitleWidth);
    field(kActpathLine, cfg.actpath, kPathWidth);
    field(kOutpathLine, cfg.outpath, kPathWidth);
    field(kShowlocalLine, cfg.showlocal, kShowlocalWidth);
    field(kPauseLine, cfg.pause, kPauseWidth);
    // The count line is kept as read, line end included.
    cfg.string = kCountLine < lines.size() ? text_of(lines[kCountLine].substr(0, kCountWidth)) : std::string();
    cfg.total = cfg.requested = read_count(cfg.string).total;
    for (std::size_t k = 0; k < kExclusions; ++k) {
        field(excname_line(k), cfg.excname[k], kExcnameWidth);
        field(excsec_line(k), cfg.excsec[k], kExcsecWidth);
    }
}

}  // namespace

bool acceptable_config_name(std::string_view name) {
    if (name.empty() || name.size() > kConfigNameLetters) return false;
    for (char c : name)
        if (!is_ascii_letter(c) && !is_ascii_digit(c)) return false;
    return true;
}

Config starting_config() {
    Config cfg;
    cfg.title_bar = "Last Callers";
    cfg.actpath = "activity.log";
    cfg.outpath = "lastcall.bbs";
    cfg.showlocal = "YES";
    cfg.pause = "NO";
    cfg.total = 10;
    cfg.requested = 10;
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

namespace {

// Levenshtein's distance of `a` and `b`, each byte one letter.
std::size_t edits(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> configs_near(const std::string& name) {
    const Walked w = walk(name);
    if (!w.ok() || w.place.exists) return {};
    const int fd = ::openat(w.place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    std::string wanted = w.place.base;
    lower_ascii(wanted);
    std::vector<std::pair<std::size_t, std::string>> near;
    while (const dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        std::string folded = entry;
        lower_ascii(folded);
        if (folded.size() <= 4 || !folded.ends_with(".cfg")) continue;
        if (const std::size_t d = edits(wanted, folded); d <= 2) near.emplace_back(d, std::move(entry));
    }
    ::closedir(dir);
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < 2; ++i) names.push_back(near[i].second);
    return names;
}

std::optional<std::string_view> bulletin_overwrites(const Config& cfg) {
    const std::pair<std::string, std::string_view> read_by_the_run[] = {
        {cfg.actpath, "the activity log"}, {cfg.config, "the configuration file"}, {kStateFile, "the state file"}};
    for (const auto& [name, what] : read_by_the_run)
        if (same_file(cfg.outpath, name)) return what;
    return std::nullopt;
}

std::string FileFailure::reason() const { return refused.empty() ? reason_of(err) : refused; }

namespace {

// A file read by the store: the failure says why not, or which file it was.
FileFailure opened(TextReader& fp, const std::string& name) {
    FileFailure outcome{.error = FileError::none, .name = name};
    if (!fp.open(name)) {
        outcome.error = FileError::open;
        outcome.err = fp.error();
        outcome.refused = std::string(refusal_reason(fp.refusal()));
    } else {
        outcome.id = fp.id();
    }
    return outcome;
}

FileFailure read_config_file(Config& cfg, const std::string& name, LineLengths* lengths) {
    TextReader fp;
    FileFailure outcome = opened(fp, name);
    if (outcome.failed()) return outcome;
    BoundedLines in(fp);
    std::vector<std::string> lines;
    if (lengths != nullptr) lengths->clear();
    for (ReadLine line; lines.size() < kConfigLines && in.next(line);) {
        lines.push_back(std::move(line.text));
        if (lengths != nullptr) lengths->push_back(line.length);
    }
    fp.close();
    take_fields(cfg, lines);
    return outcome;
}

FileFailure read_ini_file(std::string& name) {
    TextReader fp;
    FileFailure outcome = opened(fp, kStateFile);
    if (outcome.failed()) return outcome;
    BoundedLines in(fp);
    if (ReadLine line; in.next(line)) name = kept(std::move(line.text), kConfigWidth);
    fp.close();
    return outcome;
}

}  // namespace

FileError read_config(Config& cfg, const std::string& name, int* err, LineLengths* lengths) {
    const FileFailure outcome = read_config_file(cfg, name, lengths);
    if (outcome.failed() && err != nullptr) *err = outcome.err;
    return outcome.error;
}

std::string config_text(const Config& cfg) {
    std::array<std::string, kConfigLines> lines;
    lines[kTitleLine] = cfg.title_bar;
    lines[kActpathLine] = cfg.actpath;
    lines[kOutpathLine] = cfg.outpath;
    lines[kShowlocalLine] = cfg.showlocal;
    lines[kPauseLine] = cfg.pause;
    lines[kCountLine] = std::to_string(cfg.total);
    for (std::size_t k = 0; k < kExclusions; ++k) {
        lines[excname_line(k)] = cfg.excname[k];
        lines[excsec_line(k)] = cfg.excsec[k];
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

FileError write_config(const Config& cfg, const std::string& name, int* err) {
    TextWriter fp;
    if (!fp.open(name, "w")) {
        if (err != nullptr) *err = fp.error();
        return FileError::open;
    }
    fp.write(config_text(cfg));
    const FileError closed = fp.close();
    if (err != nullptr) *err = fp.error();
    return closed;
}

FileFailure load_config(Config& cfg, LineLengths* lengths) { return read_config_file(cfg, cfg.config, lengths); }

FileError read_ini(std::string& name, int* err) {
    const FileFailure outcome = read_ini_file(name);
    if (outcome.failed() && err != nullptr) *err = outcome.err;
    return outcome.error;
}

FileFailure load_ini(Config& cfg) { return read_ini_file(cfg.config); }

namespace {

// Whether the state file holds `bytes` already, and no more.
bool state_file_holds(std::string_view bytes) {
    FileSource file;
    if (file.open(kStateFile) != 0) return false;
    std::string held(bytes.size() + 1, '\0');
    std::size_t got = 0;
    while (got < held.size()) {
        const std::size_t n = file.read(held.data() + got, held.size() - got);
        if (n == 0) break;
        got += n;
    }
    return got == bytes.size() && std::string_view(held).substr(0, got) == bytes;
}

}  // namespace

FileFailure save_ini(Config& cfg) {
    upper_ascii(cfg.config);
    // A file that holds the name already is left alone: on a full or
    // read-only disk, leaving then fails for nothing.
    if (state_file_holds(cfg.config + "\r\n")) return {.error = FileError::none, .name = kStateFile};
    TextWriter fp;
    if (!fp.open(kStateFile, "w")) {
        // A file the writer refuses is one that cannot be written, not one missing.
        return {.error = fp.refused().empty() ? FileError::open : FileError::write,
                .name = kStateFile,
                .err = fp.error(),
                .refused = fp.refused()};
    }
    fp.write(cfg.config);
    fp.write("\n");
    if (fp.close() != FileError::none) return {.error = FileError::write, .name = kStateFile, .err = fp.error()};
    return {.error = FileError::none, .name = kStateFile};
}

}  // namespace trelko
