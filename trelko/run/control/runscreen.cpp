#include "trelko/run/control/runscreen.hpp"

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

namespace {

[[noreturn]] void fail_file(Console& con, std::string_view what, const std::string& filename) {
    con.stdout_write("\a");
    con.gotoxy(1, 13);
    con.textattr(4);
    con.cputs("\nERROR: ");
    con.textcolor(7);
    con.cputs(what);
    con.textcolor(14);
    con.cputs(filename);
    con.textcolor(7);
    con.cputs(".\n\r");
    con.error_line("ERROR: " + std::string(what) + filename + ".");
    throw FatalStop{1};
}

}  // namespace

void fail_open(Console& con, const std::string& filename) {
    if (filename == kStateFile) showmenu(con);
    fail_file(con, "Unable to open: ", filename);
}

void fail_write(Console& con, const std::string& filename) { fail_file(con, "Unable to write: ", filename); }

void fail_no_data(Console& con) {
    con.stdout_write("\a");
    con.textattr(4);
    con.cputs("\n\rERROR: ");
    con.textcolor(7);
    con.cputs("No available data for output.\n\r");
    con.error_line("ERROR: No available data for output.");
    throw FatalStop{1};
}

void opn_file(Console& con, TextFile& fp, const std::string& filename, std::string_view mode) {
    if (!fp.open(filename, mode)) fail_open(con, filename);
}

void close_written(Console& con, TextFile& fp, const std::string& filename) {
    if (fp.close() != FileError::none) fail_write(con, filename);
}

}  // namespace trelko
