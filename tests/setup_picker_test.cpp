#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "tests/support/scripted.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::attrs;
using testing::FixedClock;
using testing::InDir;
using testing::KeysExhausted;
using testing::paint_menu_screen;
using testing::rows;
using testing::ScriptedKeys;
using testing::TempDir;
using testing::write_file;

const std::string kFixtures = KALLOBEE_FIXTURES "/setup_b";

// The list window, rows 8 to 17 at column 22, one line a row: "> " before
// the highlighted name, "  " before a name in the list's colour, "? " before
// a row whose twelve cells are in any other or in mixed colours. A row never
// written (the box's blue) is an empty line.
std::string window(const Console& con) {
    std::string out;
    for (int y = 8; y <= 17; ++y) {
        std::string text = con.row_bytes(y).substr(21, 12);
        const int attr = con.cell(22, y).attr;
        bool same = true;
        for (int x = 22; x < 34; ++x) same = same && con.cell(x, y).attr == attr;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (same && attr == 14)
            out += "> ";
        else if (same && (attr == 31 || (attr == 17 && text.empty())))
            out += text.empty() ? "" : "  ";
        else  // attributes that differ along the row, or one of no state
            out += "? ";
        out += text + "\n";
    }
    return out;
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.CFG", i);
        names.emplace_back(name);
    }
    return names;
}

struct Picker {
    TempDir dir;
    InDir in{dir.path()};
    Console con;
    FixedClock clock;
    Kit kit{con, clock};
    ScriptedKeys keys;
    Config cfg;

    explicit Picker(const std::string& config = "NIGHTOWL.CFG") {
        con.set_keys(&keys);
        cfg.config = config;
        cfg.title_bar = "Unsaved title";
        cfg.total = 12;
        cfg.excname[0] = "UNSAVED";
        paint_menu_screen(con, config);
    }
    void expect_rows_2_to_23_as(const std::array<Cell, 80 * 25>& before) const {
        for (int y = 2; y <= 23; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) << x << "," << y;
    }
    void expect_record_unchanged(const std::string& config) const {
        EXPECT_EQ(cfg.config, config);
        EXPECT_EQ(cfg.title_bar, "Unsaved title");
        EXPECT_EQ(cfg.total, 12);
        EXPECT_EQ(cfg.excname[0], "UNSAVED");
    }
};

TEST(Picker, ListsTheConfigurationFilesByName) {
    Picker p;
    // Only names holding ".CFG" in any case and of at most 12 characters.
    FileList files({"TRELKO.INI", "NIGHTOWL.CFG", "notes.txt", "weekly.cfg", "LONGERNAME1.CFG", "OLD.BAK",
                    "SYSOP.CFG"});
    EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
    EXPECT_EQ(rows(p.con, 4, 24),
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓┌────────────────────────────┐▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ Load Configuration         │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ ────────────────────────── │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ NIGHTOWL.CFG               │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ SYSOP.CFG                  │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ weekly.cfg                 │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓└────────────────────────────┘░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "  ↑↓ to move.  ◄─┘ to select.  [ESC] to exit                      NIGHTOWL.CFG\n");
    // Border yellow on blue, the heading yellow, the rule light cyan, the
    // names white on blue padded to twelve, the first one highlighted.
    EXPECT_EQ(attrs(p.con, 19, 5, 51, 19, {{8, '.'}, {30, 'Y'}, {17, ' '}, {27, 'c'}, {31, 'w'}, {14, 'H'}}),
              ".YYYYYYYYYYYYYYYYYYYYYYYYYYYYYY..\n"
              ".Y YYYYYYYYYYYYYYYYYY         Y..\n"
              ".Y cccccccccccccccccccccccccc Y..\n"
              ".Y HHHHHHHHHHHH               Y..\n"
              ".Y wwwwwwwwwwww               Y..\n"
              ".Y wwwwwwwwwwww               Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".Y                            Y..\n"
              ".YYYYYYYYYYYYYYYYYYYYYYYYYYYYYY..\n"
              ".................................\n");
}

