#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/config_file.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/setup/screens.hpp"
#include "trelko/setup/setup.hpp"

namespace trelko {
namespace {

using testing::attrs;
using testing::ConfigFile;
using testing::FixedClock;
using testing::InDir;
using testing::KeysExhausted;
using testing::read_file;
using testing::rows;
using testing::ScriptedKeys;
using testing::TempDir;
using testing::write_file;

constexpr std::time_t kNoon = 1798545600;

// A configuration file of the harbour board.
std::string config_file(const std::string& title, const std::string& count) {
    return ConfigFile{.title_bar = title,
                      .actpath = "C:\\HARBOR\\ACTIVITY.LOG",
                      .outpath = "C:\\HARBOR\\LASTCALL.BBS",
                      .count = count}
        .text();
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The setup program's main menu in a scratch directory that holds the
// configuration files; the state file is written there when it is left.
struct MenuRig {
    TempDir dir;
    InDir in{dir.path()};
    Console con;
    ScriptedKeys keys;
    FixedClock clock{kNoon};
    Kit kit{con, clock};
    Config cfg;
    FileList files{{"HARBOR.CFG", "OTHER.CFG"}};

    explicit MenuRig(const std::string& name = "harbor.cfg") {
        con.set_keys(&keys);
        write_file(dir / "HARBOR.CFG", config_file("The Quiet Harbor", "25"));
        write_file(dir / "OTHER.CFG", config_file("Another Board", "12"));
        cfg.config = name;
        con.clrscr();
    }

    // Runs the menu on the scripted keys: true when it was left, false when
    // it was left waiting for another key.
    bool run() {
        try {
            main_menu(kit, cfg, files);
            return true;
        } catch (const KeysExhausted&) {
            return false;
        }
    }

    // The row of the highlighted entry, 6 to 11; 0 for none. Fails on more than one.
    int highlighted() const {
        int found = 0;
        for (int y = 6; y <= 11; ++y) {
            if (con.cell(9, y).attr != 14) continue;
            EXPECT_EQ(found, 0) << "rows " << found << " and " << y << " both highlighted";
            found = y;
        }
        return found;
    }
};

const std::string kHelp = " \x18\x19 to move.  \x11\xC4\xD9 to select.  [x] to exit.";

TEST(MainMenu, PaintsTheWholeSetupScreen) {
    MenuRig r;
    EXPECT_FALSE(r.run());
    const std::string shade = repeat("▓", 79);
    const std::string clock = ctime_text(kNoon).substr(0, 24);
    // A row of the menu box: the interior is 25 cells wide.
    auto box = [](const std::string& interior) {
        return "▓▓▓▓▓▓│" + interior + std::string(25 - interior.size(), ' ') + "│░" + repeat("▓", 45) + "\n";
    };
    EXPECT_EQ(r.con.dump(),
              " Kallobee v3.1" + std::string(40, ' ') + clock + "\n" + shade + "\n" + "▓▓▓▓▓▓┌" + repeat("─", 25) +
                  "┐" + repeat("▓", 46) + "\n" + box(" Main Menu") + "▓▓▓▓▓▓│ " + repeat("─", 23) + " │░" +
                  repeat("▓", 45) + "\n" + box(" General Information") + box(" Exclude User Names") +
                  box(" Exclude Security Levels") + box(" Load Configuration") + box(" Save Configuration") +
                  box(" Exit") + box("") + "▓▓▓▓▓▓└" + repeat("─", 25) + "┘░" + repeat("▓", 45) + "\n" + "▓▓▓▓▓▓▓▓" +
                  repeat("░", 26) + repeat("▓", 45) + "\n" + repeat(shade + "\n", 9) +
                  "  ↑↓ to move.  ◄─┘ to select.  [x] to exit." + std::string(25, ' ') + "harbor.cfg\n" + "\n");

    // The colours, one letter an attribute: the parked cursor's cell cyan on
    // cyan, the title bar black on cyan, the field and the shadows dark grey,
    // the status bar yellow on cyan with the name in magenta, the box blue on
    // light grey with its heading yellow, its rule dark grey and its entries
    // black, the highlight yellow on black. Column 80 and row 25 stay as the
    // clearing left them.
    const std::map<int, char> legend = {{51, 'c'},  {48, 't'},  {8, 's'},   {62, 'y'},  {53, 'm'}, {113, 'B'},
                                        {119, ' '}, {126, 'h'}, {120, 'r'}, {112, 'e'}, {14, 'F'}, {7, '.'}};
    EXPECT_EQ(attrs(r.con, 1, 1, 80, 1, legend), "c" + std::string(78, 't') + ".\n");
    EXPECT_EQ(attrs(r.con, 1, 2, 36, 15, legend),
              "ssssssssssssssssssssssssssssssssssss\n"
              "ssssssBBBBBBBBBBBBBBBBBBBBBBBBBBBsss\n"
              "ssssssB hhhhhhhhh               Bsss\n"
              "ssssssB rrrrrrrrrrrrrrrrrrrrrrr Bsss\n"
              "ssssssB FFFFFFFFFFFFFFFFFFFFFFF Bsss\n"
              "ssssssB eeeeeeeeeeeeeeeeee      Bsss\n"
              "ssssssB eeeeeeeeeeeeeeeeeeeeeee Bsss\n"
              "ssssssB eeeeeeeeeeeeeeeeee      Bsss\n"
              "ssssssB eeeeeeeeeeeeeeeeee      Bsss\n"
              "ssssssB eeee                    Bsss\n"
              "ssssssB                         Bsss\n"
              "ssssssBBBBBBBBBBBBBBBBBBBBBBBBBBBsss\n"
              "ssssssssssssssssssssssssssssssssssss\n"
              "ssssssssssssssssssssssssssssssssssss\n");
    EXPECT_EQ(attrs(r.con, 1, 24, 80, 25, legend), "y" + std::string(42, 't') + std::string(23, 'y') +
                                                       std::string(12, 'm') + "y.\n" + std::string(80, '.') + "\n");
    EXPECT_EQ(attrs(r.con, 79, 2, 80, 23, legend), repeat("s.\n", 22));
    EXPECT_EQ(r.con.attr(), 51);
    EXPECT_EQ(r.con.wherex(), 1);
    EXPECT_EQ(r.con.wherey(), 1);
}

TEST(MainMenu, TheConfigurationNameEndsInColumn78) {
    for (const std::string name : {"HARBOR.CFG", "SEAGULLS.CFG", "A.CFG", "DEMOCFG"}) {
        MenuRig r(name);
        write_file(r.dir / name, config_file("Any", "10"));
        EXPECT_FALSE(r.run());
        const std::string row = r.con.row_bytes(24);
        EXPECT_EQ(row.substr(66, 12), std::string(12 - name.size(), ' ') + name) << name;
        EXPECT_EQ(row.substr(78), "  ") << name;
        for (int x = 67; x <= 78; ++x) EXPECT_EQ(r.con.cell(x, 24).attr, 53) << name << " at column " << x;
        EXPECT_EQ(r.con.cell(66, 24).attr, 62) << name;
        EXPECT_EQ(r.con.cell(79, 24).attr, 62) << name;
    }
}

TEST(MainMenu, TheHighlightMovesWithWraps) {
    struct Case {
        const char* what;
        void (*script)(ScriptedKeys&);
        int row;
    };
    const Case cases[] = {
        {"Down", [](ScriptedKeys& k) { k.down(); }, 7},
        {"Down twice", [](ScriptedKeys& k) { k.down().down(); }, 8},
        {"Up on the first entry wraps to Exit", [](ScriptedKeys& k) { k.up(); }, 11},
        {"Down on Exit wraps to the first entry", [](ScriptedKeys& k) { k.up().down(); }, 6},
        {"P moves down as the Down arrow", [](ScriptedKeys& k) { k.type("PP"); }, 8},
        {"H moves up as the Up arrow", [](ScriptedKeys& k) { k.type("H"); }, 11},
        {"X is not x", [](ScriptedKeys& k) { k.type("X"); }, 6},
        {"Esc does nothing", [](ScriptedKeys& k) { k.esc().down().esc(); }, 7},
        {"other keys do nothing", [](ScriptedKeys& k) { k.ext(75).ext(77).ext(59).type("p h\t\b").key(0xC8); }, 6},
    };
    for (const Case& c : cases) {
        MenuRig r;
        c.script(r.keys);
        EXPECT_FALSE(r.run()) << c.what;
        EXPECT_EQ(r.highlighted(), c.row) << c.what;
        // Every other entry is in the box's colours: the text, and the blanks
        // of an entry the highlight left.
        for (int y = 6; y <= 11; ++y) {
            if (y == c.row) continue;
            const std::string text = r.con.row_bytes(y).substr(8, 23);
            for (int x = 9; x <= 31; ++x) {
                const int attr = r.con.cell(x, y).attr;
                const bool blank = text.find_last_not_of(' ') < static_cast<std::size_t>(x - 9);
                ASSERT_TRUE(attr == 112 || (blank && attr == 119)) << c.what << " at (" << x << ", " << y << ")";
            }
        }
    }
    MenuRig r;
    r.keys.down();
    EXPECT_FALSE(r.run());
    EXPECT_EQ(attrs(r.con, 9, 6, 31, 6, {{112, 'e'}}), std::string(23, 'e') + "\n");
}

TEST(MainMenu, LeavingWritesTheStateFileInUpperCaseAndClearsTheScreen) {
    for (bool by_enter : {false, true}) {
        MenuRig r;
        if (by_enter)
            r.keys.up().enter();
        else
            r.keys.down().type("x");
        EXPECT_TRUE(r.run()) << (by_enter ? "Enter on Exit" : "x");
        EXPECT_EQ(read_file(r.dir / "trelko.ini"), "HARBOR.CFG\r\n");
        EXPECT_EQ(r.cfg.config, "HARBOR.CFG");
        for (const Cell& c : r.con.cells()) ASSERT_EQ(c, (Cell{' ', 7}));
        EXPECT_EQ(r.con.wherex(), 1);
        EXPECT_EQ(r.con.wherey(), 1);
        EXPECT_TRUE(r.keys.empty());
    }
}

// A configuration that exists but cannot be read, and a name the save dialog
// could never have made, stop the program at the start; only a missing file
// under a name it could have made opens as a new configuration.
TEST(MainMenu, AConfigurationThatCannotBeOpenedStopsTheProgramAtTheStart) {
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"a directory of that name", "BROKEN.CFG"}, {"no name at all", ""},
        {"another extension", "MISSING.TXT"},       {"no extension", "MISSING"},
        {"punctuation in the name", "A-B.CFG"},     {"a path", "../UP.CFG"},
    };
    for (const Case& c : cases) {
        MenuRig r(c.name);
        std::filesystem::create_directory(r.dir / "BROKEN.CFG");
        EXPECT_THROW(r.run(), FatalStop) << c.what;
        EXPECT_EQ(r.con.row_text(14), "ERROR: Unable to open: " + c.name + "." + std::string(56 - c.name.size(), ' '))
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(r.dir.path().parent_path() / "UP.CFG")) << c.what;
    }
}

