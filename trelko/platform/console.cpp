/*
 * Keeps an 80 x 25 text screen in memory and draws on it as DOS programs did. Drawing calls change
 * the cells and the cursor and then tell the presenter, if there is one, while the keyboard calls
 * flush first, so that the screen is current before a key is asked for. Text for standard output
 * and standard error goes to a byte sink only when no presenter is attached. The cells hold code
 * page 437 bytes, which become UTF-8 when the screen is read back as text.
 */
#include "trelko/platform/console.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace trelko {

Console::Console() { cells_.fill(Cell{}); }

// The blanks take the current attribute, so the background colour has to be set before the call.
void Console::clrscr() {
    cells_.fill(Cell{' ', attr_});
    x_ = 1;
    y_ = 1;
    touched();
}

// Moves down without touching the column; a caller that wants the start of the row sends "\r" as
// well.
void Console::line_feed() {
    if (y_ < height) {
        ++y_;
        return;
    }
    // Past the last row the screen scrolls up by one row.
    ++scrolled_;
    // Rows are copied from the top down, so each one is read before it is overwritten.
    for (int y = 1; y < height; ++y)
        for (int x = 1; x <= width; ++x) cells_[index(x, y)] = cells_[index(x, y + 1)];
    // The new bottom row takes the current attribute, also when stdout_write() caused the scroll.
    for (int x = 1; x <= width; ++x) cells_[index(x, height)] = Cell{' ', attr_};
}

// Stores one glyph and moves the cursor on. The wrap comes at once, not with the next glyph: a
// byte put at column 80 of row 25 scrolls the screen and leaves the cursor at column 1 of row 25.
void Console::put_glyph(std::uint8_t c, bool keep_attr) {
    Cell& cell = cells_[index(x_, y_)];
    cell.ch = c;
    if (!keep_attr) cell.attr = attr_;
    if (++x_ > width) {
        x_ = 1;
        line_feed();
    }
}

void Console::cputs(std::string_view text) {
    // The common case, text that ends within the row: straight into the cells.
    if (static_cast<std::size_t>(width - x_) >= text.size() &&
        std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        // From column 1 up to 79 bytes come this way and leave the cursor at column 80 at most.
        // With 80 bytes the cursor would have to wrap, which put_glyph() does.
        Cell* cell = &cells_[index(x_, y_)];
        for (char ch : text) *cell++ = Cell{static_cast<std::uint8_t>(ch), attr_};
        x_ += static_cast<int>(text.size());
        touched();
        return;
    }
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '\n')
            line_feed();
        else if (c == '\r')
            x_ = 1;
        else
            put_glyph(c, false);
    }
    touched();
}

void Console::cprintf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A formatting error (negative) or an empty result draws nothing.
    if (n <= 0) return;
    // vsnprintf returns the length the whole text would have had, so a longer text is cut to the
    // 511 bytes that are in the buffer.
    cputs(std::string_view(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                               : sizeof buffer - 1));
}

namespace {

// Corners count from 1 and are inclusive, so a single cell has left == right and top == bottom.
bool on_screen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= Console::width && bottom <= Console::height && left <= right &&
           top <= bottom;
}

}  // namespace

// The buffer needs two bytes for each cell, row by row: 4000 for the whole screen.
bool Console::gettext(int left, int top, int right, int bottom, std::uint8_t* buffer) const {
    if (!on_screen(left, top, right, bottom)) {
        // A refusal is counted even in this const method, which is why stray_ is mutable.
        ++stray_;
        return false;
    }
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const Cell& c = cells_[index(x, y)];
            *buffer++ = c.ch;
            *buffer++ = c.attr;
        }
    return true;
}

// Reads the layout gettext() writes, so a saved rectangle can be put back as it was. The cursor
// and the current attribute stay as they are.
bool Console::puttext(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
    if (!on_screen(left, top, right, bottom)) {
        ++stray_;
        return false;
    }
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            Cell& c = cells_[index(x, y)];
            c.ch = *buffer++;
            c.attr = *buffer++;
        }
    touched();
    return true;
}

bool Console::kbhit() {
    if (keys_ == nullptr) throw std::logic_error("console has no key source");
    // A program that polls for keys in a loop gets its drawing shown here, whatever rate the
    // presenter keeps for changed().
    flush();
    return keys_->key_waiting();
}

int Console::getch() {
    if (keys_ == nullptr) throw std::logic_error("console has no key source");
    flush();
    return keys_->read_key();
}

void Console::stdout_write(std::string_view bytes) {
    // The screen shows what DOS showed: the text at the cursor, in the
    // attributes the cells already have.
    for (char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == 7) {
            if (presenter_ != nullptr) {
                // What was written before the bell is shown before it sounds. The bell takes no
                // cell and does not move the cursor.
                presenter_->flush(*this);
                presenter_->bell();
            }
        } else if (c == '\n') {
            line_feed();
        } else if (c == '\r') {
            x_ = 1;
        } else {
            // Only the character changes; the cell keeps its colours.
            put_glyph(c, true);
        }
    }
    touched();
    // The cells are updated in either case, but the sink gets the bytes, bell included, only
    // without a presenter.
    if (presenter_ == nullptr && stdout_ != nullptr) stdout_->write(bytes);
}

void Console::error_line(std::string_view text) {
    std::string line(text);
    line += fatal_note_;
    line += '\n';
    if (presenter_ != nullptr) {
        // A later fatal line replaces an earlier one.
        kept_fatal_line_ = std::move(line);
        return;
    }
    if (stderr_ != nullptr) stderr_->write(line);
}

void Console::flush() {
    if (presenter_ != nullptr) presenter_->flush(*this);
}

// Gives the full 80 bytes, trailing blanks included. The row is not checked, so y must be from 1
// to 25.
std::string Console::row_bytes(int y) const {
    std::string out;
    out.reserve(width);
    for (int x = 1; x <= width; ++x) out.push_back(static_cast<char>(cells_[index(x, y)].ch));
    return out;
}

std::string Console::row_text(int y) const { return cp437_to_utf8(row_bytes(y)); }

std::string Console::dump() const {
    std::string out;
    for (int y = 1; y <= height; ++y) {
        std::string row = row_bytes(y);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        // Trimming comes first, while one byte is still one glyph. A cell that holds code 10 comes
        // out as the glyph U+25D9 and does not break the row.
        out += cp437_to_utf8(row);
        out += '\n';
    }
    return out;
}

namespace {
// clang-format off
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on
}  // namespace

// Any byte is a valid index, as the table has all 256 entries.
char32_t cp437_to_unicode(std::uint8_t c) { return kCp437[c]; }

// Writes one to three bytes, so cp must be below 0x10000; the largest in the table is 0x266B. For
// example 0xE9 gives C3 A9, and 0x2588 gives E2 96 88.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a glyph takes one to three bytes, and the string grows if the text
    // needs more.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace trelko