// The directory's order means nothing: the names are sorted ignoring ASCII
// case, names that differ only in case in byte order.
TEST(Picker, SortsTheNamesIgnoringCase) {
    Picker p;
    FileList files({"CHARLIE.CFG", "INDIA.CFG", "lower.cfg", "BRAVO.CFG", "alpha.cfg", "ALPHA.CFG", "Bravo2.cfg"});
    EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
    EXPECT_EQ(window(p.con),
              "> ALPHA.CFG\n  alpha.cfg\n  BRAVO.CFG\n  Bravo2.cfg\n  CHARLIE.CFG\n  INDIA.CFG\n  lower.cfg\n\n\n\n");
}

TEST(Picker, MovesOverAShortListWithoutScrolling) {
    Picker p;
    FileList files({"A.CFG", "B.CFG", "C.CFG"});
    p.keys.down().down().down();  // the third Down is on the last name
    EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
    EXPECT_EQ(window(p.con), "  A.CFG\n  B.CFG\n> C.CFG\n\n\n\n\n\n\n\n");
    p.keys.up().up().up().up();  // and back up past the first name
    EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
    EXPECT_EQ(window(p.con), "> A.CFG\n  B.CFG\n  C.CFG\n\n\n\n\n\n\n\n");
}

// The window showing names `first` to `first` + 9 of numbered(), the
// highlight on name `current`.
std::string listing(int first, int current) {
    std::string out;
    const std::vector<std::string> names = numbered(first + 9);
    for (int n = first; n < first + 10; ++n)
        out += (n == current ? "> " : "  ") + names[static_cast<std::size_t>(n - 1)] + "\n";
    return out;
}

TEST(Picker, ScrollsTheWindowOneNameEachWay) {
    auto run = [](int downs, int ups, std::string_view typed = "") {
        Picker p;
        FileList files(numbered(25));
        for (int i = 0; i < downs; ++i) p.keys.down();
        for (int i = 0; i < ups; ++i) p.keys.up();
        p.keys.type(typed);
        EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
        return window(p.con);
    };
    EXPECT_EQ(run(0, 0), listing(1, 1));
    // Nine Downs bring the highlight to row 17 on name 10; the tenth scrolls.
    EXPECT_EQ(run(9, 0), listing(1, 10));
    EXPECT_EQ(run(10, 0),
              "  F002.CFG\n"
              "  F003.CFG\n"
              "  F004.CFG\n"
              "  F005.CFG\n"
              "  F006.CFG\n"
              "  F007.CFG\n"
              "  F008.CFG\n"
              "  F009.CFG\n"
              "  F010.CFG\n"
              "> F011.CFG\n");
    // Nine Ups then bring it to row 8 on name 2; the next scrolls back.
    EXPECT_EQ(run(10, 9), listing(2, 2));
    EXPECT_EQ(run(10, 10),
              "> F001.CFG\n"
              "  F002.CFG\n"
              "  F003.CFG\n"
              "  F004.CFG\n"
              "  F005.CFG\n"
              "  F006.CFG\n"
              "  F007.CFG\n"
              "  F008.CFG\n"
              "  F009.CFG\n"
              "  F010.CFG\n");
    // Down on the last name and Up on the first do nothing.
    EXPECT_EQ(run(30, 0), listing(16, 25));
    EXPECT_EQ(run(30, 40), listing(1, 1));
    // The letters P and H are not arrows.
    EXPECT_EQ(run(0, 0, "PPH"), listing(1, 1));
}

