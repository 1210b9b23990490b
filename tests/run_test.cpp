#include <gtest/gtest.h>

#include "tests/support/activity_log.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/control/runscreen.hpp"
#include "trelko/run/generate.hpp"
#include "trelko/run/program.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::ConfigFile;
using testing::dos;
using testing::InDir;
using testing::read_file;
using testing::ScriptedKeys;
using testing::ScriptedSetup;
using testing::TempDir;
using testing::write_file;

// The frame spans columns 6 to 45. Its shadow starts one row lower, so column 49 is ▓ in row 2 and
// ░ in rows 3 to 11. The Program test uses this picture too, for a start that fails.
const char* const kRunScreen =
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
    "▓▓░▒▓┌──────────────────────────────────────┐▓▒░▓▓\n"
    "▓▓░▒▓│ Kallobee v3.1                        │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓│                                      │▓▒░░▓\n"
    "▓▓░▒▓└──────────────────────────────────────┘▓▒░░▓\n"
    "▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓\n"
    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n";

// Walks the dump newline by newline, because characters such as ▓ take several bytes and no row
// begins at a fixed offset. Both ends are included, and `last` must not exceed the lines in the
// dump.
std::string rows(const Console& con, int first, int last) {
    std::string out;
    const std::string all = con.dump();
    std::size_t at = 0;
    for (int y = 1; y <= last; ++y) {
        const std::size_t nl = all.find('\n', at);
        if (y >= first) out += all.substr(at, nl - at + 1);
        at = nl + 1;
    }
    return out;
}

TEST(RunScreen, ShadesFrameAndName) {
    Console con;
    showmenu(con);
    EXPECT_EQ(rows(con, 1, 12), kRunScreen);
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 13);
    EXPECT_EQ(con.attr(), 7);
    // An attribute is background * 16 + foreground: 30 is 1 * 16 + 14, and 17 is blue on blue. The
    // name's 13 characters cover columns 8 to 20 of row 3, so columns 7 and 21 must still have the
    // interior's 17.
    const std::vector<std::tuple<int, int, int>> attrs = {
        {1, 1, 8},  {3, 2, 1},  {6, 2, 30}, {7, 3, 17}, {8, 3, 30},   {20, 3, 30}, {21, 3, 17},
        {46, 5, 1}, {49, 5, 8}, {49, 2, 8}, {5, 11, 8}, {45, 10, 30}, {6, 10, 30}, {44, 9, 17}};
    for (const auto& [x, y, a] : attrs) EXPECT_EQ(con.cell(x, y).attr, a) << x << "," << y;
}

// A BBS directory with a configuration, a log of `records` accepted records
// and the state file.
struct Board {
    explicit Board(int records, long total = 90, const std::string& extra = "") {
        ActivityLog log;
        log.raw("log opened\n");
        for (int i = 1; i <= records; ++i)
            log.call({.time = std::to_string(10 + i % 10) + ":00",
                      .name = "Caller " + std::to_string(i),
                      .place = "Town"})
                .line("x")
                .logoff(std::to_string(i % 100) + " min");
        log.raw(extra);
        write_file(dir / "ACTIVITY.LOG", dos(log.text()));
        config(total);
        write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
    }
    void config(long total, const std::string& outpath = "BULL.BBS") {
        const ConfigFile cfg{.outpath = outpath, .pause = "YES", .count = std::to_string(total), .excsec = {"none"}};
        write_file(dir / "BOARD.CFG", cfg.text());
    }
    TempDir dir;
};

TEST(GenerationRun, CountsRecordsAndDrawsTheProgressBar) {
    struct Case {
        int records;
        std::vector<std::tuple<int, int>> cells;  // (column, attribute) of row 9 that hold the bar
        int end_column;                           // first column of row 9 after the bar
    };
    // One cell stands for two records: in whole numbers, record n falls on column 8 + (n - 1) / 2
    // % 36. Record 3 gives 9 and record 72 gives 8 + 35 = 43. Record 73 is back at 8, where colour
    // 11 replaces 10, while column 9 keeps the first pass's 10.
    const std::vector<Case> cases = {{1, {{8, 10}}, 9},
                                     {2, {{8, 10}}, 9},
                                     {3, {{8, 10}, {9, 10}}, 10},
                                     {72, {{8, 10}, {43, 10}}, 44},
                                     {73, {{8, 11}, {9, 10}, {43, 10}}, 44}};
    for (const Case& c : cases) {
        Board board(c.records);
        InDir in(board.dir.path());
        Console con;
        Config cfg;
        const RunResult r = generate(con, cfg, "BOARD.CFG");
        EXPECT_EQ(r.available, c.records);
        EXPECT_EQ(con.row_bytes(7).substr(7, 16 + std::to_string(c.records).size()),
                  "Reading Caller: " + std::to_string(c.records));
        for (const auto& [x, a] : c.cells) {
            EXPECT_EQ(con.cell(x, 9).ch, 177) << c.records << " records, column " << x;
            EXPECT_EQ(con.cell(x, 9).attr, a) << c.records << " records, column " << x;
        }
        EXPECT_NE(con.cell(c.end_column, 9).ch, 177) << c.records;
        EXPECT_EQ(con.wherex(), 1);
        EXPECT_EQ(con.wherey(), 14);
    }
}

