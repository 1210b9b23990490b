#include "trelko/setup/kit.hpp"

#include <algorithm>
#include <stdexcept>

#include "trelko/setup/palette.hpp"

namespace trelko {

namespace {

constexpr std::uint8_t kCornerTopLeft = 218;
constexpr std::uint8_t kCornerTopRight = 191;
constexpr std::uint8_t kCornerBottomLeft = 192;
constexpr std::uint8_t kCornerBottomRight = 217;
constexpr std::uint8_t kLineHorizontal = 196;
constexpr std::uint8_t kLineVertical = 179;
constexpr std::uint8_t kLightShade = 176;

}  // namespace

void Kit::drawpanel(int topx, int topy, int botx, int boty, int fg, int bg) {
    con.textattr(fg + bg * 16);
    con.gotoxy(topx, topy);
    con.putch(kCornerTopLeft);
    for (int x = topx + 1; x < botx; ++x) con.putch(kLineHorizontal);
    con.putch(kCornerTopRight);
    for (int y = topy + 1; y < boty; ++y) {
        con.gotoxy(topx, y);
        con.putch(kLineVertical);
        con.textcolor(bg);
        for (int x = topx + 1; x < botx; ++x) con.putch(' ');
        con.textcolor(fg);
        con.putch(kLineVertical);
    }
    con.gotoxy(topx, boty);
    con.putch(kCornerBottomLeft);
    for (int x = topx + 1; x < botx; ++x) con.putch(kLineHorizontal);
    con.putch(kCornerBottomRight);

    // The shadow: one column right of the box and one row below it.
    con.textattr(palette::kShade);
    for (int y = topy + 1; y <= boty + 1; ++y) {
        con.gotoxy(botx + 1, y);
        con.putch(kLightShade);
    }
    con.gotoxy(topx + 2, boty + 1);
    for (int x = topx + 2; x <= botx; ++x) con.putch(kLightShade);
}

void Kit::hidecursor() {
    con.textattr(palette::kCursorCell);
    con.gotoxy(1, 1);
}

void Kit::showtime() {
    newtime = ctime_text(clock.now());
    if (newtime != oldtime) {
        con.gotoxy(55, 1);
        con.textattr(palette::kTitleBar);
        con.cputs(newtime);
    }
    oldtime = newtime;
}

int Kit::wait_code() {
    while (!con.kbhit()) {
        showtime();
        hidecursor();
    }
    // The code as a signed char holds it, as the PC's key reading gave it.
    return static_cast<signed char>(con.getch());
}

Key Kit::get_ch() {
    const int code = wait_code();
    if (code == 0) return Key{static_cast<signed char>(con.getch()), true};
    return Key{code, false};
}

Key Kit::getstr(std::string& text, int fg, int bg, int x, int y, int maxchar, Key first, Typing takes) {
    const int attr = fg + bg * 16;
    charnum = 0;
    con.textattr(attr);
    con.gotoxy(x, y);
    con.cputs(std::string(text.size(), ' '));
    if (first.is(pckey::kEnter)) return first;

    // What has been typed; the text takes it when the edit ends.
    std::string typed;
    Key key = first;
    for (;;) {
        if (takes(key)) {
            con.gotoxy(x + charnum, y);
            con.putch(static_cast<std::uint8_t>(key.code));
            con.putch('_');
            typed.resize(static_cast<std::size_t>(charnum));
            typed.push_back(static_cast<char>(key.code));
            ++charnum;
        }
        key = get_ch();
        con.textattr(attr);
        if (key.is(pckey::kBackspace) && charnum > 0) {
            --charnum;
            con.gotoxy(x + charnum, y);
            con.cputs("_ ");
        }
        if (key.is(pckey::kEnter)) {
            typed.resize(static_cast<std::size_t>(charnum));
            text = typed;
            return key;
        }
        if (charnum == maxchar - 1 && takes(key)) {
            typed.resize(static_cast<std::size_t>(charnum));
            typed.push_back(static_cast<char>(key.code));
            text = typed;
            return key;
        }
    }
}

void Kit::save_screen(int left, int top, int right, int bottom) {
    if ((right - left + 1) * (bottom - top + 1) * 2 > static_cast<int>(screen_buffer.size()))
        throw std::length_error("the rectangle does not fit the screen save area");
    con.gettext(left, top, right, bottom, screen_buffer.data());
}

void Kit::restore_screen(int left, int top, int right, int bottom) {
    if ((right - left + 1) * (bottom - top + 1) * 2 > static_cast<int>(screen_buffer.size()))
        throw std::length_error("the rectangle does not fit the screen save area");
    con.puttext(left, top, right, bottom, screen_buffer.data());
}

void Kit::help_line(std::initializer_list<std::string_view> pieces) {
    con.gotoxy(2, 24);
    con.textattr(palette::kHelpLine);
    for (std::string_view piece : pieces) con.cputs(piece);
}

void Kit::show_config_name(const std::string& name) {
    con.textattr(palette::kNameField);
    con.gotoxy(67, 24);
    con.cputs(std::string(11, ' '));
    con.gotoxy(std::max(1, 79 - static_cast<int>(name.size())), 24);
    con.cputs(name);
}

void Kit::show_file_error(std::string_view what, const std::string& filename) {
    error_word();
    con.textattr(palette::kHelpLine);
    con.cputs(what);
    con.textattr(palette::kStatusBar);
    con.cputs(filename);
    con.textattr(palette::kHelpLine);
    con.cputs(".");
    blank_to_name_field();
}

void Kit::show_error(std::string_view text) {
    error_word();
    con.textattr(palette::kHelpLine);
    con.cputs(text);
    blank_to_name_field();
}

void Kit::show_notice(std::string_view text) {
    con.gotoxy(2, 24);
    con.textattr(palette::kHelpLine);
    con.cputs(text);
    while (con.wherey() == 24 && con.wherex() < 67) con.putch(' ');
}

void Kit::error_word() {
    con.stdout_write("\a");
    con.gotoxy(2, 24);
    con.textattr(palette::kErrorWord);
    con.cputs("ERROR: ");
}

// The rest of the help text that stood there, up to the name field.
void Kit::blank_to_name_field() {
    con.textattr(palette::kStatusBar);
    while (con.wherey() == 24 && con.wherex() < 67) con.putch(' ');
}

}  // namespace trelko