TEST(MainMenu, AStateFileThatCannotBeWrittenStopsTheProgram) {
    MenuRig r;
    std::filesystem::create_directory(r.dir / "trelko.ini");
    r.keys.type("x");
    EXPECT_THROW(r.run(), FatalStop);
    EXPECT_STARTS_WITH(r.con.row_text(14), "ERROR: Unable to open: trelko.ini.");
}

TEST(MainMenu, AfterAScreenClosesTheHighlightStaysAndRow24ShowsTheMenusHelpAgain) {
    MenuRig r;
    r.keys.enter().esc();  // the general setup form, closed at once
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.highlighted(), 6);
    // The menu's help text and six blanks cover the form's longer help text.
    EXPECT_EQ(r.con.row_bytes(24).substr(1, 48), kHelp + "      ");
    for (int x = 2; x <= 49; ++x) EXPECT_EQ(r.con.cell(x, 24).attr, 48) << "column " << x;
    EXPECT_EQ(r.con.cell(50, 24).attr, 62);
    // The cells under the form are back.
    MenuRig fresh;
    EXPECT_FALSE(fresh.run());
    EXPECT_EQ(rows(r.con, 2, 23), rows(fresh.con, 2, 23));
    EXPECT_EQ(attrs(r.con, 1, 2, 80, 23, {{8, 's'}}), attrs(fresh.con, 1, 2, 80, 23, {{8, 's'}}));
}

