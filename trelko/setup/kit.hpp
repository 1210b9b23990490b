// The console kit of the setup screens: boxes with shadows, the clock, the
// cursor parking, the key reader and the line editor, the one save area for
// the cells under an open box, and the chrome every screen shares on the
// status line (row 24): its help text, the configuration name, a file error.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "trelko/platform/clock.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/pckeys.hpp"

namespace trelko {

// A screen's box: the corners of its frame and the colours of its border, and
// what stands at the top inside it: the heading from two columns in on its
// first row, and on the row under it a rule of single lines from `rule_left`
// to two columns short of the right edge. A box that serves screens of more
// than one heading leaves its own empty.
struct Box {
    int left, top, right, bottom;
    int border_fg, border_bg;
    std::string_view heading = {};
    int heading_attr;
    int rule_left;
    int rule_attr;
    // The cells kept when it opens run one column right of the frame and one
    // row under it, for the shadow, and this many rows lower.
    int rows_kept_below_shadow = 0;

    constexpr int rule_width() const { return right - 1 - rule_left; }
    // Where the screen's own contents begin: under the rule, in the heading's
    // column.
    constexpr int content_left() const { return left + 2; }
    constexpr int content_top() const { return top + 3; }
};

class Kit {
public:
    // The save area holds 21 rows of the screen, two bytes a cell: the
    // largest box with its shadow.
    static constexpr int kScreenBufferRows = 21;
    static constexpr std::size_t kScreenBufferBytes = 2 * Console::width * kScreenBufferRows;

    Kit(Console& console, const Clock& time_source) : con_(console), clock_(time_source) {}

    Console& con() { return con_; }

    // A box from (topx, topy) to (botx, boty), border in fg on bg, with its
    // shadow; leaves the attribute at 8.
    void drawpanel(int topx, int topy, int botx, int boty, int fg, int bg);
    // Attribute 51 and the cursor to (1, 1), where it cannot be seen.
    void hidecursor();
    // Brings the clock at (55, 1) up to date; writes only when it changed.
    void showtime();
    // Waits for one code from the keyboard, keeping the clock current and the
    // cursor parked: an extended key comes as a 0 and then its second code.
    int wait_code();
    // Waits for a key, keeping the clock current; an extended key gives its
    // second code, marked extended.
    Key get_ch();
    // The line editor: edits `text` in place on row y from column x in
    // attribute fg + bg * 16, at most `maxchar` characters, `first` being the
    // key that started the edit. It ends with Enter, which keeps what was
    // typed, or with Esc, which keeps `text` and puts back the cells the edit
    // wrote over; it returns that key. `takes` says which of the keys that
    // type a character are stored; such a key in a full field, and a
    // character beyond ASCII that is not taken, ring the bell. Every other
    // key but Backspace is ignored. While it edits, row 24 says how it ends.
    using Typing = bool (*)(Key);
    static bool any_printable(Key key) { return key.printable(); }
    static bool cp437_text(Key key) { return key.printable() || key.beyond_ascii(); }
    Key getstr(std::string& text, int fg, int bg, int x, int y, int maxchar, Key first, Typing takes = any_printable);
    // The console's bell.
    void bell();

    // The cells under a box, kept in `screen_buffer_` and put back.
    void save_screen(int left, int top, int right, int bottom);
    void restore_screen(int left, int top, int right, int bottom);

    // A screen's box, drawn: the frame with its shadow, the heading and the
    // rule. `open_box` keeps the cells it will cover first, and `close_box`
    // puts them back when the screen closes.
    void draw_box(const Box& box);
    void open_box(const Box& box);
    void close_box(const Box& box);

    // A screen's help text on the status line, from column 2: its pieces
    // one after another. The line editor puts the last one back when an edit
    // ends.
    void help_line(std::initializer_list<std::string_view> pieces);
    // The configuration name at the right end of the status line, its last
    // character in column 78, over the 11 cells before it.
    void show_config_name(const std::string& name);
    // A file that could not be opened or written: the bell, and "ERROR: ",
    // `what` and the name on the status line in the colours of the fatal
    // message; the screen that met the failure stays open.
    void show_file_error(std::string_view what, const std::string& filename);
    // Any other failure the same way: the bell, "ERROR: " and `text`.
    void show_error(std::string_view text);
    // A line of the menu's own in place of the help text (a question, what a
    // save did): from column 2 in the help text's colours, blanked in them up
    // to the name field, without the bell.
    void show_notice(std::string_view text);
    // Blanks the status line from the cursor up to the name field (column 66)
    // in the status bar's colours: what a longer text left after the help text.
    void blank_to_name_field();

    // The clock's text as last compared and shown (empty before the first).
    const std::string& clock_text() const { return oldtime_; }

private:
    void error_word();

    Console& con_;
    const Clock& clock_;
    int charnum_ = 0;   // the line editor's cursor index
    std::string help_;  // the help text last written on the status line
    std::string oldtime_;
    std::string newtime_;
    std::array<std::uint8_t, kScreenBufferBytes> screen_buffer_{};
};

}  // namespace trelko
