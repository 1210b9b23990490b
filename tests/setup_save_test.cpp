#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "tests/support/config_file.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::attrs;
using testing::ConfigFile;
using testing::FixedClock;
using testing::InDir;
using testing::KeysExhausted;
using testing::read_file;
using testing::paint_menu_screen;
using testing::rows;
using testing::ScriptedKeys;
using testing::StringSink;
using testing::TempDir;
using testing::write_file;

const std::string kOldFile = "an older NIGHTOWL.CFG\r\n";

struct Dialog {
    TempDir dir;
    InDir in{dir.path()};
    Console con;
    FixedClock clock;
    Kit kit{con, clock};
    ScriptedKeys keys;
    Config cfg;

    Dialog() {
        con.set_keys(&keys);
        cfg.config = "NIGHTOWL.CFG";
        cfg.title_bar = "Night Owl Callers";
        cfg.actpath = "/srv/bbs/logs/ACTIVITY.LOG";
        cfg.outpath = "/srv/bbs/text/nightowl.bbs";
        cfg.showlocal = "ONLY";
        cfg.pause = "NO";
        cfg.total = 40;
        cfg.excname[0] = "SYSOP";
        cfg.excsec[14] = "255";
        write_file("NIGHTOWL.CFG", kOldFile);
        paint_menu_screen(con, cfg.config);
    }
    // The file the record makes, its 36 lines as the reader expects them.
    std::string file_of_record() const {
        return ConfigFile{.title_bar = cfg.title_bar,
                          .actpath = cfg.actpath,
                          .outpath = cfg.outpath,
                          .showlocal = cfg.showlocal,
                          .pause = cfg.pause,
                          .count = std::to_string(cfg.total),
                          .excname = cfg.excname,
                          .excsec = cfg.excsec}
            .text();
    }
    // The names in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void expect_rows_2_to_23_as(const std::array<Cell, 80 * 25>& before) const {
        for (int y = 2; y <= 23; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) << x << "," << y;
    }
    // The two fields, columns 17 to 72 of rows 11 and 12, each row closed by "|".
    std::string fields() const {
        return con.row_bytes(11).substr(16, 56) + "|\n" + con.row_bytes(12).substr(16, 56) + "|\n";
    }
};

TEST(Save, OpensWithTheFileNameFocused) {
    Dialog d;
    EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);  // waiting for a key
    EXPECT_EQ(rows(d.con, 7, 15),
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓┌────────────────────────────────────────────────────────────────────┐▓▓▓▓▓▓\n"
              "▓▓▓│ Save Configuration                                                 │░▓▓▓▓▓\n"
              "▓▓▓│ ────────────────────────────────────────────────────────────────── │░▓▓▓▓▓\n"
              "▓▓▓│ File Name: NIGHTOWL.CFG                                            │░▓▓▓▓▓\n"
              "▓▓▓│ Title Bar: Night Owl Callers                                       │░▓▓▓▓▓\n"
              "▓▓▓└────────────────────────────────────────────────────────────────────┘░▓▓▓▓▓\n"
              "▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n");
    EXPECT_EQ(rows(d.con, 24, 24), "  ↑↓ to move.  ALT-S to Save.  [ESC] to exit.                     NIGHTOWL.CFG\n");
    // Border and labels white on blue, the heading yellow, the name
    // highlighted as long as it is, the title light magenta, unpadded.
    EXPECT_EQ(attrs(d.con, 3, 8, 75, 14, {{8, '.'}, {31, 'W'}, {17, ' '}, {30, 'Y'}, {29, 'm'}, {14, 'H'}}),
              ".WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW..\n"
              ".W YYYYYYYYYYYYYYYYYY                                                 W..\n"
              ".W WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW W..\n"
              ".W WWWWWWWWWWWHHHHHHHHHHHH                                            W..\n"
              ".W WWWWWWWWWWWmmmmmmmmmmmmmmmmm                                       W..\n"
              ".WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW..\n"
              ".........................................................................\n");
}