TEST(MainMenu, EveryEntryOpensItsScreenAndComesBackToTheMenu) {
    MenuRig fresh;
    EXPECT_FALSE(fresh.run());
    // Each screen opened and closed with Esc; the highlight stays on its entry.
    for (int entry = 0; entry < 5; ++entry) {
        MenuRig r;
        for (int i = 0; i < entry; ++i) r.keys.down();
        r.keys.enter().esc();
        EXPECT_FALSE(r.run()) << "entry " << entry;
        EXPECT_EQ(r.highlighted(), 6 + entry) << "entry " << entry;
        for (int y = 2; y <= 23; ++y) {
            if (y == 6 || y == 6 + entry) continue;  // the highlight moved
            EXPECT_EQ(r.con.row_bytes(y), fresh.con.row_bytes(y)) << "entry " << entry << ", row " << y;
        }
        EXPECT_EQ(r.con.row_bytes(24),
                  fresh.con.row_bytes(24).substr(0, 43) + "      " + fresh.con.row_bytes(24).substr(49))
            << "entry " << entry;
    }
}

TEST(MainMenu, TheGeneralFormChangesTheRecordInMemoryOnly) {
    MenuRig r;
    r.keys.enter().type(" ").up().type("40\r").esc().type("xx");  // left without saving
    EXPECT_TRUE(r.run());
    EXPECT_EQ(r.cfg.showlocal, "NO");
    EXPECT_EQ(r.cfg.total, 40);
    EXPECT_EQ(read_file(r.dir / "HARBOR.CFG"), config_file("The Quiet Harbor", "25"));
}

TEST(MainMenu, APickedFileBecomesTheCurrentConfigurationAndIsRemembered) {
    MenuRig r;
    r.keys.down().down().down().enter().down().enter().type("x");
    EXPECT_TRUE(r.run());
    EXPECT_EQ(r.cfg.config, "OTHER.CFG");
    EXPECT_EQ(r.cfg.title_bar, "Another Board");
    EXPECT_EQ(read_file(r.dir / "trelko.ini"), "OTHER.CFG\r\n");
}

struct Capture : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// The directory emptied while the setup program runs: the picker finds no
// file at all, and the menu goes on with every edit kept.
TEST(MainMenu, APickerWithNoFileAtAllComesBackAndSaysSoUntilTheNextKey) {
    // Local logins and the count changed and not saved, then the picker,
    // opened without saving.
    auto edited_then_picker = [](MenuRig& r) {
        r.files = FileList({});
        r.keys.enter().type(" ").up().type("40\r").esc();
        r.keys.down().down().down().enter().type("x");
    };
    {
        MenuRig r;
        Capture out;
        r.con.set_stdout(&out);
        edited_then_picker(r);
        EXPECT_FALSE(r.run());
        EXPECT_EQ(out.text, "\a");
        EXPECT_EQ(r.highlighted(), 9);
        EXPECT_EQ(r.cfg.showlocal, "NO");
        EXPECT_EQ(r.cfg.total, 40);
        // In place of the help text, in the colours of the other file
        // errors: "ERROR: " red, the text black on the status bar's cyan.
        EXPECT_EQ(rows(r.con, 24, 24), " ERROR: Search Unsuccessful ..." + std::string(37, ' ') + "harbor.cfg\n");
        EXPECT_EQ(attrs(r.con, 1, 24, 80, 24, {{62, 'y'}, {52, 'r'}, {48, 'e'}, {53, 'n'}, {7, '-'}}),
                  "yrrrrrrr" + std::string(23, 'e') + std::string(35, 'y') + std::string(12, 'n') + "y-\n");
        // The rest of the screen is the menu's, the picker's box gone.
        MenuRig fresh;
        fresh.keys.down().down().down();
        EXPECT_FALSE(fresh.run());
        EXPECT_EQ(rows(r.con, 1, 23), rows(fresh.con, 1, 23));
    }
    {
        // The next key puts the help text back.
        MenuRig r;
        edited_then_picker(r);
        r.keys.down();
        EXPECT_FALSE(r.run());
        EXPECT_STARTS_WITH(r.con.row_bytes(24), " " + kHelp + "      ");
    }
    {
        // Leaving, without saving, remembers the configuration.
        MenuRig r;
        edited_then_picker(r);
        r.keys.type("xx");
        EXPECT_TRUE(r.run());
        EXPECT_EQ(r.cfg.total, 40);
        EXPECT_EQ(read_file(r.dir / "trelko.ini"), "HARBOR.CFG\r\n");
        EXPECT_EQ(read_file(r.dir / "HARBOR.CFG"), config_file("The Quiet Harbor", "25"));
    }
}

TEST(MainMenu, APickedFilesNameIsOnRow24AndTheHighlightStaysOnLoad) {
    MenuRig r;
    r.keys.down().down().down().enter().down().enter();
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.highlighted(), 9);
    EXPECT_EQ(r.con.row_bytes(24).substr(66, 12), "   OTHER.CFG");
}

