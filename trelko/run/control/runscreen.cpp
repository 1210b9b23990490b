#include "trelko/run/control/runscreen.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "trelko/platform/cp437.hpp"

namespace trelko {

using cp437::kBorderLeft;
using cp437::kBorderRight;
using cp437::kCornerBottomLeft;
using cp437::kCornerBottomRight;
using cp437::kCornerTopLeft;
using cp437::kCornerTopRight;
using cp437::kDarkShade;
using cp437::kLightShade;
using cp437::kLineHorizontal;
using cp437::kLineVertical;
using cp437::kMediumShade;
using cp437::repeated;

void showmenu(Console& con) {
    con.textbackground(0);
    con.clrscr();
    con.textattr(8);
    for (int i = 0; i < 12; ++i) {
        con.cputs(repeated(50, kDarkShade));
        con.cputs("\n\r");
    }
    for (int r = 2; r <= 10; ++r) {
        con.gotoxy(3, r);
        con.textcolor(1);
        con.cputs(kBorderLeft);
        con.textbackground(1);
        con.cputs(std::string(40, ' '));
        con.textbackground(0);
        con.cputs(kBorderRight);
        if (r > 2) {
            con.textcolor(8);
            con.putch(kLightShade);
        }
    }
    for (int c = 5; c <= 49; ++c) {
        con.gotoxy(c, 11);
        con.putch(kLightShade);
    }
    con.textattr(30);
    con.gotoxy(6, 2);
    con.putch(kCornerTopLeft);
    for (int c = 7; c <= 44; ++c) con.putch(kLineHorizontal);
    con.putch(kCornerTopRight);
    for (int r = 3; r <= 9; ++r) {
        con.gotoxy(45, r);
        con.putch(kLineVertical);
    }
    con.gotoxy(45, 10);
    con.putch(kCornerBottomRight);
    for (int c = 44; c >= 7; --c) {
        con.gotoxy(c, 10);
        con.putch(kLineHorizontal);
    }
    con.gotoxy(6, 10);
    con.putch(kCornerBottomLeft);
    for (int r = 9; r >= 3; --r) {
        con.gotoxy(6, r);
        con.putch(kLineVertical);
    }
    con.gotoxy(8, 3);
    con.textattr(30);
    con.cputs("Kallobee v3.1");
    con.gotoxy(1, 13);
    con.textattr(7);
}

namespace {

// The bar: record i (from 1) draws cell (i - 1) / 2 when i is odd; cell c
// stands in column 8 + c % 36, in the colour of its pass c / 36: 10, 11, 12,
// 13, 14, then 12, 13, 14 over and over.
std::int64_t cells_of(std::int64_t records) { return (records + 1) / 2; }
int column_of(std::int64_t cell) { return 8 + static_cast<int>(cell % 36); }
int colour_of(std::int64_t cell) {
    const std::int64_t pass = cell / 36;
    return static_cast<int>(pass < 5 ? 10 + pass : 12 + (pass - 2) % 3);
}

}  // namespace

void ReadingProgress::draw(Console& con) {
    if (drawn_ == available_) return;
    if (drawn_ == 0) {
        con.gotoxy(8, 7);
        con.textattr(31);
        con.cputs("Reading Caller: ");
    }
    const std::int64_t from = cells_of(drawn_), to = cells_of(available_);  // the cells [from, to) are new
    drawn_ = available_;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, available_).ptr;
    con.gotoxy(24, 7);
    con.textattr(31);
    con.cputs(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    // Each column once, in the colour of its newest cell, left to right.
    for (int k = 0; k < 36; ++k) {
        if (to - from < 36) {
            const std::int64_t first = from + ((k - from % 36) % 36 + 36) % 36;  // the first cell >= from in column k
            if (first >= to) continue;
        }
        const std::int64_t newest = to - 1 - ((to - 1 - k) % 36 + 36) % 36;  // the last cell < to in column k
        con.gotoxy(8 + k, 9);
        con.textattr(colour_of(newest));
        con.putch(kMediumShade);
    }
    // The cursor and the attribute as the last record's own drawing left them.
    if (available_ % 2 == 1) {
        con.gotoxy(column_of(to - 1) + 1, 9);
        con.textattr(colour_of(to - 1));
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
