// The two exclusion list editors: fifteen user names of up to 25 characters,
// fifteen security levels of up to 10. One editor serves both lists.
#include <string>

#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

// Both editors' box, each giving it its own title; the fifteen entries stand
// one a row under its rule.
constexpr Box kListBox = {.left = 15,
                          .top = 4,
                          .right = 48,
                          .bottom = 22,
                          .border_fg = palette::kCyanBorderFg,
                          .border_bg = palette::kCyanBorderBg,
                          .heading_attr = palette::kListTitle,
                          .rule_left = 17,
                          .rule_attr = palette::kListRule};
constexpr int kEntryColumn = kListBox.content_left();
constexpr int kFirstRow = kListBox.content_top();

void exclude_editor(Kit& kit, const char* title, std::array<std::string, kExclusions>& list, int width) {
    Console& con = kit.con();
    Box box = kListBox;
    box.heading = title;
    kit.open_box(box);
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
        // The entry is kept as typed, in its own case and with the code page
        // 437 letters, as the log's lines hold names; Esc in the edit puts it
        // back and keeps the selection on it.
        std::string& entry = list[static_cast<std::size_t>(exclude_number)];
        if (kit.getstr(entry, palette::kEditFg, palette::kEditBg, menu_x, menu_y, width, key, Kit::cp437_text)
                .is(pckey::kEsc))
            continue;
        show(palette::kListEntry);
        select(exclude_number + 1);
    }
    kit.close_box(box);
}

}  // namespace

void name_excludes(Kit& kit, Config& cfg) {
    exclude_editor(kit, "Name Excludes", cfg.excname, static_cast<int>(kExcnameWidth));
}

void sec_excludes(Kit& kit, Config& cfg) {
    exclude_editor(kit, "Exclude Security Profiles", cfg.excsec, static_cast<int>(kExcsecWidth));
}

}  // namespace trelko
