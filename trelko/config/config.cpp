#include "trelko/config/config.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/textreader.hpp"
#include "trelko/platform/textwriter.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {

namespace {

// The text of a line as read: it ends at a NUL byte, if there is one.
std::string text_of(const std::string& line) { return line.substr(0, line.find('\0')); }

// The lines of a configuration or state file, each up to kLineReadLimit
// characters, the rest of it passed over, and no more than kFileReadLimit
// characters of the file in all: there the file ends, as /dev/zero does.
class BoundedLines {
public:
    explicit BoundedLines(TextReader& fp) : fp_(fp) {}

    // The next line, its line end included when it fits. False at the end.
    bool next(std::string& line) {
        char buffer[kLineReadLimit + 1];
        std::size_t n = 0;
        if (!piece(buffer, n)) return false;
        line.assign(buffer, n);
        while (buffer[n - 1] != '\n' && piece(buffer, n)) {
        }
        return true;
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

// Reads the next line, removes its line end, keeps at most `width`
// characters and drops the rest of the line.
bool read_field(BoundedLines& lines, std::string& field, std::size_t width) {
    std::string line;
    if (!lines.next(line)) return false;
    if (line.back() == '\n') line.pop_back();
    field = text_of(line).substr(0, width);
    return true;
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

long count_value(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= kMaxCallers) value = value * 10 + (text[i] - '0');  // past 90 it stays past 90
    // A count below 1 would list no caller: it is read as the most, as the
    // setup form takes a count outside 1 to 90.
    if (negative || value < 1 || value > kMaxCallers) return kMaxCallers;
    return value;
}

FileError read_config(Config& cfg, const std::string& name, int* err) {
    TextReader fp;
    if (!fp.open(name)) {
        if (err != nullptr) *err = fp.error();
        return FileError::open;
    }
    BoundedLines in(fp);
    bool more = read_field(in, cfg.title_bar, kTitleWidth) && read_field(in, cfg.actpath, kPathWidth) &&
                read_field(in, cfg.outpath, kPathWidth) && read_field(in, cfg.showlocal, kShowlocalWidth) &&
                read_field(in, cfg.pause, kPauseWidth);
    // The count line is kept as read, line end included, in the scratch text.
    std::string line;
    if (more && in.next(line)) {
        cfg.string = text_of(line.substr(0, kCountWidth));
        cfg.total = cfg.requested = count_value(cfg.string);
    } else {
        more = false;
        cfg.string.clear();
        cfg.total = cfg.requested = count_value(cfg.string);
    }
    for (auto& entry : cfg.excname) more = more && read_field(in, entry, kExcnameWidth);
    for (auto& entry : cfg.excsec) more = more && read_field(in, entry, kExcsecWidth);
    fp.close();
    return FileError::none;
}

std::string config_text(const Config& cfg) {
    std::string text;
    for (const std::string* field : {&cfg.title_bar, &cfg.actpath, &cfg.outpath, &cfg.showlocal, &cfg.pause}) {
        text += *field;
        text += '\n';
    }
    text += std::to_string(cfg.total) + "\n";
    for (const auto& entry : cfg.excname) text += entry + "\n";
    for (const auto& entry : cfg.excsec) text += entry + "\n";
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

void load_config(Console& con, Config& cfg) {
    int err = 0;
    if (read_config(cfg, cfg.config, &err) != FileError::none) fail_open(con, cfg.config, reason_of(err));
}

FileError read_ini(std::string& name, int* err) {
    TextReader fp;
    if (!fp.open(kStateFile)) {
        if (err != nullptr) *err = fp.error();
        return FileError::open;
    }
    BoundedLines in(fp);
    std::string line;
    if (read_field(in, line, kConfigWidth)) name = line;
    fp.close();
    return FileError::none;
}

void load_ini(Console& con, Config& cfg, std::string_view program) {
    if (int err = 0; read_ini(cfg.config, &err) != FileError::none) {
        // No state file yet: on a terminal, the command that makes one.
        fail_open(con, kStateFile, reason_of(err),
                  err == ENOENT ? "Run '" + std::string(program) + " --init' to make one." : std::string());
    }
}

void save_ini(Console& con, Config& cfg) {
    TextWriter fp;
    opn_file(con, fp, kStateFile, "w");
    upper_ascii(cfg.config);
    fp.write(cfg.config);
    fp.write("\n");
    close_written(con, fp, kStateFile);
}

}  // namespace trelko
