// The setup program's home screen: the title bar with the clock, the shaded
// field, the status bar with the configuration name, and the menu whose
// entries open the other screens.
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

// The menu reads raw codes: the arrows' second codes are also the letters
// H and P, which move the highlight too.
constexpr int kUp = pckey::kUp;
constexpr int kDown = pckey::kDown;
constexpr int kExit = 'x';

constexpr int kEntries = 6;
constexpr const char* menu_selection[kEntries] = {
    "General Information", "Exclude User Names", "Exclude Security Levels",
    "Load Configuration",  "Save Configuration", "Exit",
};

struct Menu {
    int menu_number = 0;
    int menu_x = 9;
    int menu_y = 6;
    bool no_file = false;  // the picker found no file at all: said on row 24 until the next key
};

void write_entry(Console& con, const Menu& m, int attr) {
    con.gotoxy(m.menu_x, m.menu_y);
    con.textattr(attr);
    con.cprintf("%-23s", menu_selection[m.menu_number]);
}

// The menu's help text; the longer texts of the other screens are blanked
// with the spaces of `trailer` when the menu writes it again.
void help_text(Kit& kit, std::string_view trailer) {
    kit.help_line({" ", palette::kArrows, " to move.  ", palette::kEnterKey, " to select.  [x] to exit.", trailer});
}

void paint(Kit& kit, const Config& cfg) {
    Console& con = kit.con;
    con.gotoxy(1, 1);
    con.textattr(palette::kCursorCell);
    con.putch(' ');
    con.textattr(palette::kTitleBar);
    con.cprintf("%-78s", "Kallobee v3.1");

    con.textattr(palette::kShade);
    for (int y = 2; y <= 23; ++y) {
        con.gotoxy(1, y);
        con.cputs(std::string(79, static_cast<char>(178)));
    }

    con.gotoxy(1, 24);
    con.textattr(palette::kStatusBar);
    con.cputs(std::string(79, ' '));
    kit.show_config_name(cfg.config);

    kit.drawpanel(7, 3, 33, 13, palette::kMenuBorderFg, palette::kMenuBorderBg);
    con.gotoxy(9, 4);
    con.textattr(palette::kMenuHeading);
    con.cputs("Main Menu");
    con.gotoxy(9, 5);
    con.textattr(palette::kMenuRule);
    con.cputs(std::string(23, static_cast<char>(196)));
    con.textattr(palette::kMenuEntry);
    for (int i = 0; i < kEntries; ++i) {
        con.gotoxy(9, 6 + i);
        con.cputs(menu_selection[i]);
    }
    help_text(kit, "");
}

// The one handler of the menu's keys: Enter opens the highlighted entry's
// screen (which runs to its end, leaving the code as it was: Enter moves
// nothing), the arrows (or H and P) move the highlight with a wrap.
int menu_key(Kit& kit, Config& cfg, DirSearch& dir, Menu& m, int code) {
    if (code == pckey::kEnter) {
        switch (m.menu_number) {
            case 0: general_menu(kit, cfg); break;
            case 1: name_excludes(kit, cfg); break;
            case 2: sec_excludes(kit, cfg); break;
            case 3: m.no_file = load_cfg(kit, cfg, dir) == Picked::no_file; break;
            case 4: save(kit, cfg); break;
            default: return kExit;
        }
    }
    if (code == kDown || code == kUp) {
        write_entry(kit.con, m, palette::kMenuEntry);
        if (code == kDown)
            m.menu_number = (m.menu_number + 1) % kEntries;
        else
            m.menu_number = (m.menu_number + kEntries - 1) % kEntries;
        m.menu_y = 6 + m.menu_number;
    }
    return code;
}

}  // namespace

void main_menu(Kit& kit, Config& cfg, DirSearch& dir) {
    Console& con = kit.con;
    load_config(con, cfg);
    paint(kit, cfg);

    Menu m;
    int ch = 0;
    while (ch != kExit) {
        write_entry(con, m, palette::kFocused);
        // An extended key comes as a zero, which does nothing, and then its
        // second code on the next pass.
        ch = menu_key(kit, cfg, dir, m, kit.wait_code());
        help_text(kit, "      ");
        if (m.no_file) {
            kit.show_error("Search Unsuccessful ...");
            m.no_file = false;
        }
    }

    con.textattr(palette::kLeaveScreen);
    save_ini(con, cfg);
    con.clrscr();
}

}  // namespace trelko
