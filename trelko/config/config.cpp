#include "trelko/config/config.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "trelko/config/fields.hpp"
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
    for (const ConfigField& field : kConfigFields) {
        const std::span<std::string> entries = field.entries(cfg);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t line = field.line + k;
            if (field.kind == FieldKind::count)  // kept as read, line end included
                entries[k] = line < lines.size() ? text_of(lines[line].substr(0, field.width)) : std::string();
            else if (line < lines.size())
                entries[k] = kept(lines[line], field.width);
        }
    }
    cfg.total = read_count(cfg.string).total;
}

}  // namespace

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
    std::string text;
    for (const ConfigField& field : kConfigFields)
        for (const std::string& entry : field.entries(cfg))
            text += (field.kind == FieldKind::count ? std::to_string(cfg.total) : entry) + "\n";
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
