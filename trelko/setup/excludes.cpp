// The two exclusion list editors: fifteen user names of up to 25 characters,
// fifteen security levels of up to 10. One editor serves both lists.
#include <string>

#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr int kLeft = 15, kTop = 4, kRight = 48, kBottom = 22;
constexpr int kEntryColumn = 17;
constexpr int kFirstRow = 7;

void upper_ascii(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void exclude_editor(Kit& kit, const char* title, std::array<std::string, kExclusions>& list, int width) {
    Console& con = kit.con;
    kit.save_screen(kLeft, kTop, kRight + 1, kBottom + 1);
    kit.drawpanel(kLeft, kTop, kRight, kBottom, 15, 3);
    con.gotoxy(kEntryColumn, 5);
    con.textattr(62);
    con.cputs(title);
    con.gotoxy(kEntryColumn, 6);
    con.textattr(57);
    con.cputs(std::string(30, static_cast<char>(196)));
    con.textattr(48);
    for (int i = 0; i < kExclusions; ++i) {
        con.gotoxy(kEntryColumn, kFirstRow + i);
        con.cputs(list[static_cast<std::size_t>(i)]);
    }
    con.gotoxy(2, 24);
    con.textattr(48);
    con.cprintf(" %c%c to move. [ESC] to exit.                     ", 24, 25);

    int exclude_number = 0;
    const int menu_x = kEntryColumn;
    int menu_y = kFirstRow;
    auto show = [&](int attr) {
        con.gotoxy(menu_x, menu_y);
        con.textattr(attr);
        con.cprintf("%-*s", width, list[static_cast<std::size_t>(exclude_number)].c_str());
    };
    auto select = [&](int number) {
        exclude_number = (number + kExclusions) % kExclusions;
        menu_y = kFirstRow + exclude_number;
    };

    for (;;) {
        show(14);
        kit.get_ch();
        if (kit.ch == 27) break;
        if (kit.control == 1) {
            if (kit.ch == 72 || kit.ch == 80) {
                show(48);
                select(exclude_number + (kit.ch == 80 ? 1 : -1));
            }
            continue;  // any other extended key does nothing
        }
        std::string& entry = list[static_cast<std::size_t>(exclude_number)];
        kit.getstr(entry, 14, 0, menu_x, menu_y, width);
        upper_ascii(entry);
        show(48);
        select(exclude_number + 1);
    }
    kit.restore_screen(kLeft, kTop, kRight + 1, kBottom + 1);
}

}  // namespace

void name_excludes(Kit& kit, Config& cfg) {
    exclude_editor(kit, "Name Excludes", cfg.excname, static_cast<int>(kExcnameWidth));
}

void sec_excludes(Kit& kit, Config& cfg) {
    exclude_editor(kit, "Exclude Security Profiles", cfg.excsec, static_cast<int>(kExcsecWidth));
}

}  // namespace trelko