TEST(Picker, ListsAtMost400Names) {
    Picker p;
    FileList files(numbered(401));
    for (int i = 0; i < 420; ++i) p.keys.down();
    EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);
    EXPECT_EQ(window(p.con), listing(391, 400));

    // The first 400 of the sorted list, whatever order the directory gives.
    std::vector<std::string> reversed = numbered(401);
    std::reverse(reversed.begin(), reversed.end());
    Picker r;
    FileList backwards(reversed);
    for (int i = 0; i < 420; ++i) r.keys.down();
    EXPECT_THROW(load_cfg(r.kit, r.cfg, backwards), KeysExhausted);
    EXPECT_EQ(window(r.con), listing(391, 400));
}

TEST(Picker, EnterLoadsTheChosenFileAndShowsItsName) {
    Picker p;
    // The current directory as the search finds it: one configuration file
    // among a state file, a backup, a directory and a hidden file.
    std::filesystem::copy_file(kFixtures + "/weekly.cfg", "weekly.cfg");
    write_file("trelko.ini", "NIGHTOWL.CFG\r\n");
    write_file("NIGHTOWL.BAK", "");
    write_file(".HIDDEN.CFG", "");
    std::filesystem::create_directory("ARCHIVE.CFG");
    CurrentDirectory files;
    const auto before = p.con.cells();
    p.keys.enter();
    EXPECT_EQ(load_cfg(p.kit, p.cfg, files), Picked::loaded);
    EXPECT_TRUE(p.keys.empty());

    EXPECT_EQ(p.cfg.config, "weekly.cfg");  // the name as the directory has it
    EXPECT_EQ(p.cfg.title_bar, "Callers of the Week");
    EXPECT_EQ(p.cfg.actpath, "/srv/bbs/logs/ACTIVITY.LOG");
    EXPECT_EQ(p.cfg.outpath, "/srv/bbs/text/weekly.bbs");
    EXPECT_EQ(p.cfg.showlocal, "NO");
    EXPECT_EQ(p.cfg.pause, "YES");
    EXPECT_EQ(p.cfg.total, 25);
    EXPECT_EQ(p.cfg.excname[0], "SYSOP");
    EXPECT_EQ(p.cfg.excname[1], "GUEST");
    EXPECT_EQ(p.cfg.excname[2], "");
    EXPECT_EQ(p.cfg.excsec[0], "255");
    EXPECT_EQ(p.cfg.excsec[1], "5");

    // The box is gone; the help text stays and the new name ends in column 78.
    p.expect_rows_2_to_23_as(before);
    EXPECT_EQ(rows(p.con, 24, 24), "  ↑↓ to move.  ◄─┘ to select.  [ESC] to exit                        weekly.cfg\n");
    EXPECT_EQ(attrs(p.con, 66, 24, 79, 24, {{62, 'y'}, {53, 'n'}}), "ynnnnnnnnnnnny\n");
}

TEST(Picker, EscLeavesTheRecordAndTheNameAsTheyWere) {
    Picker p;
    std::filesystem::copy_file(kFixtures + "/weekly.cfg", "weekly.cfg");
    FileList files({"weekly.cfg"});
    const auto before = p.con.cells();
    p.keys.down().esc();
    EXPECT_EQ(load_cfg(p.kit, p.cfg, files), Picked::closed);
    EXPECT_TRUE(p.keys.empty());
    p.expect_record_unchanged("NIGHTOWL.CFG");
    p.expect_rows_2_to_23_as(before);
    EXPECT_EQ(rows(p.con, 24, 24), "  ↑↓ to move.  ◄─┘ to select.  [ESC] to exit                      NIGHTOWL.CFG\n");
}