TEST(Save, AltSAtOnceWritesTheRecordToTheCurrentFile) {
    Dialog d;
    const auto before = d.con.cells();
    d.keys.alt_s();
    save(d.kit, d.cfg);
    EXPECT_TRUE(d.keys.empty());
    EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
    EXPECT_EQ(read_file("NIGHTOWL.CFG"), d.file_of_record());
    EXPECT_EQ(d.files(), std::vector<std::string>{"NIGHTOWL.CFG"});
    // The box is gone; row 24 keeps the dialog's help text for the menu to replace.
    d.expect_rows_2_to_23_as(before);
    EXPECT_EQ(rows(d.con, 24, 24), "  ↑↓ to move.  ALT-S to Save.  [ESC] to exit.                     NIGHTOWL.CFG\n");
}

// A name typed into the file name field, ended as the case says, and the name
// the field then holds: ".CFG" added and upper-cased, or the name from before.
struct NameCase {
    const char* what;
    std::function<void(ScriptedKeys&)> keys;
    std::string config;
};

TEST(Save, TheFileNameIsTakenAsTyped) {
    const std::vector<NameCase> cases = {
        {"letters", [](ScriptedKeys& k) { k.type("abc").enter(); }, "ABC.CFG"},
        {"letters and digits", [](ScriptedKeys& k) { k.type("Week1").enter(); }, "WEEK1.CFG"},
        {"eight characters", [](ScriptedKeys& k) { k.type("12345678").enter(); }, "12345678.CFG"},
        {"the same name again", [](ScriptedKeys& k) { k.type("nightowl").enter(); }, "NIGHTOWL.CFG"},
        // The extension may be typed, in any case.
        {"with the extension", [](ScriptedKeys& k) { k.type("weekly.cfg").enter(); }, "WEEKLY.CFG"},
        {"with the extension in capitals", [](ScriptedKeys& k) { k.type("WEEKLY.CFG").enter(); }, "WEEKLY.CFG"},
        {"with the extension in mixed case", [](ScriptedKeys& k) { k.type("weekly.Cfg").enter(); }, "WEEKLY.CFG"},
        {"twelve characters", [](ScriptedKeys& k) { k.type("12345678.cfg").enter(); }, "12345678.CFG"},
        {"Enter first keeps the name", [](ScriptedKeys& k) { k.enter(); }, "NIGHTOWL.CFG"},
        {"an extended key edits nothing", [](ScriptedKeys& k) { k.ext(59); }, "NIGHTOWL.CFG"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The field shows the name unfocused, the title has the focus.
            Dialog d;
            c.keys(d.keys);
            EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
            EXPECT_EQ(d.cfg.config, c.config);
            EXPECT_EQ(d.con.row_bytes(11).substr(16, 13), (c.config + "             ").substr(0, 12) + " ");
            EXPECT_EQ(attrs(d.con, 17, 11, 72, 12, {{14, 'H'}, {29, 'm'}, {17, ' '}}),
                      std::string(12, 'm') + std::string(44, ' ') + "\n" + std::string(55, 'H') + " \n");
            EXPECT_EQ(d.cfg.title_bar, "Night Owl Callers");
        }
        {
            // Alt-S in the title field writes the file of that name.
            Dialog d;
            c.keys(d.keys);
            d.keys.alt_s();
            save(d.kit, d.cfg);
            EXPECT_EQ(d.cfg.config, c.config);
            EXPECT_EQ(read_file(c.config), d.file_of_record());
            if (c.config != "NIGHTOWL.CFG") {
                EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
                std::vector<std::string> both = {c.config, "NIGHTOWL.CFG"};
                std::sort(both.begin(), both.end());
                EXPECT_EQ(d.files(), both);
            } else {
                EXPECT_EQ(d.files(), std::vector<std::string>{"NIGHTOWL.CFG"});
            }
        }
    }
}