TEST(MainMenu, TheSaveDialogWritesTheRecordOnAltS) {
    MenuRig r;
    r.keys.enter().up().type("33\r").esc();                  // 33 callers
    r.keys.down().down().down().down().enter().type("ebb");  // saved as EBB.CFG
    r.keys.enter().alt_s().type("x");
    EXPECT_TRUE(r.run());
    const std::string saved = read_file(r.dir / "EBB.CFG");
    EXPECT_EQ(saved, config_file("The Quiet Harbor", "33"));
    EXPECT_EQ(read_file(r.dir / "trelko.ini"), "EBB.CFG\r\n");
}

// ------------------------------------------------------- changes not saved --

const std::string kLeaveQuestion = "Not saved. Alt-S saves, x quits without saving, other keys stay.";
const std::string kLoadQuestion = "Not saved. Alt-S saves, x loads without saving, other keys stay.";

// Local logins changed in the general form, and the form closed again.
ScriptedKeys& edit_local_logins(ScriptedKeys& k) { return k.enter().type(" ").esc(); }
ScriptedKeys& to_load(ScriptedKeys& k) { return k.down().down().down().enter(); }
ScriptedKeys& to_save(ScriptedKeys& k) { return k.down().down().down().down().enter(); }

// Row 24 from column 2 to the name field (column 66), and its attributes.
std::string status_text(const Console& con) { return con.row_bytes(24).substr(1, 65); }
std::string status_attrs(const Console& con) { return attrs(con, 2, 24, 66, 24, {{48, 't'}, {62, 'y'}}); }

std::string padded(const std::string& text, std::size_t width = 65) {
    return text + std::string(width - text.size(), ' ');
}

// Row 24 as the menu leaves it after an ordinary key: its help text and six
// blanks in black on cyan, the status bar's yellow on cyan up to the name.
const std::string kHelpAfterAKey = padded(kHelp);
const std::string kHelpAttrs = std::string(48, 't') + std::string(17, 'y') + "\n";
const std::string kNoticeAttrs = std::string(65, 't') + "\n";

Config read_back(const std::string& path) {
    Config cfg;
    EXPECT_EQ(read_config(cfg, path), FileError::none) << path;
    return cfg;
}

