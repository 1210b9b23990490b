// The two exclusion list editors: fifteen user names of up to 25 characters,
// fifteen security levels of up to 10. One editor serves both lists.
#include <string>

#include "trelko/platform/ascii.hpp"
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr int kLeft = 15, kTop = 4, kRight = 48, kBottom = 22;
constexpr int kEntryColumn = 17;
constexpr int kFirstRow = 7;

void exclude_editor(Kit& kit, const char* title, std::array<std::string, kExclusions>& list, int width) {
    Console& con = kit.con;
    kit.save_screen(kLeft, kTop, kRight + 1, kBottom + 1);
    kit.drawpanel(kLeft, kTop, kRight, kBottom, palette::kCyanBorderFg, palette::kCyanBorderBg);
    con.gotoxy(kEntryColumn, 5);
    con.textattr(palette::kListTitle);
    con.cputs(title);
    con.gotoxy(kEntryColumn, 6);
    con.textattr(palette::kListRule);
    con.cputs(std::string(30, static_cast<char>(196)));
    con.textattr(palette::kListEntry);
    for (int i = 0; i < kExclusions; ++i) {
        con.gotoxy(kEntryColumn, kFirstRow + i);
        con.cputs(list[static_cast<std::size_t>(i)]);
    }
    kit.help_line({" ", palette::kArrows, " to move. [ESC] to exit.", "                     "});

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
        show(palette::kFocused);
        const Key key = kit.get_ch();
        if (key.code == pckey::kEsc) break;
        if (key.extended) {
            if (key.code == pckey::kUp || key.code == pckey::kDown) {
                show(palette::kListEntry);
                select(exclude_number + (key.code == pckey::kDown ? 1 : -1));
            }
            continue;  // any other extended key does nothing
        }
        std::string& entry = list[static_cast<std::size_t>(exclude_number)];
        kit.getstr(entry, palette::kEditFg, palette::kEditBg, menu_x, menu_y, width, key);
        upper_ascii(entry);
        show(palette::kListEntry);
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