// A name refused is said on row 24 with the bell; the field shows the name
// from before and keeps the focus, so that the next keys edit the name and
// never the title.
TEST(Save, ARefusedNameIsSaidAndKeepsTheFocus) {
    const std::string rule = "A name is 1 to 8 letters or digits; .CFG is added.";
    const std::vector<std::string> refused = {
        "a.b", "a-b", "a_b", "a b", "x!", "q~", "", "my-board.cfg", "abcdefghij", ".cfg", "abcdefghijkl", "a.cfg.cfg",
    };
    for (const std::string& typed : refused) {
        SCOPED_TRACE("\"" + typed + "\"");
        Dialog d;
        StringSink out;
        d.con.set_stdout(&out);
        if (typed.empty())
            d.keys.backspace();
        else
            d.keys.type(typed);
        d.keys.enter();
        EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
        EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
        EXPECT_EQ(out.text, "\a");
        EXPECT_EQ(rows(d.con, 24, 24), " " + rule + std::string(15, ' ') + "NIGHTOWL.CFG\n");
        EXPECT_EQ(attrs(d.con, 1, 24, 67, 24, {{62, 'y'}, {48, 'e'}, {53, 'n'}}), "y" + std::string(65, 'e') + "n\n");
        // The name focused again, as long as it is; the title as it was.
        EXPECT_EQ(d.fields(),
                  "NIGHTOWL.CFG                                            |\n"
                  "Night Owl Callers                                       |\n");
        EXPECT_EQ(attrs(d.con, 17, 11, 29, 12, {{14, 'H'}, {29, 'm'}, {17, ' '}}), "HHHHHHHHHHHH \nmmmmmmmmmmmmm\n");
    }

    // The next key puts the help text back, then edits the name; the title
    // is kept.
    Dialog d;
    d.keys.type("abcdefghij").enter().type("fg").enter().alt_s();
    save(d.kit, d.cfg);
    EXPECT_EQ(d.cfg.config, "FG.CFG");
    EXPECT_EQ(d.cfg.title_bar, "Night Owl Callers");
    EXPECT_EQ(read_file("FG.CFG"), d.file_of_record());
    EXPECT_EQ(rows(d.con, 24, 24), "  ↑↓ to move.  ALT-S to Save.  [ESC] to exit.                     NIGHTOWL.CFG\n");
    EXPECT_EQ(attrs(d.con, 1, 24, 67, 24, {{62, 'y'}, {48, 'e'}, {53, 'n'}}),
              "y" + std::string(44, 'e') + std::string(21, 'y') + "n\n");

    // Alt-S at once after a refusal writes the name from before.
    Dialog a;
    a.keys.type("my-board").enter().alt_s();
    save(a.kit, a.cfg);
    EXPECT_EQ(a.cfg.config, "NIGHTOWL.CFG");
    EXPECT_EQ(a.files(), std::vector<std::string>{"NIGHTOWL.CFG"});
    EXPECT_EQ(read_file("NIGHTOWL.CFG"), a.file_of_record());
}

TEST(Save, TheNameTakesTwelveCharactersOfAsciiAndRingsPastThem) {
    Dialog d;
    StringSink out;
    d.con.set_stdout(&out);
    // The thirteenth character and one beyond ASCII are not stored.
    d.keys.type("weekly.cfgXYZ").type("\x82").enter();
    EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
    EXPECT_EQ(out.text, "\a\a\a");  // the two keys past the field, then the refusal of "weekly.cfgXY"
    EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
    Dialog w;
    w.keys.type("weekly.cfg").type("fg").enter();
    EXPECT_THROW(save(w.kit, w.cfg), KeysExhausted);
    EXPECT_EQ(w.cfg.config, "NIGHTOWL.CFG");  // "weekly.cfgfg" is refused
    EXPECT_EQ(w.cfg.title_bar, "Night Owl Callers");
}

// Esc in an edit puts the field's text back and keeps the focus on it; a
// second Esc closes the dialog.
TEST(Save, EscInAnEditPutsTheTextBack) {
    {
        Dialog d;
        d.keys.type("abc").esc();
        EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
        EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
        EXPECT_EQ(d.fields(),
                  "NIGHTOWL.CFG                                            |\n"
                  "Night Owl Callers                                       |\n");
        EXPECT_EQ(attrs(d.con, 17, 11, 29, 11, {{14, 'H'}, {29, 'm'}, {17, ' '}}), "HHHHHHHHHHHH \n");
    }
    {
        Dialog d;
        d.keys.down().type("New Title").esc();
        EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
        EXPECT_EQ(d.cfg.title_bar, "Night Owl Callers");
        EXPECT_EQ(attrs(d.con, 17, 11, 17, 12, {{14, 'H'}, {29, 'm'}}), "m\nH\n");
    }
    {
        Dialog d;
        d.keys.type("abc").esc().esc();
        save(d.kit, d.cfg);
        EXPECT_TRUE(d.keys.empty());
        EXPECT_EQ(d.files(), std::vector<std::string>{"NIGHTOWL.CFG"});
        EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
    }
}

