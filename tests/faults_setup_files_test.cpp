// The setup program's files: the names it saves and picks, what the state
// file names, and a directory that takes no new files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/faults.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/starts_with.hpp"
#include "trelko/config/config.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::config_text;
using testing::good_bulletin;
using testing::InDir;
using testing::KeysExhausted;
using testing::kLog;
using testing::names_in;
using testing::read_file;
using testing::ScriptedKeys;
using testing::ScriptedSetup;
using testing::SetupRig;
using testing::TempDir;
using testing::write_file;
using testing::WriteProtect;

// Starts the program in the current directory, with `arg` as its argument
// if there is one; a setup run reads `keys`. Returns the exit status.
int start(Console& con, ScriptedKeys& keys, const char* arg = nullptr, DirSearch* files = nullptr) {
    CurrentDirectory here;
    ScriptedSetup host(keys, files != nullptr ? *files : here);
    const char* argv[] = {"kallobee", arg};
    testing::StringSink out, err;
    return run_program(con, arg == nullptr ? 1 : 2, argv, host, TextOutput{out, err});
}

ScriptedKeys& to_save_dialog(ScriptedKeys& k) { return k.down().down().down().down().enter(); }

// A setup run that opens the save dialog and waits there: rows 11 and 12
// show the name and the title of the configuration it started with.
std::string started_with() {
    Console con;
    ScriptedKeys keys;
    to_save_dialog(keys);
    EXPECT_THROW(start(con, keys), KeysExhausted);
    auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    return trimmed(con.row_bytes(11).substr(16, 56)) + " | " + trimmed(con.row_bytes(12).substr(16, 56));
}

// Names of one to eight characters: each file is written, the state file
// names it, and the next start loads it. A ninth letter makes a name that
// is refused: the file the setup program started with is written, its title
// kept.
TEST(SetupFiles, ASavedNameOfEveryLengthComesBackAtTheNextStart) {
    const std::string letters = "abcdefghi";
    for (std::size_t len = 1; len <= letters.size(); ++len) {
        SCOPED_TRACE(len);
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("trelko.ini", "BOARD.CFG\r\n");
        std::string name = letters.substr(0, len);
        for (char& ch : name) ch = static_cast<char>(ch - 'a' + 'A');
        name = len > 8 ? "BOARD.CFG" : name + ".CFG";
        const std::string title = "Gullrock Point Callers";

        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type(letters.substr(0, len)).enter().alt_s().type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(read_file("trelko.ini"), name + "\r\n");
        Config saved;
        ASSERT_EQ(read_config(saved, name), FileError::none);
        EXPECT_EQ(saved.title_bar, title);
        EXPECT_EQ(saved.total, 10);
        EXPECT_EQ(started_with(), name + " | " + title);
    }
}

// The picker lists names of up to twelve characters, all a configuration
// name holds; the one picked is recorded at the exit, in upper case, and
// found again at the next start.
TEST(SetupFiles, APickedNameOfTwelveCharactersComesBackAtTheNextStart) {
    // The list is sorted by name: ABCDEFGH.CFG comes before BOARD.CFG,
    // nightowl.cfg after it.
    for (const std::string picked : {"ABCDEFGH.CFG", "nightowl.cfg"}) {
        SCOPED_TRACE(picked);
        const bool first = picked == "ABCDEFGH.CFG";
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file(picked, config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Picked " + picked));
        write_file("ABCDEFGHI.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Thirteen"));
        write_file("trelko.ini", "BOARD.CFG\r\n");
        FileList files({"BOARD.CFG", "ABCDEFGHI.CFG", picked});  // the second is not listed

        Console con;
        ScriptedKeys keys;
        keys.down().down().down().enter();
        if (!first) keys.down();
        keys.enter().type("x");
        EXPECT_EQ(start(con, keys, nullptr, &files), 1);
        EXPECT_TRUE(keys.empty());
        std::string upper = picked;
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(read_file("trelko.ini"), upper + "\r\n");
        EXPECT_EQ(started_with(), upper + " | Picked " + picked);
    }
}

