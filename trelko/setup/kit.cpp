#include "trelko/setup/kit.hpp"

#include <stdexcept>

namespace trelko {

namespace {

constexpr std::uint8_t kCornerTopLeft = 218;
constexpr std::uint8_t kCornerTopRight = 191;
constexpr std::uint8_t kCornerBottomLeft = 192;
constexpr std::uint8_t kCornerBottomRight = 217;
constexpr std::uint8_t kLineHorizontal = 196;
constexpr std::uint8_t kLineVertical = 179;
constexpr std::uint8_t kLightShade = 176;

constexpr int kBackspace = 8;
constexpr int kEnter = 13;

bool printable(int code, int control) { return control == 0 && code >= 32 && code <= 126; }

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
    con.textattr(8);
    for (int y = topy + 1; y <= boty + 1; ++y) {
        con.gotoxy(botx + 1, y);
        con.putch(kLightShade);
    }
    con.gotoxy(topx + 2, boty + 1);
    for (int x = topx + 2; x <= botx; ++x) con.putch(kLightShade);
}

void Kit::hidecursor() {
    con.textattr(51);
    con.gotoxy(1, 1);
}

void Kit::showtime() {
    newtime = ctime_text(clock.now());
    if (newtime != oldtime) {
        con.gotoxy(55, 1);
        con.textattr(48);
        con.cputs(newtime);
    }
    oldtime = newtime;
}

int Kit::get_ch() {
    control = 0;
    while (!con.kbhit()) {
        showtime();
        hidecursor();
    }
    ch = static_cast<signed char>(con.getch());
    if (ch == 0) {
        ch = static_cast<signed char>(con.getch());
        control = 1;
    }
    return ch;
}

void Kit::getstr(std::string& text, int fg, int bg, int x, int y, int maxchar) {
    const int attr = fg + bg * 16;
    charnum = 0;
    con.textattr(attr);
    con.gotoxy(x, y);
    con.cputs(std::string(text.size(), ' '));
    if (ch == kEnter) return;

    // What has been typed; the text takes it when the edit ends.
    std::string typed;
    for (;;) {
        if (printable(ch, control)) {
            con.gotoxy(x + charnum, y);
            con.putch(static_cast<std::uint8_t>(ch));
            con.putch('_');
            typed.resize(static_cast<std::size_t>(charnum));
            typed.push_back(static_cast<char>(ch));
            ++charnum;
        }
        get_ch();
        con.textattr(attr);
        if (ch == kBackspace && charnum > 0) {
            --charnum;
            con.gotoxy(x + charnum, y);
            con.cputs("_ ");
        }
        if (ch == kEnter) {
            typed.resize(static_cast<std::size_t>(charnum));
            text = typed;
            return;
        }
        if (charnum == maxchar - 1 && printable(ch, control)) {
            typed.resize(static_cast<std::size_t>(charnum));
            typed.push_back(static_cast<char>(ch));
            text = typed;
            return;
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

}  // namespace trelko