// A title beyond ASCII is kept as code page 437 bytes.
TEST(Save, TheTitleTakesCodePage437Letters) {
    Dialog d;
    d.keys.down().type("Caf\x82 Z\x81rich BBS").enter().alt_s();
    save(d.kit, d.cfg);
    EXPECT_EQ(d.cfg.title_bar, "Caf\x82 Z\x81rich BBS");
    EXPECT_STARTS_WITH(read_file("NIGHTOWL.CFG"), "Caf\x82 Z\x81rich BBS\r\n");
}

TEST(Save, ArrowsAndFinishedEditsMoveTheFocusBetweenTheFields) {
    Dialog d;
    // Down to the title, Up back to the name, Down again; then a new title,
    // started with the letter P, which moves the focus back to the name.
    d.keys.down().up().down().type("Patio Callers").enter();
    EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);
    EXPECT_EQ(d.cfg.title_bar, "Patio Callers");
    EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
    // The name was last left with an arrow ("%-56s"), the title after its
    // edit ("%-56s"); now the name is focused again, as long as it is.
    EXPECT_EQ(d.fields(),
              "NIGHTOWL.CFG                                            |\n"
              "Patio Callers                                           |\n");
    EXPECT_EQ(attrs(d.con, 17, 11, 72, 12, {{14, 'H'}, {29, 'm'}, {17, ' '}}),
              "HHHHHHHHHHHHmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\n"
              "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\n");
}

TEST(Save, EscPutsBackTheNameFromWhenTheDialogOpened) {
    const std::vector<NameCase> cases = {
        {"Esc in the title field after a new name", [](ScriptedKeys& k) { k.type("abc").enter().esc(); },
         "NIGHTOWL.CFG"},
        // The field remembers ABC.CFG when it takes the focus again; Esc still
        // goes back to the name of the file that exists.
        {"Esc in the file name field after a new name", [](ScriptedKeys& k) { k.type("abc").enter().up().esc(); },
         "NIGHTOWL.CFG"},
        {"Esc at once", [](ScriptedKeys& k) { k.esc(); }, "NIGHTOWL.CFG"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog d;
        const auto before = d.con.cells();
        c.keys(d.keys);
        save(d.kit, d.cfg);
        EXPECT_TRUE(d.keys.empty());
        EXPECT_EQ(d.cfg.config, c.config);
        EXPECT_EQ(d.files(), std::vector<std::string>{"NIGHTOWL.CFG"});  // nothing written
        EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
        d.expect_rows_2_to_23_as(before);
    }
}

TEST(Save, ANewTitleStaysAfterEscAndTheNextSaveWritesIt) {
    Dialog d;
    d.keys.down().type("Owls at Dawn").enter().esc();
    save(d.kit, d.cfg);
    EXPECT_EQ(d.cfg.title_bar, "Owls at Dawn");
    EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
    d.keys.alt_s();
    save(d.kit, d.cfg);
    EXPECT_STARTS_WITH(read_file("NIGHTOWL.CFG"), "Owls at Dawn\r\n");
}

// A file that cannot be opened: a directory holds the name.
TEST(Save, AFileThatCannotBeOpenedIsReportedAndTheDialogStaysOpen) {
    {
        Dialog d;
        std::filesystem::create_directory("LOCKED.CFG");
        const Config record = d.cfg;
        d.keys.type("locked").enter().alt_s();
        EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);  // still open
        EXPECT_EQ(rows(d.con, 24, 24),
                  " ERROR: Unable to open: LOCKED.CFG.                               NIGHTOWL.CFG\n");
        // "ERROR: " red, the text black, the name yellow on the status bar's cyan.
        EXPECT_EQ(attrs(d.con, 1, 24, 80, 24, {{62, 'y'}, {52, 'r'}, {48, 'e'}, {53, 'n'}, {7, '-'}}),
                  "yrrrrrrreeeeeeeeeeeeeeeeyyyyyyyyyyeyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnnnnnnnnnnny-\n");
        EXPECT_EQ(d.cfg.config, "LOCKED.CFG");
        EXPECT_EQ(d.cfg.title_bar, record.title_bar);
        EXPECT_EQ(d.cfg.excname, record.excname);
        EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
        // The focus is still on the title field, where Alt-S was pressed.
        EXPECT_EQ(d.con.cell(17, 12).attr, 14);
    }
    {
        // The operator names another file and saves it.
        Dialog d;
        std::filesystem::create_directory("LOCKED.CFG");
        d.keys.type("locked").enter().alt_s().up().type("spare").enter().alt_s();
        save(d.kit, d.cfg);
        EXPECT_EQ(d.cfg.config, "SPARE.CFG");
        EXPECT_EQ(read_file("SPARE.CFG"), d.file_of_record());
    }
    {
        // Or leaves: the name goes back to the one the dialog opened with.
        Dialog d;
        std::filesystem::create_directory("LOCKED.CFG");
        d.keys.type("locked").enter().alt_s().esc();
        save(d.kit, d.cfg);
        EXPECT_EQ(d.cfg.config, "NIGHTOWL.CFG");
        EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
    }
}