TEST(GenerationRun, EndOfLogStandsWhereTheLastDrawingLeftTheCursor) {
    // Three records, the last cut short by the end of the log: its bar cell
    // went to (9, 9), so the text follows at (10, 9) in the cells' colours.
    Board board(2, 90,
                ActivityLog().call({.time = "13:00", .name = "Last Caller", .place = "Town", .speed = "300"}).text());
    InDir in(board.dir.path());
    Console con;
    Config cfg;
    generate(con, cfg, "BOARD.CFG");
    EXPECT_EQ(con.row_bytes(9).substr(7, 23),
              "\xB1\xB1"
              "End of LogEnd of Log ");
    EXPECT_EQ(con.cell(9, 9).attr, 10);
    EXPECT_EQ(con.cell(10, 9).attr, 17);  // the box's blue, as the text found it
    EXPECT_EQ(con.row_bytes(7).substr(7, 17), "Reading Caller: 3");
}

TEST(GenerationRun, ListsTheNewestCallersAndCutsTheTotal) {
    Board board(12, 25);
    InDir in(board.dir.path());
    Console con;
    Config cfg;
    EXPECT_EQ(generate(con, cfg, "BOARD.CFG").listed, 12);
    // The configuration stays as loaded.
    EXPECT_EQ(cfg.total, 25);
    const std::string bulletin = read_file("BULL.BBS");
    EXPECT_NE(bulletin.find("Caller 12 "), std::string::npos);
    EXPECT_LT(bulletin.find("Caller 12 "), bulletin.find("Caller 1 "));
    EXPECT_EQ(con.row_bytes(8).substr(7, 35), "Writing Caller: 12  (Requested: 25)");

    Board more(15, 10);
    InDir in2(more.dir.path());
    Config cfg2;
    EXPECT_EQ(generate(con, cfg2, "BOARD.CFG").listed, 10);
    EXPECT_EQ(cfg2.total, 10);
    const std::string b2 = read_file("BULL.BBS");
    EXPECT_NE(b2.find("Caller 6 "), std::string::npos);
    EXPECT_EQ(b2.find("Caller 5 "), std::string::npos);
}

TEST(GenerationRun, ABulletinThatCannotBeWrittenLeavesTheOldOne) {
    Board board(1, 1, "");
    InDir in(board.dir.path());
    std::filesystem::create_directory("DIR.BBS");
    board.config(1, "DIR.BBS");
    Console con;
    Config cfg;
    EXPECT_THROW(generate(con, cfg, "BOARD.CFG"), FatalStop);
    EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to open: ");

    std::filesystem::create_symlink("/dev/full", "FULL.BBS");
    board.config(1, "FULL.BBS");
    Console con2;
    EXPECT_THROW(generate(con2, cfg, "BOARD.CFG"), FatalStop);
    EXPECT_STARTS_WITH(con2.row_bytes(14), "ERROR: Unable to write: FULL.BBS.");
    EXPECT_EQ(con2.cell(8, 14).attr, 7);
    EXPECT_EQ(con2.cell(25, 14).attr, 14);
}

TEST(GenerationRun, FatalStops) {
    {  // no acceptable record: no bulletin
        Board board(0, 10, ActivityLog().record("10:00 EVENT nightly 03/15/93").text());
        InDir in(board.dir.path());
        Console con;
        Config cfg;
        EXPECT_THROW(generate(con, cfg, "BOARD.CFG"), FatalStop);
        EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: No available data for output.");
        EXPECT_EQ(con.cell(1, 14).attr, 4);
        EXPECT_EQ(con.cell(8, 14).attr, 7);
        EXPECT_FALSE(std::filesystem::exists("BULL.BBS"));
    }
    {  // a missing configuration and a missing log
        Board board(3);
        InDir in(board.dir.path());
        Console con;
        Config cfg;
        EXPECT_THROW(generate(con, cfg, "OTHER.CFG"), FatalStop);
        EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to open: OTHER.CFG.");
        EXPECT_EQ(con.cell(24, 14).attr, 14);
        std::filesystem::remove("ACTIVITY.LOG");
        Console con2;
        EXPECT_THROW(generate(con2, cfg, "BOARD.CFG"), FatalStop);
        EXPECT_STARTS_WITH(con2.row_bytes(14), "ERROR: Unable to open: ACTIVITY.LOG.");
    }
}

TEST(Program, ChoosesTheModeByTheFirstArgument) {
    Board board(3);
    InDir in(board.dir.path());
    FileList files({"BOARD.CFG"});
    testing::StringSink out, err;
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"kallobee"}, std::vector<const char*>{"kallobee", ""}}) {
        Console con;
        ScriptedKeys keys;
        keys.type("x");
        ScriptedSetup setup(keys, files);
        EXPECT_EQ(run_program(con, static_cast<int>(args.size()), args.data(), setup, TextOutput{out, err}), 1);
        EXPECT_EQ(setup.begun, 1);
        EXPECT_EQ(setup.ran_with, "BOARD.CFG");
        EXPECT_TRUE(setup.cleared);
        EXPECT_TRUE(keys.empty());
    }
    Console con;
    ScriptedKeys keys;
    ScriptedSetup setup(keys, files);
    const char* args[] = {"kallobee", "BOARD.CFG", "ignored"};
    EXPECT_EQ(run_program(con, 3, args, setup, TextOutput{out, err}), 0);
    EXPECT_EQ(setup.begun, 0);
    EXPECT_EQ(read_file("trelko.ini"), "BOARD.CFG\r\n");  // a run never writes it
    std::filesystem::remove("trelko.ini");
    for (int argc : {1, 2}) {
        Console c;
        ScriptedSetup s(keys, files);
        EXPECT_EQ(run_program(c, argc, args, s, TextOutput{out, err}), 1);
        EXPECT_EQ(s.begun, 0);
        EXPECT_EQ(rows(c, 1, 12), kRunScreen);
        EXPECT_STARTS_WITH(c.row_bytes(14), "ERROR: Unable to open: trelko.ini.");
    }
}

}  // namespace
}  // namespace trelko
