// The setup program's home screen: the title bar with the clock, the shaded
// field, the status bar with the configuration name, and the menu whose
// entries open the other screens.
#include <algorithm>

#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr int kEnter = 13;
constexpr int kUp = 72;    // the Up arrow's second code, or H
constexpr int kDown = 80;  // the Down arrow's second code, or P
constexpr int kExit = 120;  // x

constexpr int kEntries = 6;
constexpr const char* menu_selection[kEntries] = {
    "General Information", "Exclude User Names", "Exclude Security Levels",
    "Load Configuration",  "Save Configuration", "Exit",
};

struct Menu {
    int menu_number = 0;
    int menu_x = 9;
    int menu_y = 6;
};

void write_entry(Console& con, const Menu& m, int attr) {
    con.gotoxy(m.menu_x, m.menu_y);
    con.textattr(attr);
    con.cprintf("%-23s", menu_selection[m.menu_number]);
}

void help_text(Console& con, const char* trailer) {
    con.gotoxy(2, 24);
    con.textattr(48);
    con.cprintf(" %c%c to move.  %c%c%c to select.  [x] to exit.%s", 24, 25, 17, 196, 217, trailer);
}

void paint(Kit& kit, const Config& cfg) {
    Console& con = kit.con;
    con.gotoxy(1, 1);
    con.textattr(51);
    con.putch(' ');
    con.textattr(48);
    con.cprintf("%-78s", "Kallobee v3.1");

    con.textattr(8);
    for (int y = 2; y <= 23; ++y) {
        con.gotoxy(1, y);
        con.cputs(std::string(79, static_cast<char>(178)));
    }

    con.gotoxy(1, 24);
    con.textattr(62);
    con.cputs(std::string(79, ' '));
    con.gotoxy(67, 24);
    con.textattr(53);
    con.cputs(std::string(11, ' '));
    // The name ends in column 78, whatever its length.
    con.gotoxy(std::max(1, 79 - static_cast<int>(cfg.config.size())), 24);
    con.cputs(cfg.config);

    kit.drawpanel(7, 3, 33, 13, 1, 7);
    con.gotoxy(9, 4);
    con.textattr(126);
    con.cputs("Main Menu");
    con.gotoxy(9, 5);
    con.textattr(120);
    con.cputs(std::string(23, static_cast<char>(196)));
    con.textattr(112);
    for (int i = 0; i < kEntries; ++i) {
        con.gotoxy(9, 6 + i);
        con.cputs(menu_selection[i]);
    }
    help_text(con, "");
}

// The one handler of the menu's keys: Enter opens the highlighted entry's
// screen, the arrows (or H and P) move the highlight with a wrap.
void menu_key(Kit& kit, Config& cfg, DirSearch& dir, Menu& m) {
    if (kit.ch == kEnter) {
        switch (m.menu_number) {
            case 0: general_menu(kit, cfg); break;
            case 1: name_excludes(kit, cfg); break;
            case 2: sec_excludes(kit, cfg); break;
            case 3: load_cfg(kit, cfg, dir); break;
            case 4: save(kit, cfg); break;
            default: kit.ch = kExit; break;
        }
    }
    if (kit.ch == kDown || kit.ch == kUp) {
        write_entry(kit.con, m, 112);
        if (kit.ch == kDown)
            m.menu_number = (m.menu_number + 1) % kEntries;
        else
            m.menu_number = (m.menu_number + kEntries - 1) % kEntries;
        m.menu_y = 6 + m.menu_number;
    }
}

}  // namespace

void main_menu(Kit& kit, Config& cfg, DirSearch& dir) {
    Console& con = kit.con;
    load_config(con, cfg);
    paint(kit, cfg);

    Menu m;
    kit.ch = 0;
    while (kit.ch != kExit) {
        write_entry(con, m, 14);
        // The menu reads raw codes: an extended key comes as a zero, which
        // does nothing, and then its second code on the next pass.
        while (!con.kbhit()) {
            kit.showtime();
            kit.hidecursor();
        }
        kit.ch = static_cast<signed char>(con.getch());
        menu_key(kit, cfg, dir, m);
        help_text(con, "      ");
    }

    con.textattr(7);
    save_ini(con, cfg);
    con.clrscr();
}

}  // namespace trelko