// A name with a control character in it can be made on this system, never on
// the one the configuration names come from: the line feed or carriage
// return in it would move the picker's writing off its row and out of its
// box. Such names are not listed.
TEST(SetupFiles, NamesWithControlCharactersAreNotListed) {
    TempDir dir;
    InDir in(dir.path());
    const std::vector<std::string> names = {"\rCR.CFG", "L\nF.CFG", "T\tAB.CFG", std::string("N\x7F.CFG"), "PLAIN.CFG"};
    for (const std::string& name : names) write_file(name, config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Any"));
    FileList files(names);
    SetupRig r;
    testing::paint_menu_screen(r.con, r.cfg.config);
    const auto before = r.con.cells();
    r.keys.down().enter();  // the last name: the only one listed
    load_cfg(r.kit, r.cfg, files);
    EXPECT_EQ(r.cfg.config, "PLAIN.CFG");
    for (int y = 2; y <= 23; ++y)  // row 1 has the clock
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(r.con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) << x << "," << y;
    EXPECT_EQ(r.con.row_bytes(24).substr(66, 14), "   PLAIN.CFG  ");
}

// What the state file names decides where a setup run starts; a generation
// run takes its configuration from its argument and never looks at it.
TEST(SetupFiles, WhatTheStateFileNames) {
    struct Case {
        const char* what;
        std::string state;
        std::string setup;  // the save dialog's name and title, or the error on row 14
    };
    const std::vector<Case> cases = {
        {"a name of twelve characters", "ABCDEFGH.CFG\r\n", "ABCDEFGH.CFG | Twelve"},
        {"a name of thirteen characters is cut to twelve", "ABCDEFGHI.CFG\r\n", "ERROR: Unable to open: ABCDEFGHI.CF."},
        {"a file that does not exist opens as a new one", "MISSING.CFG\r\n", "MISSING.CFG | Last Callers"},
        {"no name at all", "", "ERROR: Unable to open: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        InDir in(dir.path());
        std::filesystem::copy_file(kLog, "ACTIVITY.LOG");
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("ABCDEFGH.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Twelve"));
        write_file("ABCDEFGHI.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Thirteen"));
        write_file("trelko.ini", c.state);

        if (c.setup.starts_with("ERROR: ")) {
            Console con;
            ScriptedKeys keys;
            EXPECT_EQ(start(con, keys), 1);
            EXPECT_STARTS_WITH(con.row_bytes(14), c.setup);
        } else {
            EXPECT_EQ(started_with(), c.setup);
        }
        EXPECT_EQ(read_file("trelko.ini"), c.state);

        Console con;
        ScriptedKeys keys;
        EXPECT_EQ(start(con, keys, "BOARD.CFG"), 0);
        EXPECT_EQ(read_file("LASTCALL.BBS"), good_bulletin());
        EXPECT_EQ(read_file("trelko.ini"), c.state);
    }
}

// The setup program run in a directory that takes no new files: a save
// under a new name cannot be made and is reported, the file it started with
// is written over in place, and so is the state file at the exit, unless it
// cannot be written either.
TEST(SetupFiles, ADirectoryThatTakesNoNewFiles) {
    TempDir dir;
    write_file(dir / "BOARD.CFG", config_text("LASTCALL.BBS"));
    write_file(dir / "trelko.ini", "board.cfg\r\n");
    WriteProtect protect(dir.path().string());
    if (!protect.ok()) GTEST_SKIP() << "no directory can be write-protected here";
    SCOPED_TRACE(protect.how());
    InDir in(dir.path());
    const auto before = names_in(dir.path());
    {
        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type("spare").enter().alt_s();
        EXPECT_THROW(start(con, keys), KeysExhausted);  // the dialog stays open
        EXPECT_STARTS_WITH(con.row_bytes(24), " ERROR: Unable to open: SPARE.CFG.");
    }
    {
        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type("spare").enter().alt_s().esc();
        keys.enter().down().type("Written in place").enter().alt_s();  // the highlight stayed on the entry
        keys.type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(read_file("BOARD.CFG"), config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Written in place"));
        EXPECT_EQ(read_file("trelko.ini"), "BOARD.CFG\r\n");
        EXPECT_EQ(names_in(dir.path()), before);
    }
    {
        write_file("trelko.ini", "board.cfg\r\n");
        WriteProtect state("trelko.ini");
        ASSERT_TRUE(state.ok());
        Console con;
        ScriptedKeys keys;
        keys.type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to open: trelko.ini.");
        EXPECT_EQ(read_file("trelko.ini"), "board.cfg\r\n");
        EXPECT_EQ(names_in(dir.path()), before);
    }
    {
        // A state file that holds what leaving would write needs no writing.
        write_file("trelko.ini", "BOARD.CFG\r\n");
        WriteProtect state("trelko.ini");
        ASSERT_TRUE(state.ok());
        Console con;
        ScriptedKeys keys;
        keys.type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_EQ(con.row_bytes(14).find("ERROR"), std::string::npos);
        EXPECT_EQ(read_file("trelko.ini"), "BOARD.CFG\r\n");
    }
}

}  // namespace
}  // namespace trelko
