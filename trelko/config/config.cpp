#include "trelko/config/config.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/filesource.hpp"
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

std::optional<std::string_view> bulletin_overwrites(const Config& cfg) {
    const std::pair<std::string, std::string_view> read_by_the_run[] = {
        {cfg.actpath, "the activity log"}, {cfg.config, "the configuration file"}, {kStateFile, "the state file"}};
    for (const auto& [name, what] : read_by_the_run)
        if (same_file(cfg.outpath, name)) return what;
    return std::nullopt;
}

FileError read_config(Config& cfg, const std::string& name, int* err, LineLengths* lengths) {
    TextReader fp;
    if (!fp.open(name)) {
        if (err != nullptr) *err = fp.error();
        return FileError::open;
    }
    BoundedLines in(fp);
    std::vector<std::string> lines;
    if (lengths != nullptr) lengths->clear();
    for (ReadLine line; lines.size() < kConfigLines && in.next(line);) {
        lines.push_back(std::move(line.text));
        if (lengths != nullptr) lengths->push_back(line.length);
    }
    fp.close();
    take_fields(cfg, lines);
    return FileError::none;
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

FileFailure load_config(Config& cfg, LineLengths* lengths) {
    FileFailure outcome{FileError::none, cfg.config};
    outcome.error = read_config(cfg, cfg.config, &outcome.err, lengths);
    return outcome;
}

FileError read_ini(std::string& name, int* err) {
    TextReader fp;
    if (!fp.open(kStateFile)) {
        if (err != nullptr) *err = fp.error();
        return FileError::open;
    }
    BoundedLines in(fp);
    if (ReadLine line; in.next(line)) name = kept(std::move(line.text), kConfigWidth);
    fp.close();
    return FileError::none;
}

FileFailure load_ini(Config& cfg) {
    FileFailure outcome{FileError::none, kStateFile};
    outcome.error = read_ini(cfg.config, &outcome.err);
    return outcome;
}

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
    if (state_file_holds(cfg.config + "\r\n")) return {FileError::none, kStateFile};
    TextWriter fp;
    if (!fp.open(kStateFile, "w")) return {FileError::open, kStateFile, fp.error(), fp.refused_owner()};
    fp.write(cfg.config);
    fp.write("\n");
    if (fp.close() != FileError::none) return {FileError::write, kStateFile, fp.error()};
    return {FileError::none, kStateFile};
}

}  // namespace trelko
