// The setup program's home screen: the title bar with the clock, the shaded
// field, the status bar with the configuration name, and the menu whose
// entries open the other screens. Edits are never dropped without a word:
// leaving, or loading another file, over a record with changes asks first.
#include <cerrno>
#include <iterator>
#include <string>

#include "trelko/platform/cp437.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

// The menu reads raw codes: the arrows' second codes are also the letters
// H and P, which move the highlight too.
constexpr int kUp = pckey::kUp;
constexpr int kDown = pckey::kDown;
constexpr int kExit = 'x';

// The entries stand one a row under the box's rule; the highlight covers the
// rule's columns.
constexpr Box kMenuBox = {.left = 7,
                          .top = 3,
                          .right = 33,
                          .bottom = 13,
                          .border_fg = palette::kMenuBorderFg,
                          .border_bg = palette::kMenuBorderBg,
                          .heading = "Main Menu",
                          .heading_attr = palette::kMenuHeading,
                          .rule_left = 9,
                          .rule_attr = palette::kMenuRule};
constexpr int kFirstEntryRow = kMenuBox.content_top();

struct Menu {
    int menu_number = 0;
    int menu_x = kMenuBox.content_left();
    int menu_y = kFirstEntryRow;
    // The 36 lines that saving would have written right after the last load
    // or save; a new configuration never saved has changes whatever it holds.
    std::string kept_text;
    bool never_saved = false;
    // Row 24 shows a text of the menu's own in place of the help text until
    // the next key: a notice (its text kept, to show again after a screen
    // that wrote over it) or an error.
    bool held = false;
    std::string notice;

    bool has_changes(const Config& cfg) const { return never_saved || config_text(cfg) != kept_text; }
    void kept(const Config& cfg) {
        kept_text = config_text(cfg);
        never_saved = false;
    }
};

// The menu's help text; the longer texts of the other screens are blanked
// with the spaces of `trailer` when the menu writes it again.
void help_text(Kit& kit, std::string_view trailer) {
    kit.help_line({" ", palette::kArrows, " to move.  ", palette::kEnterKey, " to select.  [x] to exit.", trailer});
}

// The help text back over a longer text that stood in its place.
void help_back(Kit& kit) {
    help_text(kit, "");
    kit.blank_to_name_field();
}

void hold_notice(Kit& kit, Menu& m, std::string text) {
    m.notice = std::move(text);
    kit.show_notice(m.notice);
    m.held = true;
}

// The record just written: no changes now, and row 24 says so and names
// the file written, the one that Alt-S at the leave question writes.
void hold_saved(Kit& kit, const Config& cfg, Menu& m) {
    m.kept(cfg);
    hold_notice(kit, m, "Saved " + cfg.config + ".");
    kit.show_config_name(cfg.config);
}

void hold_error(Menu& m) {
    m.notice.clear();
    m.held = true;
}

// What the operator answers to the question asked before the record with
// its changes is left or replaced.
enum class Answer { save, discard, stay };

// The question on row 24, `going` saying what x does ("quits", "loads");
// one key answers, read as the screens read keys (an extended key is one
// key). The help text comes back whatever the answer.
Answer ask_first(Kit& kit, std::string_view going) {
    kit.show_notice("Not saved. Alt-S saves, x " + std::string(going) + " without saving, other keys stay.");
    const Key key = kit.get_ch();
    help_back(kit);
    if (key.is_extended(pckey::kAltS)) return Answer::save;
    if (key.is(kExit)) return Answer::discard;
    return Answer::stay;
}

// Whether the record may be left or replaced now: at once when it has no
// changes, else as the operator answers. A save that fails says why on
// row 24 and keeps the menu where it was, with every edit.
bool changes_settled(Kit& kit, Config& cfg, Menu& m, std::string_view going) {
    if (!m.has_changes(cfg)) return true;
    switch (ask_first(kit, going)) {
        case Answer::discard: return true;
        case Answer::stay: return false;
        case Answer::save: break;
    }
    if (!save_record(kit, cfg)) {
        hold_error(m);
        return false;
    }
    hold_saved(kit, cfg, m);
    return true;
}

void pick(Kit& kit, Config& cfg, DirSearch& dir, Menu& m) {
    if (!changes_settled(kit, cfg, m, "loads")) return;
    switch (load_cfg(kit, cfg, dir)) {
        case Picked::loaded:
            m.kept(cfg);
            hold_notice(kit, m, "Loaded " + cfg.config + ".");
            return;
        case Picked::closed: break;
        case Picked::no_file:
            kit.show_error("Search Unsuccessful ...");
            hold_error(m);
            return;
    }
    // A save made before the picker opened is said once it has closed.
    if (m.held) kit.show_notice(m.notice);
}

// Each entry of the menu, in its order: its text and the screen that Enter
// on it opens, which runs to its end. "Exit" opens none: it leaves.
struct Entry {
    const char* text;
    void (*open)(Kit& kit, Config& cfg, DirSearch& dir, Menu& m);
};