// A change is a change of the 36 lines that saving writes: one undone, a new
// name that went back, or a file just loaded or saved is none.
TEST(UnsavedChanges, OnlyWhatSavingWouldWriteCounts) {
    struct Case {
        const char* what;
        std::function<void(ScriptedKeys&)> keys;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing done", [](ScriptedKeys&) {}, false},
        {"local logins stepped once", [](ScriptedKeys& k) { edit_local_logins(k); }, true},
        {"local logins stepped back to where they were", [](ScriptedKeys& k) { k.enter().type("   ").esc(); }, false},
        {"the count typed as it was", [](ScriptedKeys& k) { k.enter().up().type("25\r").esc(); }, false},
        {"a path lower-cased by Enter", [](ScriptedKeys& k) { k.enter().down().down().enter().esc(); }, true},
        {"a path passed over with the arrows", [](ScriptedKeys& k) { k.enter().down().down().down().esc(); }, false},
        {"a user name excluded", [](ScriptedKeys& k) { k.down().enter().type("Bo Drift\r").esc(); }, true},
        {"a security level excluded", [](ScriptedKeys& k) { k.down().down().enter().type("7\r").esc(); }, true},
        {"a title typed in the save dialog, then Esc",
         [](ScriptedKeys& k) { to_save(k).down().type("Gull Rock\r").esc(); }, true},
        {"a new name typed in the save dialog, then Esc", [](ScriptedKeys& k) { to_save(k).type("ebb\r").esc(); },
         false},
        {"another file loaded", [](ScriptedKeys& k) { to_load(k).down().enter(); }, false},
        {"a change saved", [](ScriptedKeys& k) { to_save(edit_local_logins(k)).alt_s(); }, false},
        {"a change after the save", [](ScriptedKeys& k) { edit_local_logins(to_save(k).alt_s().down().down()); }, true},
        {"a change, then another file loaded without saving",
         [](ScriptedKeys& k) { to_load(edit_local_logins(k)).type("x").down().enter(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig r("HARBOR.CFG");
        c.keys(r.keys);
        r.keys.type("x");
        EXPECT_EQ(r.run(), !c.asks);
        if (c.asks) {
            EXPECT_EQ(status_text(r.con), padded(kLeaveQuestion));
            EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini"));
        } else {
            EXPECT_TRUE(std::filesystem::exists(r.dir / "trelko.ini"));
        }
    }
}

TEST(UnsavedChanges, LeavingWithChangesAsksOnRow24First) {
    for (bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter ? "Enter on Exit" : "x");
        MenuRig r;
        Capture out;
        r.con.set_stdout(&out);
        edit_local_logins(r.keys);
        if (by_enter)
            r.keys.up().enter();
        else
            r.keys.type("x");
        EXPECT_FALSE(r.run());  // waiting for the answer
        // Columns 2 to 66 black on cyan, the name field as it was, no bell.
        EXPECT_EQ(rows(r.con, 24, 24), " " + kLeaveQuestion + "   harbor.cfg\n");
        EXPECT_EQ(attrs(r.con, 1, 24, 80, 24, {{62, 'y'}, {48, 't'}, {53, 'n'}, {7, '.'}}),
                  "y" + std::string(65, 't') + std::string(12, 'n') + "y.\n");
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(r.highlighted(), by_enter ? 11 : 6);
        // The rest of the screen is the menu's; nothing was written.
        MenuRig fresh;
        if (by_enter) fresh.keys.up();
        EXPECT_FALSE(fresh.run());
        EXPECT_EQ(rows(r.con, 1, 23), rows(fresh.con, 1, 23));
        EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini"));
        EXPECT_EQ(read_file(r.dir / "HARBOR.CFG"), config_file("The Quiet Harbor", "25"));
        EXPECT_EQ(r.cfg.showlocal, "NO");
    }
}

// The answer is one key as the screens read keys: an extended key is one.
TEST(UnsavedChanges, EachAnswerToTheQuestionWhenLeaving) {
    struct Case {
        const char* what;
        std::function<void(ScriptedKeys&)> answer;
        bool left;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"Alt-S saves and leaves", [](ScriptedKeys& k) { k.alt_s(); }, true, true},
        {"x leaves without saving", [](ScriptedKeys& k) { k.type("x"); }, true, false},
        {"Esc stays", [](ScriptedKeys& k) { k.esc(); }, false, false},
        {"X stays", [](ScriptedKeys& k) { k.type("X"); }, false, false},
        {"Up stays and moves nothing", [](ScriptedKeys& k) { k.up(); }, false, false},
        {"Down stays and moves nothing", [](ScriptedKeys& k) { k.down(); }, false, false},
        {"P stays and moves nothing", [](ScriptedKeys& k) { k.type("P"); }, false, false},
        {"Enter stays and opens nothing", [](ScriptedKeys& k) { k.enter(); }, false, false},
        {"s stays", [](ScriptedKeys& k) { k.type("s"); }, false, false},
        {"F1 stays", [](ScriptedKeys& k) { k.ext(59); }, false, false},
        {"an extended key of second code 120 stays", [](ScriptedKeys& k) { k.ext('x'); }, false, false},
        {"another Alt key stays", [](ScriptedKeys& k) { k.ext(pckey::kOtherKey); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig r;
        edit_local_logins(r.keys).type("x");
        c.answer(r.keys);
        EXPECT_EQ(r.run(), c.left);
        EXPECT_TRUE(r.keys.empty());
        EXPECT_EQ(read_back(r.dir / "HARBOR.CFG").showlocal, c.saved ? "NO" : "YES");
        EXPECT_EQ(r.cfg.showlocal, "NO");
        if (c.left) {
            EXPECT_EQ(read_file(r.dir / "trelko.ini"), "HARBOR.CFG\r\n");
            continue;
        }
        // Stayed: the menu's help text back, the highlight where it was, and
        // the screen as the menu shows it.
        EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini"));
        EXPECT_EQ(status_text(r.con), kHelpAfterAKey);
        EXPECT_EQ(status_attrs(r.con), kHelpAttrs);
        EXPECT_EQ(r.highlighted(), 6);
        MenuRig fresh;
        EXPECT_FALSE(fresh.run());
        EXPECT_EQ(rows(r.con, 1, 23), rows(fresh.con, 1, 23));
    }
    // Asked again, as often as the operator stays.
    MenuRig r;
    edit_local_logins(r.keys).type("x").esc().type("x").down().type("x").type("x");
    EXPECT_TRUE(r.run());
    EXPECT_EQ(read_back(r.dir / "HARBOR.CFG").showlocal, "YES");
}

// Alt-S to a file that cannot be opened (a directory took its name) or that
// cannot be written (a device that is always full): the save dialog's error
// on row 24, and the menu stays with every edit and the highlight.
TEST(UnsavedChanges, ASaveFromTheQuestionThatFailsStaysInTheMenu) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> spoil;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"cannot be opened",
         [](const TempDir& d) {
             std::filesystem::remove(d / "HARBOR.CFG");
             std::filesystem::create_directory(d / "HARBOR.CFG");
         },
         "ERROR: Unable to open: HARBOR.CFG."},
        {"cannot be written",
         [](const TempDir& d) {
             std::filesystem::remove(d / "HARBOR.CFG");
             std::filesystem::create_symlink("/dev/full", d / "HARBOR.CFG");
         },
         "ERROR: Unable to write: HARBOR.CFG."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Edited, Enter on "Exit", the file spoilt, Alt-S; then `more`.
        auto rig = [&](MenuRig& r, const std::function<void(ScriptedKeys&)>& more) {
            edit_local_logins(r.keys).up().enter();
            r.keys.then([&] { c.spoil(r.dir); }).alt_s();
            more(r.keys);
        };
        {
            MenuRig r("HARBOR.CFG");
            Capture out;
            r.con.set_stdout(&out);
            rig(r, [](ScriptedKeys&) {});
            EXPECT_FALSE(r.run());
            EXPECT_EQ(rows(r.con, 24, 24), " " + padded(c.error) + "  HARBOR.CFG\n");
            EXPECT_EQ(out.text, "\a");  // as the dialog says it
            EXPECT_EQ(r.highlighted(), 11);
            EXPECT_EQ(r.cfg.showlocal, "NO");
            EXPECT_EQ(r.cfg.config, "HARBOR.CFG");
            EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini"));
        }
        {
            // The next key puts the help text back and acts.
            MenuRig r("HARBOR.CFG");
            rig(r, [](ScriptedKeys& k) { k.up(); });
            EXPECT_FALSE(r.run());
            EXPECT_EQ(status_text(r.con), kHelpAfterAKey);
            EXPECT_EQ(status_attrs(r.con), kHelpAttrs);
            EXPECT_EQ(r.highlighted(), 10);
        }
        {
            // The edits still count: leaving asks again, and x leaves.
            MenuRig r("HARBOR.CFG");
            rig(r, [](ScriptedKeys& k) { k.type("x"); });
            EXPECT_FALSE(r.run());
            EXPECT_EQ(status_text(r.con), padded(kLeaveQuestion));
            MenuRig s("HARBOR.CFG");
            rig(s, [](ScriptedKeys& k) { k.type("xx"); });
            EXPECT_TRUE(s.run());
            EXPECT_EQ(read_file(s.dir / "trelko.ini"), "HARBOR.CFG\r\n");
        }
    }
}

TEST(UnsavedChanges, LoadingWithChangesAsksBeforeThePicker) {
    const std::string picker_heading = "Load Configuration";
    auto picker_open = [&](const Console& con) { return con.row_bytes(6).substr(21, 18) == picker_heading; };
    {
        // The question, and nothing of the picker yet.
        MenuRig r;
        to_load(edit_local_logins(r.keys));
        EXPECT_FALSE(r.run());
        EXPECT_EQ(status_text(r.con), padded(kLoadQuestion));
        EXPECT_EQ(status_attrs(r.con), kNoticeAttrs);
        EXPECT_FALSE(picker_open(r.con));
    }
    {
        // x opens the picker; Esc there keeps the edits, and they still count.
        MenuRig r;
        to_load(edit_local_logins(r.keys)).type("x");
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(picker_open(r.con));
        MenuRig s;
        to_load(edit_local_logins(s.keys)).type("x").esc().type("x");
        EXPECT_FALSE(s.run());
        EXPECT_EQ(s.cfg.showlocal, "NO");
        EXPECT_EQ(status_text(s.con), padded(kLeaveQuestion));
        EXPECT_EQ(read_back(s.dir / "HARBOR.CFG").showlocal, "YES");
    }
    {
        // Alt-S saves, then the picker opens; once it closes, row 24 says
        // what was saved, and leaving asks nothing.
        MenuRig r;
        to_load(edit_local_logins(r.keys)).alt_s();
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(picker_open(r.con));
        EXPECT_EQ(read_back(r.dir / "HARBOR.CFG").showlocal, "NO");
        MenuRig s;
        to_load(edit_local_logins(s.keys)).alt_s().esc();
        EXPECT_FALSE(s.run());
        EXPECT_FALSE(picker_open(s.con));
        EXPECT_EQ(status_text(s.con), padded("Saved harbor.cfg."));
        EXPECT_EQ(status_attrs(s.con), kNoticeAttrs);
        MenuRig t;
        to_load(edit_local_logins(t.keys)).alt_s().esc().type("x");
        EXPECT_TRUE(t.run());
    }
    for (const auto& answer : std::vector<std::function<void(ScriptedKeys&)>>{[](ScriptedKeys& k) { k.esc(); },
                                                                              [](ScriptedKeys& k) { k.type("X"); },
                                                                              [](ScriptedKeys& k) { k.down(); }}) {
        // Any other key stays in the menu, the picker not opened.
        MenuRig r;
        to_load(edit_local_logins(r.keys));
        answer(r.keys);
        EXPECT_FALSE(r.run());
        EXPECT_FALSE(picker_open(r.con));
        EXPECT_EQ(status_text(r.con), kHelpAfterAKey);
        EXPECT_EQ(r.highlighted(), 9);
        EXPECT_EQ(r.cfg.showlocal, "NO");
    }
    {
        // Without changes the picker opens at once.
        MenuRig r;
        to_load(r.keys);
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(picker_open(r.con));
    }
}

TEST(UnsavedChanges, ASaveIsSaidOnRow24UntilTheNextKey) {
    struct Case {
        const char* what;
        std::function<void(ScriptedKeys&)> keys;
        std::string notice;
        std::string file;
        std::string bell;  // the failed Alt-S rang it
        std::string name;  // at the right end of row 24
    };
    const std::vector<Case> cases = {
        {"Alt-S at once", [](ScriptedKeys& k) { to_save(k).alt_s(); }, "Saved harbor.cfg.", "HARBOR.CFG", "",
         "  harbor.cfg"},
        {"under a new name", [](ScriptedKeys& k) { to_save(k).type("ebb\r").alt_s(); }, "Saved EBB.CFG.", "EBB.CFG", "",
         "     EBB.CFG"},
        {"after a failed Alt-S, under another name",
         [](ScriptedKeys& k) { to_save(k).type("locked\r").alt_s().up().type("spare\r").alt_s(); }, "Saved SPARE.CFG.",
         "SPARE.CFG", "\a", "   SPARE.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig r;
        std::filesystem::create_directory(r.dir / "LOCKED.CFG");
        Capture out;
        r.con.set_stdout(&out);
        c.keys(r.keys);
        EXPECT_FALSE(r.run());
        EXPECT_TRUE(std::filesystem::is_regular_file(r.dir / c.file));
        // In the help text's colours to column 66; the name field shows the
        // name just written, the one Alt-S at the leave question writes.
        EXPECT_EQ(rows(r.con, 24, 24), " " + padded(c.notice) + c.name + "\n");
        EXPECT_EQ(attrs(r.con, 67, 24, 80, 24, {{53, 'n'}, {62, 'y'}, {7, '-'}}), std::string(12, 'n') + "y-\n");
        EXPECT_EQ(status_attrs(r.con), kNoticeAttrs);
        EXPECT_EQ(r.highlighted(), 10);
        EXPECT_EQ(out.text, c.bell);
    }
    // The next key puts the help text back and acts: Down moves the highlight.
    MenuRig r;
    to_save(r.keys).alt_s().down();
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.highlighted(), 11);
    EXPECT_EQ(status_text(r.con), kHelpAfterAKey);
    EXPECT_EQ(status_attrs(r.con), kHelpAttrs);
    // Esc in the dialog saves nothing and says nothing.
    MenuRig e;
    to_save(e.keys).esc();
    EXPECT_FALSE(e.run());
    EXPECT_EQ(status_text(e.con), kHelpAfterAKey);
}

TEST(UnsavedChanges, ALoadIsSaidOnRow24UntilTheNextKey) {
    MenuRig r;
    to_load(r.keys).down().enter();
    EXPECT_FALSE(r.run());
    EXPECT_EQ(rows(r.con, 24, 24), " " + padded("Loaded OTHER.CFG.") + "   OTHER.CFG\n");
    EXPECT_EQ(status_attrs(r.con), kNoticeAttrs);
    // The next key puts the help text back and acts.
    MenuRig n;
    to_load(n.keys).down().enter().down();
    EXPECT_FALSE(n.run());
    EXPECT_EQ(n.highlighted(), 10);
    EXPECT_EQ(status_text(n.con), kHelpAfterAKey);
    EXPECT_EQ(status_attrs(n.con), kHelpAttrs);
}

// The state file names a configuration that is not there yet: a new one with
// the starting values, said on row 24, written only when the operator saves.
TEST(NewConfiguration, OpensWithTheStartingValuesAndWritesNothing) {
    for (const std::string name : {"NEWBOARD.CFG", "newboard.cfg", "N.CFG"}) {
        SCOPED_TRACE(name);
        MenuRig r(name);
        Capture out;
        r.con.set_stdout(&out);
        EXPECT_FALSE(r.run());
        Config expected = starting_config();
        expected.config = name;
        EXPECT_EQ(config_text(r.cfg), config_text(expected));
        EXPECT_EQ(r.cfg.config, name);
        EXPECT_EQ(r.cfg.string, expected.string);
        EXPECT_EQ(rows(r.con, 24, 24), " " + padded("New configuration " + name + ": Save Configuration writes it.") +
                                           std::string(12 - name.size(), ' ') + name + "\n");
        EXPECT_EQ(status_attrs(r.con), kNoticeAttrs);
        EXPECT_EQ(out.text, "");  // no bell, no ERROR
        EXPECT_EQ(r.highlighted(), 6);
        EXPECT_FALSE(std::filesystem::exists(r.dir / name));
        EXPECT_FALSE(std::filesystem::exists(r.dir / "trelko.ini"));
    }
    // An existing file found without regard to case is loaded, not new.
    MenuRig r("other.cfg");
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.cfg.title_bar, "Another Board");
    EXPECT_EQ(status_text(r.con), padded(kHelp));
}

