#include "trelko/run/control/runscreen.hpp"

#include <charconv>
#include <string>
#include <string_view>

namespace trelko {

void showmenu(Console& con) {
    con.textbackground(0);
    con.clrscr();
    con.textattr(8);
    for (int i = 0; i < 12; ++i) {
        con.cputs(std::string(50, static_cast<char>(178)));
        con.cputs("\n\r");
    }
    for (int r = 2; r <= 10; ++r) {
        con.gotoxy(3, r);
        con.textcolor(1);
        con.cputs("\xB0\xB1\xB2");
        con.textbackground(1);
        con.cputs(std::string(40, ' '));
        con.textbackground(0);
        con.cputs("\xB2\xB1\xB0");
        if (r > 2) {
            con.textcolor(8);
            con.putch(176);
        }
    }
    for (int c = 5; c <= 49; ++c) {
        con.gotoxy(c, 11);
        con.putch(176);
    }
    con.textattr(30);
    con.gotoxy(6, 2);
    con.putch(218);
    for (int c = 7; c <= 44; ++c) con.putch(196);
    con.putch(191);
    for (int r = 3; r <= 9; ++r) {
        con.gotoxy(45, r);
        con.putch(179);
    }
    con.gotoxy(45, 10);
    con.putch(217);
    for (int c = 44; c >= 7; --c) {
        con.gotoxy(c, 10);
        con.putch(196);
    }
    con.gotoxy(6, 10);
    con.putch(192);
    for (int r = 9; r >= 3; --r) {
        con.gotoxy(6, r);
        con.putch(179);
    }
    con.gotoxy(8, 3);
    con.textattr(30);
    con.cputs("Kallobee v3.1");
    con.gotoxy(1, 13);
    con.textattr(7);
}

void ReadingProgress::record() {
    ++available_;
    last_cell_x_ = 0;
    if (bar_counter == 1) {
        pending_[bar_x - 8] = static_cast<std::uint8_t>(bar_color);
        last_cell_x_ = bar_x;
        last_cell_color_ = bar_color;
        ++bar_x;
    }
    if (bar_x == 44) {
        bar_x = 8;
        ++bar_color;
    }
    if (bar_color == 15) bar_color = 12;
    bar_counter = bar_counter == 2 ? 1 : bar_counter + 1;
}

void ReadingProgress::draw(Console& con) {
    if (drawn_ == available_) return;
    if (drawn_ == 0) {
        con.gotoxy(8, 7);
        con.textattr(31);
        con.cputs("Reading Caller: ");
    }
    drawn_ = available_;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, available_).ptr;
    con.gotoxy(24, 7);
    con.textattr(31);
    con.cputs(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    for (int i = 0; i < 36; ++i) {
        if (pending_[i] == 0) continue;
        con.gotoxy(8 + i, 9);
        con.textattr(pending_[i]);
        con.putch(177);
        pending_[i] = 0;
    }
    // The cursor and the attribute as the last record's own drawing left them.
    if (last_cell_x_ != 0) {
        con.gotoxy(last_cell_x_ + 1, 9);
        con.textattr(last_cell_color_);
    } else {
        con.gotoxy(24 + static_cast<int>(end - digits), 7);
        con.textattr(31);
    }
}

void show_writing(Console& con, long n, long requested) {
    con.gotoxy(8, 8);
    if (n == 1) {
        con.textattr(31);
        con.cprintf("Writing Caller: %ld   (Requested: %ld)", n, requested);
    } else {
        con.gotoxy(24, 8);
        con.cprintf("%ld", n);
    }
}

}  // namespace trelko