constexpr Entry menu_selection[] = {
    {"General Information", [](Kit& kit, Config& cfg, DirSearch&, Menu&) { general_menu(kit, cfg); }},
    {"Exclude User Names", [](Kit& kit, Config& cfg, DirSearch&, Menu&) { name_excludes(kit, cfg); }},
    {"Exclude Security Levels", [](Kit& kit, Config& cfg, DirSearch&, Menu&) { sec_excludes(kit, cfg); }},
    {"Load Configuration", pick},
    {"Save Configuration",
     [](Kit& kit, Config& cfg, DirSearch&, Menu& m) {
         if (save(kit, cfg)) hold_saved(kit, cfg, m);
     }},
    {"Exit", nullptr},
};
constexpr int kEntries = static_cast<int>(std::size(menu_selection));

void write_entry(Console& con, const Menu& m, int attr) {
    con.gotoxy(m.menu_x, m.menu_y);
    con.textattr(attr);
    con.cprintf("%-*s", kMenuBox.rule_width(), menu_selection[m.menu_number].text);
}

void paint(Kit& kit, const Config& cfg) {
    Console& con = kit.con();
    con.gotoxy(1, 1);
    con.textattr(palette::kCursorCell);
    con.putch(' ');
    con.textattr(palette::kTitleBar);
    con.cprintf("%-78s", "Kallobee v3.1");

    con.textattr(palette::kShade);
    for (int y = 2; y <= 23; ++y) {
        con.gotoxy(1, y);
        con.cputs(cp437::repeated(79, cp437::kDarkShade));
    }

    con.gotoxy(1, 24);
    con.textattr(palette::kStatusBar);
    con.cputs(std::string(79, ' '));
    kit.show_config_name(cfg.config);

    kit.draw_box(kMenuBox);
    con.textattr(palette::kMenuEntry);
    for (int i = 0; i < kEntries; ++i) {
        con.gotoxy(kMenuBox.content_left(), kFirstEntryRow + i);
        con.cputs(menu_selection[i].text);
    }
    help_text(kit, "");
}

// The one handler of the menu's keys: Enter opens the highlighted entry's
// screen (Enter moves nothing), the arrows (or H and P) move the highlight
// with a wrap, x (or Enter on "Exit") leaves once the changes are settled.
// True when the menu is to be left.
bool menu_key(Kit& kit, Config& cfg, DirSearch& dir, Menu& m, int code) {
    if (code == kExit) return changes_settled(kit, cfg, m, "quits");
    if (code == pckey::kEnter) {
        const Entry& entry = menu_selection[m.menu_number];
        if (entry.open == nullptr) return changes_settled(kit, cfg, m, "quits");
        entry.open(kit, cfg, dir, m);
    }
    if (code == kDown || code == kUp) {
        write_entry(kit.con(), m, palette::kMenuEntry);
        if (code == kDown)
            m.menu_number = (m.menu_number + 1) % kEntries;
        else
            m.menu_number = (m.menu_number + kEntries - 1) % kEntries;
        m.menu_y = kFirstEntryRow + m.menu_number;
    }
    return false;
}

// A name the save dialog could have made: 1 to 8 letters or digits and
// ".CFG", in either case.
bool could_be_saved_as(const std::string& name) {
    const std::string_view letters = without_config_extension(name);
    return letters.size() < name.size() && acceptable_config_name(letters);
}

// Loads the configuration the state file names. One that does not exist yet,
// under a name the save dialog could have given it, opens as a new one with
// the values --init writes, and true is returned: nothing is written until
// the operator saves. Any other file that cannot be read stops the program.
bool open_named(Console& con, Config& cfg) {
    int err = 0;
    if (read_config(cfg, cfg.config, &err) == FileError::none) return false;
    if (err != ENOENT || !could_be_saved_as(cfg.config)) {
        // The line on standard error says where the name came from, and a
        // name no save could have given.
        FileTold told{.role = "the configuration", .origin = std::string(kStateFile) + ", line 1"};
        if (err == ENOENT)
            told.hint = std::string(kStateFile) + " names '" + printable(cfg.config) +
                        "', which is not a configuration name (1 to 8 letters or digits and .CFG)";
        fail_open(con, cfg.config, reason_of(err), {}, told);
    }
    const std::string name = cfg.config;
    cfg = starting_config();
    cfg.config = name;
    return true;
}

}  // namespace

void main_menu(Kit& kit, Config& cfg, DirSearch& dir) {
    Console& con = kit.con();
    const bool fresh = open_named(con, cfg);
    paint(kit, cfg);

    Menu m;
    if (fresh) {
        m.never_saved = true;
        hold_notice(kit, m, "New configuration " + cfg.config + ": Save Configuration writes it.");
    } else {
        m.kept(cfg);
    }
    for (;;) {
        write_entry(con, m, palette::kFocused);
        // An extended key comes as a zero, which does nothing, and then its
        // second code on the next pass.
        const int code = kit.wait_code();
        if (m.held) {
            help_back(kit);
            m.held = false;
            m.notice.clear();
        }
        if (menu_key(kit, cfg, dir, m, code)) break;
        if (!m.held) help_text(kit, "      ");
    }

    con.textattr(palette::kLeaveScreen);
    stop_if_failed(con, save_ini(cfg));
    con.clrscr();
}

}  // namespace trelko