// The name was found, and the file is gone by the time it is chosen.
TEST(Picker, AFileThatCannotBeOpenedIsReportedAndTheRecordKept) {
    {
        Picker p;
        std::filesystem::copy_file(kFixtures + "/weekly.cfg", "weekly.cfg");
        FileList files({"GONE.CFG", "weekly.cfg"});
        p.keys.enter();
        EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);  // still open
        p.expect_record_unchanged("NIGHTOWL.CFG");
        EXPECT_EQ(window(p.con), "> GONE.CFG\n  weekly.cfg\n\n\n\n\n\n\n\n\n");
        EXPECT_EQ(rows(p.con, 24, 24),
                  " ERROR: Unable to open: GONE.CFG.                                 NIGHTOWL.CFG\n");
        // "ERROR: " red, the text black and the name yellow on the status
        // bar's cyan; the old name in its own colours.
        EXPECT_EQ(attrs(p.con, 1, 24, 80, 24, {{62, 'y'}, {52, 'r'}, {48, 'e'}, {53, 'n'}, {7, '-'}}),
                  "yrrrrrrreeeeeeeeeeeeeeeeyyyyyyyyeyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyynnnnnnnnnnnny-\n");
    }
    {
        // The operator can go on and choose another file.
        Picker p;
        std::filesystem::copy_file(kFixtures + "/weekly.cfg", "weekly.cfg");
        FileList files({"GONE.CFG", "weekly.cfg"});
        p.keys.enter().down().enter();
        load_cfg(p.kit, p.cfg, files);
        EXPECT_EQ(p.cfg.config, "weekly.cfg");
        EXPECT_EQ(p.cfg.title_bar, "Callers of the Week");
        EXPECT_EQ(rows(p.con, 24, 24),
                  " ERROR: Unable to open: GONE.CFG.                                   weekly.cfg\n");
    }
}

TEST(Picker, EnterDoesNothingWhenNoConfigurationFileIsListed) {
    {
        Picker p;
        FileList files({"TRELKO.INI", "notes.txt"});
        p.keys.enter().enter();
        EXPECT_THROW(load_cfg(p.kit, p.cfg, files), KeysExhausted);  // still open
        p.expect_record_unchanged("NIGHTOWL.CFG");
        // The highlight sits on an empty name on row 8.
        EXPECT_EQ(window(p.con), "> \n\n\n\n\n\n\n\n\n\n");
    }
    {
        Picker p;
        FileList files({"TRELKO.INI", "notes.txt"});
        const auto before = p.con.cells();
        p.keys.enter().esc();
        load_cfg(p.kit, p.cfg, files);
        p.expect_record_unchanged("NIGHTOWL.CFG");
        p.expect_rows_2_to_23_as(before);
    }
}

struct Capture : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// The directory emptied while the setup program runs: nothing to pick, and
// nothing lost; the menu says so (see the main menu's tests).
TEST(Picker, NoFileAtAllClosesAtOnceAndKeepsTheRecord) {
    Picker p;
    Capture out;
    p.con.set_stdout(&out);
    FileList files({});
    const auto before = p.con.cells();
    EXPECT_EQ(load_cfg(p.kit, p.cfg, files), Picked::no_file);  // no key read
    EXPECT_EQ(out.text, "");
    p.expect_record_unchanged("NIGHTOWL.CFG");
    p.expect_rows_2_to_23_as(before);  // the box is gone
}

TEST(CurrentDirectory, FindsTheOrdinaryFilesOnly) {
    TempDir dir;
    InDir in(dir.path());
    auto all = [](DirSearch& search) {
        std::vector<std::string> names;
        std::string name;
        for (bool more = search.findfirst(name); more; more = search.findnext(name)) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    CurrentDirectory search;
    std::filesystem::create_directory("SUB.CFG");
    write_file(".HIDDEN.CFG", "");
    EXPECT_EQ(all(search), std::vector<std::string>{});  // no file at all

    write_file("A.CFG", "");
    write_file("b.cfg", "");
    write_file("notes.txt", "");
    std::filesystem::create_symlink("A.CFG", "LINK.CFG");
    std::filesystem::create_symlink("MISSING.CFG", "DEAD.CFG");
    const std::vector<std::string> expected = {"A.CFG", "LINK.CFG", "b.cfg", "notes.txt"};
    EXPECT_EQ(all(search), expected);
    EXPECT_EQ(all(search), expected);  // a new search starts from the beginning
}

}  // namespace
}  // namespace trelko