TEST(NewConfiguration, TheNextKeyPutsTheHelpTextBackAndActs) {
    {
        MenuRig r("NEWBOARD.CFG");
        r.keys.down();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.highlighted(), 7);
        EXPECT_EQ(status_text(r.con), kHelpAfterAKey);
        EXPECT_EQ(status_attrs(r.con), kHelpAttrs);
    }
    {
        // A screen opened by that key finds row 24 blank past its help text.
        MenuRig r("NEWBOARD.CFG");
        r.keys.enter();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.con.row_bytes(5).substr(11, 25), "General Setup Information");
        EXPECT_EQ(status_text(r.con), padded(" \x18\x19 to move.  [SPACE] to Toggle.  [ESC] to exit."));
        EXPECT_EQ(attrs(r.con, 51, 24, 66, 24, {{62, 'y'}}), std::string(16, 'y') + "\n");
    }
}

TEST(NewConfiguration, HasChangesUntilSaved) {
    {
        // Leaving asks even without an edit; x leaves and makes no file.
        MenuRig r("NEWBOARD.CFG");
        r.keys.type("x");
        EXPECT_FALSE(r.run());
        EXPECT_EQ(status_text(r.con), padded(kLeaveQuestion));
        MenuRig s("NEWBOARD.CFG");
        s.keys.type("xx");
        EXPECT_TRUE(s.run());
        EXPECT_FALSE(std::filesystem::exists(s.dir / "NEWBOARD.CFG"));
        EXPECT_EQ(read_file(s.dir / "trelko.ini"), "NEWBOARD.CFG\r\n");
    }
    {
        // Alt-S writes the starting values under the name.
        MenuRig r("NEWBOARD.CFG");
        r.keys.type("x").alt_s();
        EXPECT_TRUE(r.run());
        EXPECT_EQ(config_text(read_back(r.dir / "NEWBOARD.CFG")), config_text(starting_config()));
        EXPECT_EQ(read_file(r.dir / "trelko.ini"), "NEWBOARD.CFG\r\n");
    }
    {
        // Saved in the dialog: said so, and then leaving asks nothing.
        MenuRig r("NEWBOARD.CFG");
        to_save(r.keys).alt_s();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(status_text(r.con), padded("Saved NEWBOARD.CFG."));
        MenuRig s("NEWBOARD.CFG");
        to_save(s.keys).alt_s().type("x");
        EXPECT_TRUE(s.run());
        EXPECT_TRUE(std::filesystem::exists(s.dir / "NEWBOARD.CFG"));
    }
    {
        // Loading another file asks first too.
        MenuRig r("NEWBOARD.CFG");
        to_load(r.keys);
        EXPECT_FALSE(r.run());
        EXPECT_EQ(status_text(r.con), padded(kLoadQuestion));
    }
}

