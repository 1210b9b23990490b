// The text console: a virtual 80 x 25 screen of (code page 437 byte, attribute)
// cells with a cursor and a current attribute. Everything the program shows is
// drawn here; a presenter, when one is attached, shows it on a real terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/sink.hpp"

namespace trelko {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

class Console;

// Shows the virtual screen somewhere. `changed` is called after every drawing
// operation and may present at a rate of its own choosing; `flush` presents now.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual void changed(const Console& con) = 0;
    virtual void flush(const Console& con) = 0;
    virtual void bell() = 0;
};

// Where keys come from. `key_waiting` tests without reading; `read_key` gives
// one code, an extended key arriving as 0 followed by its second code.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool key_waiting() = 0;
    virtual int read_key() = 0;
};

class Console {
public:
    static constexpr int width = 80;
    static constexpr int height = 25;

    Console();

    // Screen
    void clrscr();
    void gotoxy(int x, int y) {
        if (x < 1 || x > width || y < 1 || y > height) {  // as conio: ignored
            ++stray_;
            return;
        }
        x_ = x;
        y_ = y;
    }
    int wherex() const { return x_; }
    int wherey() const { return y_; }
    void textattr(int attr) { attr_ = static_cast<std::uint8_t>(attr); }
    void textcolor(int fg) { attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (fg & 0x0F)); }
    void textbackground(int bg) { attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | ((bg & 0x0F) << 4)); }
    int attr() const { return attr_; }

    // Writes bytes at the cursor in the current attribute: "\n" moves one row
    // down in the same column, "\r" to column 1; every other byte is a glyph.
    void cputs(std::string_view text);
    void putch(std::uint8_t c) {
        if (c == '\n' || c == '\r' || x_ == width) {
            cputs(std::string_view(reinterpret_cast<const char*>(&c), 1));
            return;
        }
        // Within the row: the cell, and the cursor one on.
        cells_[index(x_, y_)] = Cell{c, attr_};
        ++x_;
        touched();
    }
    void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Rectangles of cells, corners inclusive, two bytes a cell (character,
    // attribute). A rectangle that is not wholly on the screen is refused, as
    // conio refused it: false, and nothing read or written.
    bool gettext(int left, int top, int right, int bottom, std::uint8_t* buffer) const;
    bool puttext(int left, int top, int right, int bottom, const std::uint8_t* buffer);

    // Keyboard
    bool kbhit();
    int getch();

    // Standard output as DOS showed it: the text appears at the cursor in the
    // attributes already on the screen, the bell rings. Without a terminal the
    // bytes go to the byte sink instead.
    void stdout_write(std::string_view bytes);

    // A fatal error as one plain line on standard error, for a batch job that
    // has no terminal to show the console; with a terminal, nothing. The line
    // ends with the fatal note.
    void error_line(std::string_view text);
    // What every fatal line, and the reason row on a terminal, ends with:
    // whose the failure was (" (as harbor, the board's owner)"); empty unless set.
    void set_fatal_note(std::string note) { fatal_note_ = std::move(note); }
    const std::string& fatal_note() const { return fatal_note_; }
    // With a terminal the fatal line is kept, for a run that was asked to
    // say it (-v) once the terminal's screen is done with; empty when none.
    const std::string& kept_fatal_line() const { return kept_fatal_line_; }

    // Presenting. Where the text meant for standard output and standard
    // error goes when no terminal shows the console (a batch job): the bell,
    // the "End of Log" texts and the fatal lines. Each may be null.
    void set_presenter(Presenter* presenter) { presenter_ = presenter; }
    void set_keys(KeySource* keys) { keys_ = keys; }
    void set_stdout(ByteSink* sink) { stdout_ = sink; }
    void set_stderr(ByteSink* sink) { stderr_ = sink; }
    bool presented() const { return presenter_ != nullptr; }
    Presenter* presenter() const { return presenter_; }
    void flush();

    // Reading the screen back
    const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
    const std::array<Cell, width * height>& cells() const { return cells_; }
    std::string row_bytes(int y) const;  // the 80 CP437 bytes of a row
    std::string row_text(int y) const;   // the same row as UTF-8 glyphs
    std::string dump() const;            // 25 rows of UTF-8, right-trimmed

    // What a screen did off the screen or over its edge: positions and
    // rectangles refused, and rows scrolled away at the bottom.
    long refused() const { return stray_; }
    long scrolled() const { return scrolled_; }

private:
    static std::size_t index(int x, int y) { return static_cast<std::size_t>((y - 1) * width + (x - 1)); }
    void put_glyph(std::uint8_t c, bool keep_attr);
    void line_feed();
    void touched() {
        if (presenter_ != nullptr) presenter_->changed(*this);
    }

    std::array<Cell, width * height> cells_{};
    int x_ = 1;
    int y_ = 1;
    std::uint8_t attr_ = 7;
    Presenter* presenter_ = nullptr;
    KeySource* keys_ = nullptr;
    ByteSink* stdout_ = nullptr;
    ByteSink* stderr_ = nullptr;
    std::string fatal_note_;
    std::string kept_fatal_line_;
    mutable long stray_ = 0;
    long scrolled_ = 0;
};

// Code page 437 to Unicode, every one of the 256 codes with a glyph of its own
// (codes 1 to 31 as the PC shows them, 0 as a blank).
char32_t cp437_to_unicode(std::uint8_t c);
std::string cp437_to_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

}  // namespace trelko
