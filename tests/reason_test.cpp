// The row under a file's fatal message on a terminal: why the file could not
// be used, and for a missing state file the command that makes one. The
// console is shown on a terminal when it has a presenter; without one the
// message stands alone, as a batch job's console has it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/asuser.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::ConfigFile;
using testing::dos;
using testing::InDir;
using testing::ScriptedKeys;
using testing::ScriptedSetup;
using testing::StringSink;
using testing::TempDir;
using testing::write_file;

// A console that a terminal shows; what it shows is read from the cells.
struct OnATerminal : Presenter {
    void changed(const Console&) override {}
    void flush(const Console&) override {}
    void bell() override {}
};

// Rows `first` to `last` as the screen shows them, right-trimmed, one a line.
std::string rows(const Console& con, int first, int last) {
    std::string out;
    for (int y = first; y <= last; ++y) {
        std::string row = con.row_text(y);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
    }
    return out;
}

// A board of two records whose configuration BOARD.CFG writes `outpath`.
void board(const TempDir& dir, const std::string& outpath = "LASTCALL.BBS") {
    ActivityLog log;
    log.raw("log opened\n");
    for (int i = 1; i <= 2; ++i)
        log.call(
               {.time = "1" + std::to_string(i) + ":00", .name = "Caller " + std::to_string(i), .place = "Harbor Town"})
            .line("x")
            .logoff("5 min");
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    write_file(dir / "BOARD.CFG", ConfigFile{.title_bar = "Harbor Light", .outpath = outpath}.text());
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// Every cell of row `y`, columns 1 to `to`, in attribute `attr`.
void expect_attr(const Console& con, int y, int to, int attr) {
    for (int x = 1; x <= to; ++x) EXPECT_EQ(con.cell(x, y).attr, attr) << "(" << x << ", " << y << ")";
}

TEST(ReasonRow, AMissingStateFileNamesTheCommandThatMakesOne) {
    struct Case {
        std::vector<const char*> args;
        std::string reason;  // row 15
    };
    const std::vector<Case> cases = {
        {{"kallobee", "BOARD.CFG"}, "No such file or directory.  Run 'kallobee --init' to make one."},
        {{"kallobee"}, "No such file or directory.  Run 'kallobee --init' to make one."},  // the setup program's
        {{"kallobee", "-C", "night", "BOARD.CFG"},
         "No such file or directory.  Run 'kallobee -C night --init' to make one."},
        {{"kallobee", "-C", "my board"},
         "No such file or directory.  Run 'kallobee -C 'my board' --init' to make one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        std::filesystem::create_directory(dir / "night");
        std::filesystem::create_directory(dir / "my board");
        InDir in(dir.path());
        Console con;
        OnATerminal terminal;
        con.set_presenter(&terminal);
        ScriptedKeys keys;
        FileList files({});
        ScriptedSetup setup(keys, files);
        StringSink out, err;
        EXPECT_EQ(run_program(con, static_cast<int>(c.args.size()), c.args.data(), setup, TextOutput{out, err}), 1);
        EXPECT_EQ(setup.begun, 0);
        EXPECT_EQ(rows(con, 13, 16), "\nERROR: Unable to open: trelko.ini.\n" + c.reason + "\n\n");
        expect_attr(con, 15, 80, 7);
        EXPECT_EQ(con.wherex(), 1);
        EXPECT_EQ(con.wherey(), 16);
        EXPECT_EQ(err.text, "");  // the terminal shows it all
    }
}

TEST(ReasonRow, AStateFileThatIsThereButCannotBeReadGetsNoCommand) {
    TempDir dir;
    InDir in(dir.path());
    std::filesystem::create_directory("trelko.ini");
    Console con;
    OnATerminal terminal;
    con.set_presenter(&terminal);
    Config cfg;
    EXPECT_THROW(load_ini_or_stop(con, cfg, "kallobee"), FatalStop);
    EXPECT_EQ(rows(con, 14, 16), "ERROR: Unable to open: trelko.ini.\nIs a directory.\n\n");
    EXPECT_EQ(con.wherey(), 16);
}

// "ERROR: Unable to open: " takes 23 columns and the full stop one: a name of
// up to 56 characters ends the message on row 14, a longer one on the rows
// after, and the reason follows on the next row, the cursor under it.
TEST(ReasonRow, StandsOnTheRowAfterTheMessageEnds) {
    struct Case {
        std::size_t length;
        int reason_row;
    };
    for (const Case& c : std::vector<Case>{{9, 15}, {56, 15}, {57, 16}, {136, 16}, {137, 17}}) {
        SCOPED_TRACE(c.length);
        TempDir dir;
        board(dir);
        InDir in(dir.path());
        const std::string name = std::string(c.length - 4, 'N') + ".CFG";
        Console con;
        OnATerminal terminal;
        con.set_presenter(&terminal);
        Config cfg;
        EXPECT_THROW(generate(con, cfg, name), FatalStop);
        std::string message = "ERROR: Unable to open: " + name + ".";
        std::string picture;
        for (std::size_t at = 0; at < message.size(); at += 80) picture += message.substr(at, 80) + "\n";
        EXPECT_EQ(rows(con, 14, c.reason_row + 1), picture + "No such file or directory.\n\n");
        expect_attr(con, c.reason_row, 26, 7);
        EXPECT_EQ(con.cell(24, 14).attr, 14);  // the name in yellow, as ever
        EXPECT_EQ(con.wherex(), 1);
        EXPECT_EQ(con.wherey(), c.reason_row + 1);
    }
}

TEST(ReasonRow, SaysWhyForEveryFileOfARun) {
    struct Case {
        const char* what;
        std::string outpath;
        std::function<void(const TempDir&)> make;
        std::string picture;  // rows 14 to 16
    };
    const std::vector<Case> cases = {
        {"no log", "LASTCALL.BBS", [](const TempDir& d) { std::filesystem::remove(d / "ACTIVITY.LOG"); },
         "ERROR: Unable to open: ACTIVITY.LOG.\nNo such file or directory.\n\n"},
        {"the bulletin is the log", "activity.log", [](const TempDir&) {},
         "ERROR: Unable to open: activity.log.\nit is the activity log.\n\n"},
        {"the bulletin is the state file", "TRELKO.INI", [](const TempDir&) {},
         "ERROR: Unable to open: TRELKO.INI.\nit is the state file.\n\n"},
        {"the bulletin is a directory", "DIR.BBS",
         [](const TempDir& d) { std::filesystem::create_directory(d / "DIR.BBS"); },
         "ERROR: Unable to open: DIR.BBS.\nIs a directory.\n\n"},
        {"a full disk", "FULL.BBS",
         [](const TempDir& d) { std::filesystem::create_symlink("/dev/full", d / "FULL.BBS"); },
         "ERROR: Unable to write: FULL.BBS.\nNo space left on device.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.outpath);
        c.make(dir);
        InDir in(dir.path());
        Console con;
        OnATerminal terminal;
        con.set_presenter(&terminal);
        // As the program runs it: the state file read first, and kept.
        Config cfg;
        RunOptions options;
        options.state_file = load_ini_or_stop(con, cfg);
        EXPECT_THROW(generate(con, cfg, "BOARD.CFG", options), FatalStop);
        EXPECT_EQ(rows(con, 14, 16), c.picture);
        EXPECT_EQ(con.wherey(), 16);
    }
}

// Root reads and writes whatever the permissions say: the run is a child
// that has become an unprivileged user.
TEST(ReasonRow, PermissionDenied) {
    std::string why;
    const auto user = testing::unprivileged_user(why);
    if (!user) GTEST_SKIP() << why;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string picture;  // rows 14 to 16
    };
    const std::vector<Case> cases = {
        {"a configuration without read permission", [](const TempDir& d) { ::chmod((d / "BOARD.CFG").c_str(), 0); },
         "ERROR: Unable to open: BOARD.CFG.\nPermission denied.\n\n"},
        {"a bulletin in a directory the run may not write", [](const TempDir&) {},
         "ERROR: Unable to open: LASTCALL.BBS.\nPermission denied.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir);
        c.make(dir);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the user may enter and read, not write
        const auto said = testing::as_user(*user, dir.path(), [&] {
            Console con;
            OnATerminal terminal;
            con.set_presenter(&terminal);
            Config cfg;
            try {
                generate(con, cfg, "BOARD.CFG");
            } catch (const FatalStop&) {
                return rows(con, 14, 16) + "cursor " + std::to_string(con.wherey());
            }
            return std::string("no fatal stop");
        });
        ASSERT_TRUE(said.has_value()) << "the child could not run as " << user->name;
        EXPECT_EQ(*said, c.picture + "cursor 16");
    }
}

TEST(ReasonRow, NotWithoutATerminalNorAfterNoAvailableData) {
    {  // a batch job's console: the message alone, the cursor under it
        TempDir dir;
        board(dir);
        InDir in(dir.path());
        std::filesystem::remove("ACTIVITY.LOG");
        Console con;
        Config cfg;
        EXPECT_THROW(generate(con, cfg, "BOARD.CFG"), FatalStop);
        EXPECT_EQ(rows(con, 14, 15), "ERROR: Unable to open: ACTIVITY.LOG.\n\n");
        EXPECT_EQ(con.wherey(), 15);
    }
    {  // a name that fills row 14: the cursor went on to row 16, as it did on DOS
        TempDir dir;
        board(dir);
        InDir in(dir.path());
        Console con;
        Config cfg;
        EXPECT_THROW(generate(con, cfg, std::string(52, 'N') + ".CFG"), FatalStop);
        EXPECT_EQ(con.wherey(), 16);
    }
    {  // no record let through: the message has no file, and no reason row
        TempDir dir;
        board(dir);
        InDir in(dir.path());
        write_file("ACTIVITY.LOG", dos("log opened\n"));
        Console con;
        OnATerminal terminal;
        con.set_presenter(&terminal);
        Config cfg;
        EXPECT_THROW(generate(con, cfg, "BOARD.CFG"), FatalStop);
        EXPECT_EQ(rows(con, 14, 15), "ERROR: No available data for output.\n\n");
        EXPECT_EQ(con.wherex(), 1);
        EXPECT_EQ(con.wherey(), 15);
    }
}

// The setup program's stop at its start names the configuration as the
// state file's line, and a name that no save could have given.
TEST(ReasonRow, TheSetupProgramSaysWhereTheNameItCannotOpenCameFrom) {
    struct Case {
        const char* what;
        std::string name;
        std::string err;  // after "... (trelko.ini, line 1) in DIR: "
    };
    const std::vector<Case> cases = {
        {"a directory of that name", "BROKEN.CFG", "Is a directory\n"},
        {"punctuation in the name", "MY-BOARD.CFG",
         "No such file or directory; trelko.ini names 'MY-BOARD.CFG', which is not a configuration name (1 to 8 "
         "letters or digits and .CFG)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        InDir in(dir.path());
        std::filesystem::create_directory(dir / "BROKEN.CFG");
        Console con;
        StringSink err;
        con.set_stderr(&err);
        testing::FixedClock clock;
        Kit kit(con, clock);
        FileList files({});
        Config cfg;
        cfg.config = c.name;
        EXPECT_THROW(main_menu(kit, cfg, files), FatalStop);
        EXPECT_EQ(err.text, "kallobee: Unable to open the configuration '" + c.name + "' (trelko.ini, line 1) in " +
                                dir.path().string() + ": " + c.err);
    }
}

}  // namespace
}  // namespace trelko