// What a pipe received, once its writing end is closed.
std::string drain(int fd) {
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

struct BellCount : Presenter {
    int bells = 0;
    void changed(const Console&) override {}
    void flush(const Console&) override {}
    void bell() override { ++bells; }
};

TEST(HeldOutput, KeepsTheTextForTheNormalScreenAndRingsTheBellAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    BellCount bell;
    {
        HeldOutput out(fds[1]);
        out.hold(&bell);
        out.write("\a");
        out.write("kallobee: Unable to open 'trelko.ini': Is a directory");
        EXPECT_EQ(bell.bells, 1);
        out.release();
        out.write("after\n");  // released: straight through
    }
    ::close(fds[1]);
    EXPECT_EQ(drain(fds[0]), "kallobee: Unable to open 'trelko.ini': Is a directory\nafter\n");
    ::close(fds[0]);
}

struct Collect : ByteSink {
    std::string bytes;
    void write(std::string_view b) override { bytes += b; }
};

TEST(TerminalSetup, WithoutATerminalSaysSoAndDetachesTheRunScreen) {
    // Standard output a pipe for the time of the call: no terminal to draw on.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(fds[1], STDOUT_FILENO), 0);

    Console con;
    BellCount run_screen;
    Collect errors;
    con.set_presenter(&run_screen);
    con.set_stderr(&errors);
    TerminalSetup setup;
    const bool began = setup.begin(con);

    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    EXPECT_FALSE(began);
    EXPECT_EQ(con.presenter(), nullptr);
    EXPECT_EQ(errors.bytes, "kallobee: The setup program needs a terminal\n");
    EXPECT_EQ(drain(fds[0]), "");
    ::close(fds[0]);
}

// What the terminal sends, in bursts (the bytes that come together, as a
// key's sequence or a paste does), through the key decoder as the full
// screen drives it; the codes the screens get, and the most held at once.
struct Decoded {
    std::vector<int> codes;
    std::size_t most_held = 0;
};

using Burst = std::vector<TerminalInput>;

Burst typed(std::u32string_view text) {
    Burst b;
    for (char32_t c : text) b.push_back(TerminalInput::typed(c));
    return b;
}

Burst operator+(Burst a, const Burst& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Decoded decode(const std::vector<Burst>& bursts) {
    KeyDecoder decoder;
    Decoded out;
    std::size_t burst = 0, at = 0;
    auto look = [&](int) {
        if (burst < bursts.size() && at < bursts[burst].size()) return bursts[burst][at++];
        if (burst < bursts.size()) {
            ++burst;  // the burst is over: one look finds nothing
            at = 0;
        }
        return TerminalInput::none();
    };
    while (burst < bursts.size() || decoder.in_sequence() || !decoder.empty()) {
        decoder.poll(look, 20);
        out.most_held = std::max(out.most_held, decoder.held());
        while (!decoder.empty()) out.codes.push_back(decoder.pop());
    }
    return out;
}

TEST(KeyDecoder, TurnsWhatTheTerminalSendsIntoPcKeyCodes) {
    const Burst up = {TerminalInput::named(Key{72, true})};
    const Burst f1 = {TerminalInput::named(Key{59, true})};
    struct Case {
        const char* what;
        std::vector<Burst> bursts;
        std::vector<int> codes;
    };
    const std::vector<Case> cases = {
        {"a letter", {typed(U"a")}, {'a'}},
        {"Enter as CR or LF", {typed(U"\r\n")}, {13, 13}},
        {"Backspace as 127 or 8", {typed(U"\x7F\b")}, {8, 8}},
        {"a character of code page 437", {typed(U"\u00E9\u2591")}, {0x82, 0xB0}},
        {"a character beyond it", {typed(U"\u20AC")}, {0, pckey::kNoGlyph}},
        {"Ctrl-@", {typed(std::u32string(1, U'\0'))}, {0, 3}},
        {"a key the terminal names", {f1}, {0, 59}},
        {"a lone Esc", {typed(U"\x1B")}, {27}},
        {"Esc in a burst of its own, then a letter", {typed(U"\x1B"), typed(U"s")}, {27, 's'}},
        {"Alt-S both ways", {typed(U"\x1Bs"), typed(U"\x1BS")}, {0, 31, 0, 31}},
        {"Alt with another key", {typed(U"\x1Bx")}, {0, 3}},
        {"an arrow unnamed", {typed(U"\x1B[A\x1BOB")}, {0, 72, 0, 80}},
        {"an arrow with parameters", {typed(U"\x1B[1;5C")}, {0, 77}},
        {"another sequence", {typed(U"\x1B[200~")}, {0, 3}},
        {"a sequence cut short", {typed(U"\x1B[1;"), typed(U"A")}, {0, 3, 'A'}},
        {"a sequence ended by Enter", {typed(U"\x1B[1\r")}, {0, 3, 13}},
        {"a sequence ended by a named key", {typed(U"\x1B[") + up}, {0, 3, 0, 72}},
        {"a sequence ended by an Esc that begins another", {typed(U"\x1B[1\x1B[D")}, {0, 3, 0, 75}},
        {"Esc O alone", {typed(U"\x1BO")}, {0, 3}},
        {"Esc and a named key", {typed(U"\x1B") + up}, {27, 0, 72}},
        {"two Esc, then Alt-S", {typed(U"\x1B\x1B\x1Bs")}, {27, 27, 0, 31}},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.bursts);
        EXPECT_EQ(d.codes, c.codes) << c.what;
        EXPECT_LE(d.most_held, KeyDecoder::kMaxHeld) << c.what;
    }
}

// A pasted flood, however long, is read one key at a time: each Esc a key,
// never more than a few codes held, and no call for each Esc on the stack
// (a million of them would overflow it).
TEST(KeyDecoder, AFloodNeitherGrowsTheStackNorTheMemory) {
    constexpr std::size_t kFlood = 1'000'000;
    const Decoded esc = decode({typed(std::u32string(kFlood, U'\x1B')) + typed(U"x")});
    ASSERT_EQ(esc.codes.size(), kFlood + 1);
    EXPECT_EQ(std::count(esc.codes.begin(), esc.codes.end(), 27), static_cast<long>(kFlood - 1));
    EXPECT_EQ(esc.codes.back(), 3);  // the last Esc with the x: Alt-X
    EXPECT_LE(esc.most_held, KeyDecoder::kMaxHeld);

    // Parameters without end, then the final byte of an arrow.
    const Decoded params = decode({typed(U"\x1B[") + typed(std::u32string(kFlood, U'1')) + typed(U"B")});
    EXPECT_EQ(params.codes, (std::vector<int>{0, 80}));

    // Sequences begun and cut short by the next, a million times over.
    std::u32string begun;
    for (std::size_t i = 0; i < kFlood / 2; ++i) begun += U"\x1B[";
    const Decoded cut = decode({typed(begun)});
    EXPECT_EQ(cut.codes.size(), kFlood);  // each an unnamed key: 0 and 3
    EXPECT_LE(cut.most_held, KeyDecoder::kMaxHeld);
}

}  // namespace
}  // namespace trelko
