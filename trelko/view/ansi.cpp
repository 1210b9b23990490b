#include "trelko/view/ansi.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/view/ascii.hpp"

namespace trelko::view {

namespace {

constexpr std::uint8_t kLightGreyOnBlack = 0x07;
constexpr std::string_view kReset = "\x1B[0m";
constexpr char kCtrlZ = '\x1A';

// A number into the record, least significant byte first.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// `text` cut or blank-padded (or NUL-padded) to `width` bytes.
void put_field(std::string& out, std::string_view text, std::size_t width, char pad = ' ') {
    text = text.substr(0, width);
    out.append(text);
    out.append(width - text.size(), pad);
}

}  // namespace

std::string ansi_sgr(std::uint8_t attr) {
    const int fg = attr & 0x0F, bg = attr >> 4;
    std::string out = "\x1B[0";
    if (fg >= 8) out += ";1";
    if (bg >= 8) out += ";5";
    out += ";3" + std::to_string(ansi_colour(fg & 7)) + ";4" + std::to_string(ansi_colour(bg & 7)) + "m";
    return out;
}

std::string sauce_record(const SauceInfo& info, std::uint64_t file_size, long rows) {
    std::string out = "SAUCE00";
    put_field(out, info.title, 35);
    put_field(out, "", 20);  // author
    put_field(out, "", 20);  // group
    put_field(out, info.date, 8);
    put_le(out, std::min<std::uint64_t>(file_size, 0xFFFFFFFF), 4);
    out += '\x01';  // DataType: character
    out += '\x01';  // FileType: ANSi
    put_le(out, Console::width, 2);
    put_le(out, static_cast<std::uint64_t>(std::clamp<long>(rows, 0, 0xFFFF)), 2);
    put_le(out, 0, 2);  // TInfo3
    put_le(out, 0, 2);  // TInfo4
    out += '\0';        // no comment lines
    out += '\x03';      // TFlags: iCE colours, 8-pixel letters
    put_field(out, "IBM VGA", 22, '\0');
    return out;
}

std::string sauce_title(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        const std::size_t n = utf8_text_length(utf8);
        char byte = '?';
        if (n > 0)
            if (const int glyph = cp437_byte_of(utf8_code_point(utf8, n)); glyph >= 0) byte = static_cast<char>(glyph);
        out += byte;
        utf8.remove_prefix(std::max<std::size_t>(n, 1));
    }
    return out;
}

std::string sauce_date(std::time_t when) {
    std::tm tm{};
    if (::localtime_r(&when, &tm) == nullptr) return std::string(8, '0');
    // Room for any three ints, so that no compiler need prove the month and
    // the day are two digits.
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%04d%02d%02d", std::clamp(tm.tm_year + 1900, 0, 9999), tm.tm_mon + 1,
                  tm.tm_mday);
    return text.data();
}

std::string sauce_date_of(int fd) {
    struct stat st {};
    return sauce_date(::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr));
}

void AnsiFile::add(const Screen& screen) {
    std::string out;
    for (int y = 1; y <= Console::height; ++y) {
        const auto blank = [&](int x) {
            const Cell& c = screen.cell(x, y);
            return file_byte(c.ch) == ' ' && c.attr == kLightGreyOnBlack;
        };
        int last = Console::width;
        while (last > 0 && blank(last)) --last;
        // After a full row the terminal waits at its end to wrap; a line end
        // there would end the full row instead of this one on such a
        // terminal. One blank makes the wrap happen first on every terminal.
        if (last == 0 && after_full_) last = 1;
        // A renderer makes its picture as tall as the last row a character
        // stands in: each screen's last row has one, so that it shows as 25.
        if (last == 0 && y == Console::height) last = 1;
        for (int x = 1; x <= last; ++x) {
            const Cell& c = screen.cell(x, y);
            if (c.attr != attr_) {
                attr_ = c.attr;
                out += ansi_sgr(c.attr);
            }
            out += static_cast<char>(file_byte(c.ch));
        }
        // A terminal that scrolls fills the new row with the colours in force.
        if (attr_ >= 0 && attr_ != kLightGreyOnBlack) {
            out += kReset;
            attr_ = kLightGreyOnBlack;
        }
        after_full_ = last == Console::width;
        if (!after_full_) out += "\r\n";
    }
    rows_ += Console::height;
    size_ += out.size();
    out_.write(out);
}

void AnsiFile::finish() {
    if (!sauce_) return;
    out_.write(std::string(1, kCtrlZ) + sauce_record(*sauce_, size_, rows_));
}

}  // namespace trelko::view
