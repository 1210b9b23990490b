#include "trelko/setup/kit.hpp"

#include <algorithm>
#include <stdexcept>

#include "trelko/platform/cp437.hpp"
#include "trelko/setup/palette.hpp"

namespace trelko {

using cp437::kCornerBottomLeft;
using cp437::kCornerBottomRight;
using cp437::kCornerTopLeft;
using cp437::kCornerTopRight;
using cp437::kLightShade;
using cp437::kLineHorizontal;
using cp437::kLineVertical;

namespace {

// The clock's place in the title bar, and the status line's: the help text
// from column 2, the configuration name in the 12 cells that end in column 78.
constexpr int kClockColumn = 55;
constexpr int kStatusRow = 24;
constexpr int kHelpColumn = 2;
constexpr int kNameField = 67;
constexpr int kNameEnd = 78;
// What the status line says while a line is edited.
constexpr std::string_view kEditHelp = " Enter ends the edit.  [ESC] puts the old text back.";

}  // namespace

void Kit::drawpanel(int topx, int topy, int botx, int boty, int fg, int bg) {
    con_.textattr(fg + bg * 16);
    con_.gotoxy(topx, topy);
    con_.putch(kCornerTopLeft);
    for (int x = topx + 1; x < botx; ++x) con_.putch(kLineHorizontal);
    con_.putch(kCornerTopRight);
    for (int y = topy + 1; y < boty; ++y) {
        con_.gotoxy(topx, y);
        con_.putch(kLineVertical);
        // The inside is filled with foreground equal to background, so the border colour has to
        // return before the right edge is drawn.
        con_.textcolor(bg);
        for (int x = topx + 1; x < botx; ++x) con_.putch(' ');
        con_.textcolor(fg);
        con_.putch(kLineVertical);
    }
    con_.gotoxy(topx, boty);
    con_.putch(kCornerBottomLeft);
    for (int x = topx + 1; x < botx; ++x) con_.putch(kLineHorizontal);
    con_.putch(kCornerBottomRight);

    // The shadow: one column right of the box and one row below it.
    con_.textattr(palette::kShade);
    // A box from (10, 4) to (74, 14) gets column 75 on rows 5 to 15 here, corner included, then
    // row 15 from column 12 to 74.
    for (int y = topy + 1; y <= boty + 1; ++y) {
        con_.gotoxy(botx + 1, y);
        con_.putch(kLightShade);
    }
    con_.gotoxy(topx + 2, boty + 1);
    for (int x = topx + 2; x <= botx; ++x) con_.putch(kLightShade);
}

void Kit::hidecursor() {
    con_.textattr(palette::kCursorCell);
    con_.gotoxy(1, 1);
}

void Kit::showtime() {
    newtime_ = ctime_text(clock_.now());
    if (newtime_ != oldtime_) {
        con_.gotoxy(kClockColumn, 1);
        con_.textattr(palette::kTitleBar);
        con_.cputs(newtime_);
    }
    oldtime_ = newtime_;
}

int Kit::wait_code() {
    // A key already waiting skips the loop, leaving cursor and attribute untouched. hidecursor
    // comes second because showtime may leave the cursor behind the clock.
    while (!con_.kbhit()) {
        showtime();
        hidecursor();
    }
    // The code as a signed char holds it, as the PC's key reading gave it.
    return static_cast<signed char>(con_.getch());
}

Key Kit::get_ch() {
    const int code = wait_code();
    // The up arrow arrives as 0 and 72 and a typed H as 72 alone; only the flag tells them apart.
    if (code == 0) return Key{static_cast<signed char>(con_.getch()), true};
    return Key{code, false};
}

Key Kit::getstr(std::string& text, int fg, int bg, int x, int y, int maxchar, Key first, Typing takes) {
    const int attr = fg + bg * 16;
    charnum_ = 0;
    // The cells the edit may write over, the old text's and the field's,
    // kept for Esc.
    const int right = std::min(Console::width, x + std::max(maxchar, static_cast<int>(text.size())) - 1);
    std::array<std::uint8_t, 2 * Console::width> under{};
    const bool kept = con_.gettext(x, y, right, y, under.data());
    con_.textattr(attr);
    con_.gotoxy(x, y);
    con_.cputs(std::string(text.size(), ' '));
    if (first.is(pckey::kEnter)) return first;
    show_notice(kEditHelp);

    // What has been typed; the text takes it when the edit ends with Enter.
    std::string typed;
    Key key = first;
    for (;; key = get_ch()) {
        con_.textattr(attr);
        if (key.is(pckey::kEsc)) {
            if (kept) con_.puttext(x, y, right, y, under.data());
            break;
        }
        if (key.is(pckey::kEnter)) {
            text = typed;
            break;
        }
        if (key.is(pckey::kBackspace)) {
            if (charnum_ == 0) continue;
            // The mark moves back; in a full field none stood after the text.
            --charnum_;
            typed.pop_back();
            con_.gotoxy(x + charnum_, y);
            con_.putch('_');
            if (charnum_ + 1 < maxchar) con_.putch(' ');
        } else if (takes(key) && charnum_ < maxchar) {
            con_.gotoxy(x + charnum_, y);
            con_.putch(static_cast<std::uint8_t>(key.code));
            typed.push_back(static_cast<char>(key.code));
            ++charnum_;
            // A full field has no room for the mark: it would stand past
            // the field, where no redraw reaches.
            if (charnum_ < maxchar) con_.putch('_');
        } else if (takes(key) || (key.types_character() && !key.printable())) {
            bell();
        }
    }
    // The screen's own help text comes back.
    const std::string help = help_;
    help_line({help});
    blank_to_name_field();
    return key;
}

void Kit::bell() { con_.stdout_write("\a"); }

void Kit::save_screen(int left, int top, int right, int bottom) {
    // Both corners are included and a cell takes two bytes: columns 10 to 75 on rows 4 to 16 need
    // 66 * 13 * 2 = 1716 bytes.
    if ((right - left + 1) * (bottom - top + 1) * 2 > static_cast<int>(screen_buffer_.size()))
        throw std::length_error("the rectangle does not fit the screen save area");
    con_.gettext(left, top, right, bottom, screen_buffer_.data());
}

void Kit::restore_screen(int left, int top, int right, int bottom) {
    if ((right - left + 1) * (bottom - top + 1) * 2 > static_cast<int>(screen_buffer_.size()))
        throw std::length_error("the rectangle does not fit the screen save area");
    con_.puttext(left, top, right, bottom, screen_buffer_.data());
}

void Kit::draw_box(const Box& box) {
    drawpanel(box.left, box.top, box.right, box.bottom, box.border_fg, box.border_bg);
    con_.gotoxy(box.left + 2, box.top + 1);
    con_.textattr(box.heading_attr);
    con_.cputs(box.heading);
    con_.gotoxy(box.rule_left, box.top + 2);
    con_.textattr(box.rule_attr);
    con_.cputs(cp437::repeated(static_cast<std::size_t>(box.rule_width()), kLineHorizontal));
}

void Kit::open_box(const Box& box) {
    save_screen(box.left, box.top, box.right + 1, box.bottom + 1 + box.rows_kept_below_shadow);
    draw_box(box);
}

void Kit::close_box(const Box& box) {
    // Must name the same rectangle as open_box, since the save area keeps the cells but not their
    // position.
    restore_screen(box.left, box.top, box.right + 1, box.bottom + 1 + box.rows_kept_below_shadow);
}

void Kit::help_line(std::initializer_list<std::string_view> pieces) {
    help_.clear();
    for (std::string_view piece : pieces) help_ += piece;
    con_.gotoxy(kHelpColumn, kStatusRow);
    con_.textattr(palette::kHelpLine);
    con_.cputs(help_);
}

void Kit::show_config_name(const std::string& name) {
    con_.textattr(palette::kNameField);
    con_.gotoxy(kNameField, kStatusRow);
    con_.cputs(std::string(kNameEnd - kNameField, ' '));
    // An 8-character name starts in column 71 and ends in 78, the one column the blanks above
    // leave out. A name over 12 characters starts left of the field, but not before column 1.
    con_.gotoxy(std::max(1, kNameEnd + 1 - static_cast<int>(name.size())), kStatusRow);
    con_.cputs(name);
}

void Kit::show_file_error(std::string_view what, const std::string& filename) {
    error_word();
    con_.textattr(palette::kHelpLine);
    con_.cputs(what);
    con_.textattr(palette::kStatusBar);
    con_.cputs(filename);
    con_.textattr(palette::kHelpLine);
    con_.cputs(".");
    blank_to_name_field();
}

void Kit::show_error(std::string_view text) {
    error_word();
    con_.textattr(palette::kHelpLine);
    con_.cputs(text);
    blank_to_name_field();
}

void Kit::show_notice(std::string_view text) {
    con_.gotoxy(kHelpColumn, kStatusRow);
    con_.textattr(palette::kHelpLine);
    con_.cputs(text);
    while (con_.wherey() == kStatusRow && con_.wherex() < kNameField) con_.putch(' ');
}

void Kit::error_word() {
    bell();
    con_.gotoxy(kHelpColumn, kStatusRow);
    con_.textattr(palette::kErrorWord);
    con_.cputs("ERROR: ");
}

// The rest of the help text that stood there, up to the name field.
void Kit::blank_to_name_field() {
    // The row test in the loop stops the blanks if the text has already run off row 24.
    con_.textattr(palette::kStatusBar);
    while (con_.wherey() == kStatusRow && con_.wherex() < kNameField) con_.putch(' ');
}

}  // namespace trelko