// A file that cannot be written: the name leads to a device that is always full.
TEST(Save, AFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    Dialog d;
    std::filesystem::create_symlink("/dev/full", "FULL.CFG");
    d.keys.type("full").enter().alt_s();
    EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);  // still open
    EXPECT_EQ(rows(d.con, 24, 24), " ERROR: Unable to write: FULL.CFG.                                NIGHTOWL.CFG\n");
    EXPECT_EQ(d.cfg.config, "FULL.CFG");
    EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
}

// A write that fails half-way (here at a file size limit) leaves the old file
// of that name as it was.
TEST(Save, AFailedWriteLeavesTheOldFileAsItWas) {
    Dialog d;
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    d.keys.alt_s();
    EXPECT_THROW(save(d.kit, d.cfg), KeysExhausted);  // still open
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(rows(d.con, 24, 24), " ERROR: Unable to write: NIGHTOWL.CFG.                            NIGHTOWL.CFG\n");
    EXPECT_EQ(read_file("NIGHTOWL.CFG"), kOldFile);
    EXPECT_EQ(d.files(), std::vector<std::string>{"NIGHTOWL.CFG"});  // no temporary file left
}

// Through the main menu to the state file: leaving the setup program records
// the name of a file that was written, never one that was only typed.
TEST(Save, TheStateFileNamesOnlyAFileThatWasWritten) {
    struct Run {
        const char* what;
        std::function<void(ScriptedKeys&)> dialog_keys;
        std::string state;
        bool abc_written;
    };
    const std::vector<Run> runs = {
        {"saved under a new name", [](ScriptedKeys& k) { k.type("abc").enter().alt_s(); }, "ABC.CFG\r\n", true},
        {"a new name, then Esc", [](ScriptedKeys& k) { k.type("abc").enter().up().esc(); }, "NIGHTOWL.CFG\r\n", false},
        {"a new name that cannot be written, then Esc", [](ScriptedKeys& k) { k.type("locked").enter().alt_s().esc(); },
         "NIGHTOWL.CFG\r\n", false},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        Dialog d;
        ASSERT_EQ(write_config(d.cfg, "NIGHTOWL.CFG"), FileError::none);
        std::filesystem::create_directory("LOCKED.CFG");
        CurrentDirectory dir;
        for (int i = 0; i < 4; ++i) d.keys.down();  // to "Save Configuration"
        d.keys.enter();
        r.dialog_keys(d.keys);
        d.keys.type("x");
        main_menu(d.kit, d.cfg, dir);
        EXPECT_TRUE(d.keys.empty());
        EXPECT_EQ(read_file("trelko.ini"), r.state);
        EXPECT_EQ(std::filesystem::exists("ABC.CFG"), r.abc_written);
    }
}

}  // namespace
}  // namespace trelko
