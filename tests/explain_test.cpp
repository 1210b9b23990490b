// kallobee --explain: the report of the run's own decisions over a small
// board whose log shows every fate a record can meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/explain_run.hpp"
#include "tests/support/random_log.hpp"
#include "tests/support/readings.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/explain/explain.hpp"
#include "trelko/explain/shown.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::ConfigFile;
using testing::dos;
using testing::every_slot;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::TempDir;
using testing::write_file;

const std::string kBoard = KALLOBEE_FIXTURES "/explain";

// The board: its log, three configurations (EXPLAIN.CFG with local logins
// "no", an upper-case name exclusion that the log writes in mixed case and
// an empty level exclusion; NOLOCAL.CFG and ONLYLOC.CFG), no state file.
void board(const TempDir& dir) {
    for (const char* f : {"ACTIVITY.LOG", "EXPLAIN.CFG", "NOLOCAL.CFG", "ONLYLOC.CFG"})
        std::filesystem::copy_file(kBoard + "/" + f, dir / f);
}

std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The whole report, as kept in the fixture; it needs no state file and
// writes nothing.
TEST(Explain, TheWholeReport) {
    TempDir dir;
    board(dir);
    const auto before = names_in(dir);
    const Outcome o = run(dir, "--explain EXPLAIN.CFG");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, read_file(kBoard + "/EXPLAIN.report"));
    EXPECT_EQ(names_in(dir), before);
}

// A name exclusion that accepted header lines hold in another case escape
// is told under its count, whether it rejected a record or none, with the
// exclusion that would match them in the first one's own letters: where the
// exclusion matched, the name or the location.
TEST(Explain, AnExclusionThatLinesEscapeInAnotherCaseIsTold) {
    TempDir dir;
    ActivityLog log(testing::Indent::board);
    log.raw("Activity log of the Saltmarsh board\n");
    for (const char* header : {"07:10 TOBIN MARSH [20] - Kelp Harbor, QX at 2400 bps 04/12/95",
                               "07:30 Tobin Marsh [20] - Kelp Harbor, QX at 2400 bps 04/12/95",
                               "07:50 Wila Strand [20] - Kelp HARBOR, QX at 9600 bps 04/12/95",
                               "08:10 Tobin Marsh [20] - Kelp Harbor, QX at 2400 bps 04/12/95"})
        log.record(header).line("Read mail").logoff("4 min");
    write_file(dir / "ACTIVITY.LOG", dos(log.separator().text()));
    ConfigFile file{.title_bar = "Saltmarsh Callers"};
    file.excname[0] = "TOBIN MARSH";
    file.excname[1] = "kelp harbor";
    write_file(dir / "SALT.CFG", file.text());
    const Outcome o = run(dir, "--explain SALT.CFG");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("    excluded name \"TOBIN MARSH\"   1\n"
                         "      2 accepted header lines hold it in another case, as \"07:30 Tobin Marsh [20] - Kelp "
                         "Harbor, QX at 2400 bps 04/12/95\"\n"
                         "      (exclusions compare case for case: add \"Tobin Marsh\" as it stands in the log)\n"
                         "    excluded name \"kelp harbor\"   0\n"
                         "      3 accepted header lines hold it in another case, as \"07:30 Tobin Marsh [20] - Kelp "
                         "Harbor, QX at 2400 bps 04/12/95\"\n"
                         "      (exclusions compare case for case: add \"Kelp Harbor\" as it stands in the log)\n"),
              std::string::npos)
        << o.out;
}

// One record a line, with its header line's number and its fate.
TEST(Explain, TheFateOfRecordsHoldingAText) {
    const std::string warnings =
        "warning: local logins \"no\" is not YES, NO or ONLY: local logins are listed, as with YES, and the legend does "
        "not show them\n"
        "warning: security level exclusion 2 is empty: it becomes \"[]\", which rejects any header line holding \"[]\" "
        "(1 did)\n";
    struct Case {
        std::string cfg, text, out;
    };
    const std::vector<Case> cases = {
        {"EXPLAIN.CFG", "cora",
         warnings + "Records whose header line holds \"cora\": 1\n"
                    "line 49: listed as row 1 | 12:02 Cora Ambrel [5] - Home Office on locally 04/11/95\n"},
        {"EXPLAIN.CFG", "ADA",
         warnings + "Records whose header line holds \"ADA\": 2\n"
                    "line 3: accepted but older than the newest 3 | 08:01 Ada Pomfrey [20] - Marrowby Fen, QX at 2400 "
                    "bps 04/11/95\n"
                    "line 11: read over by the record at line 7, which has no log-off line | 08:31 Ada Pomfrey [20] - "
                    "Marrowby Fen, QX at 2400 bps 04/11/95\n"},
        {"EXPLAIN.CFG", "skerry",
         warnings + "Records whose header line holds \"skerry\": 1\n"
                    "line 14: read over by the record at line 7, which has no log-off line | 08:44 Una Skerry [30] - "
                    "Hollin Cross, QX at 9600 bps 04/11/95\n"},
        {"EXPLAIN.CFG", "vesey",
         warnings + "Records whose header line holds \"vesey\": 1\n"
                    "line 24: rejected: excluded level [] | 09:30 Mott Vesey [] - Tarnside, QX at 300 bps 04/11/95\n"},
        {"EXPLAIN.CFG", "test acc",
         warnings +
             "Records whose header line holds \"test acc\": 1\n"
             "line 28: rejected: excluded name \"TEST ACCOUNT\" | 09:40 TEST ACCOUNT [10] - Nowhere, QX at 2400 bps "
             "04/11/95\n"},
        {"EXPLAIN.CFG", "nightly",
         warnings + "Records whose header line holds \"nightly\": 1\n"
                    "line 18: rejected: contains \"EVENT\" | 09:02 EVENT nightly mail exchange 04/11/95\n"},
        {"EXPLAIN.CFG", "brandt",
         warnings + "Records whose header line holds \"brandt\": 1\n"
                    "line 32: its header line was never read as one (the second of two separators) | 10:05 Ivo Brandt "
                    "[20] - Hollin Cross, QX at 28800 bps 04/11/95\n"},
        {"NOLOCAL.CFG", "board room",
         "Records whose header line holds \"board room\": 1\n"
         "line 20: rejected: local logins not listed (local logins NO) | 09:15 Sysop [255] - Board Room on locally "
         "04/11/95\n"},
        {"ONLYLOC.CFG", "halloway",
         "Records whose header line holds \"halloway\": 1\n"
         "line 36: rejected: not a local login (ONLY) | 10:30 Wren Halloway [20] - Eastmere, QX at 2400 bps 04/11/95\n"},
        // No match: the nearest names, a typo within a name counting as near.
        {"ONLYLOC.CFG", "adda",
         "No record's header line holds \"adda\".\nNearest caller names: Ada Pomfrey, Bea Lanyon, Cora Ambrel\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg + " " + c.text);
        TempDir dir;
        board(dir);
        const Outcome o = run(dir, "'--explain=" + c.text + "' " + c.cfg);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
}

// A header line is read 108 characters at a time: a longer text is in none,
// and the report says so in place of the nearest names. A text of 108 is
// sought as any other.
TEST(Explain, ATextLongerThanAHeaderLineMatchesNothing) {
    TempDir dir;
    std::string header = "10:00 Ada Pomfrey [20] - Marrowby Fen, QX";
    header += std::string(108 - header.size() - 21, '.') + " at 2400 bps 04/11/95";
    ASSERT_EQ(header.size(), 108u);
    write_file(dir / "ACTIVITY.LOG", dos(ActivityLog().record(header).line("x").logoff("3").text()));
    write_file(dir / "LONG.CFG", ConfigFile{.title_bar = "t", .excsec = every_slot("none")}.text());
    const std::string note = "(A header line is read 108 characters at a time: a longer text cannot match.)\n";

    Outcome o = run(dir, "'--explain=" + header + "' LONG.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "Records whose header line holds \"" + header + "\": 1\nline 2: listed as row 1 | " + header + "\n");
    for (const std::size_t length : {109u, 1000u, 100000u}) {
        SCOPED_TRACE(length);
        std::string text = header;
        while (text.size() < length) text += header;
        text.resize(length);
        o = run(dir, "'--explain=" + text + "' LONG.CFG");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, "No record's header line holds \"" + text + "\".\n" + note);
    }
    // The warnings stay as they are: the log is read all the same.
    TempDir fen;
    board(fen);
    o = run(fen, "'--explain=" + std::string(200, 'a') + "' EXPLAIN.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.starts_with("warning: local logins \"no\"")) << o.out;
    EXPECT_NE(o.out.find("which rejects any header line holding \"[]\" (1 did)\nNo record's header line holds \"" +
                         std::string(200, 'a') + "\".\n" + note),
              std::string::npos)
        << o.out;
}

// The edit distances as a textbook has them, every cell of the table
// worked out: what the bounded ones must agree with.
std::size_t full_distance(std::string_view a, std::string_view b, bool within) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = within ? 0 : j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (low(a[i - 1]) == low(b[j - 1]) ? 0 : 1)});
    return within ? *std::min_element(d[a.size()].begin(), d[a.size()].end()) : d[a.size()][b.size()];
}

// The nearest names, bounded, are those of sorting every name by its
// distances; each bounded distance is the full one up to its bound.
TEST(Explain, TheNearestNamesAreThoseOfTheFullSearch) {
    std::mt19937 rng(20261225);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> parts = {"Ada", "Pomfrey", "Bea", "Lanyon", "Cora", "Ambrel",   "Ned", "Quarle",
                                            "Una", "Skerry",  "Ivo", "Brandt", "Wren", "Halloway", "A",   "ab"};
    auto name = [&] {
        std::string n = parts[pick(parts.size())];
        for (std::size_t k = pick(3); k > 0; --k) n += " " + parts[pick(parts.size())];
        if (pick(4) == 0) n[pick(n.size())] = static_cast<char>('A' + pick(58));
        return n;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> names;
        for (std::size_t k = pick(40); k > 0; --k) names.push_back(name());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        std::string text = pick(3) == 0 ? std::string(1 + pick(30), 'x') : name();
        for (std::size_t k = pick(3); k > 0 && !text.empty(); --k)
            text[pick(text.size())] = static_cast<char>('a' + pick(26));
        SCOPED_TRACE(text + " among " + std::to_string(names.size()) + " names, round " + std::to_string(round));

        std::vector<std::tuple<std::size_t, std::size_t, std::string>> all;
        for (const std::string& n : names) {
            const std::size_t within = full_distance(text, n, true), whole = full_distance(text, n, false);
            all.emplace_back(within, whole, n);
            for (const std::size_t bound : {std::size_t{0}, std::size_t{1}, std::size_t{3}, pick(20)}) {
                EXPECT_EQ(distance_within(text, n, bound), std::min(within, bound + 1)) << n << ", bound " << bound;
                EXPECT_EQ(edit_distance_ignoring_case(text, n, bound), std::min(whole, bound + 1))
                    << n << ", bound " << bound;
            }
        }
        std::sort(all.begin(), all.end());
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, all.size()); ++i) expected.push_back(std::get<2>(all[i]));
        EXPECT_EQ(nearest_names(text, names), expected);
    }
}

// The names of the caller rows of a bulletin, newest first: each row has
// the name in yellow before the location's opening bracket.
std::vector<std::string> bulletin_names(const std::string& bulletin) {
    std::vector<std::string> names;
    for (std::size_t at = bulletin.find("@17@("); at != std::string::npos; at = bulletin.find("@17@(", at + 1)) {
        const std::size_t from = bulletin.rfind("@1E@", at) + 4;
        names.push_back(bulletin.substr(from, at - from));
        while (!names.back().empty() && names.back().back() == ' ') names.back().pop_back();
    }
    return names;
}

// The callers the report lists are those of the bulletin the run makes.
TEST(Explain, TheListedCallersAreTheBulletinsRows) {
    for (const std::string cfg : {"EXPLAIN.CFG", "NOLOCAL.CFG", "ONLYLOC.CFG"}) {
        SCOPED_TRACE(cfg);
        TempDir dir;
        board(dir);
        const Outcome o = run(dir, "--explain " + cfg);
        ASSERT_EQ(o.status, 0);
        const std::size_t part = o.out.find("Listed callers, newest first\n");
        ASSERT_NE(part, std::string::npos);
        std::vector<std::string> reported;
        std::istringstream rows(o.out.substr(part));
        std::string line;
        std::getline(rows, line);
        std::getline(rows, line);  // the column heads
        // "  row  line        time   name": the name from column 27 on.
        while (std::getline(rows, line)) reported.push_back(line.substr(26));

        write_file(dir / "trelko.ini", "EXPLAIN.CFG\r\n");
        ASSERT_EQ(run(dir, cfg).status, 0);
        EXPECT_EQ(bulletin_names(read_file(dir / "LASTCALL.BBS")), reported);
        EXPECT_FALSE(reported.empty());
    }
}

TEST(Explain, AFileThatCannotBeReadEndsTheReportWithStatusOne) {
    TempDir dir;
    board(dir);
    Outcome o = run(dir, "--explain MISSING.CFG");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Configuration MISSING.CFG\n  cannot be read: No such file or directory\n");
    EXPECT_EQ(o.err, "kallobee: Unable to open 'MISSING.CFG': No such file or directory\n");

    std::filesystem::remove(dir / "ACTIVITY.LOG");
    o = run(dir, "--explain ONLYLOC.CFG");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.starts_with("Configuration ONLYLOC.CFG\n")) << o.out;
    EXPECT_NE(o.out.find("warning: the activity log cannot be opened: No such file or directory\n"), std::string::npos);
    EXPECT_EQ(o.out.find("\nLog "), std::string::npos);
    EXPECT_EQ(o.err, "kallobee: Unable to open 'ACTIVITY.LOG': No such file or directory\n");
}

// A value read as something other than its text suggests is warned of,
// with what it becomes.
TEST(Explain, TheConfigurationsWarnings) {
    struct Case {
        std::string what;
        int line;  // of the configuration file, from 1
        std::string text, warning;
    };
    const std::vector<Case> cases = {
        {"a title the bulletin cuts", 1, std::string(60, 'T'),
         "warning: the title has 60 characters: the bulletin shows its first 56\n"},
        {"a DOS drive letter", 2, "C:\\BBS\\ACTIVITY.LOG",
         "warning: the path of the activity log begins with a DOS drive letter, which means nothing here: give its path "
         "on this system\n"},
        {"pause in lower case", 5, "yes", "warning: pause \"yes\" is not YES or NO: read as NO, no pause at the end\n"},
        {"a count that is no number", 6, "ten", "warning: the count \"ten\" is not a number: read as 90\n"},
        {"a count of 0", 6, "0", "warning: the count \"0\" is outside 1 to 90: read as 90\n"},
        {"a count above 90", 6, "120", "warning: the count \"120\" is outside 1 to 90: read as 90\n"},
        {"a name longer than its field", 7, std::string(30, 'N'),
         "warning: user name exclusion 1 has 30 characters: only its first 25 are used\n"},
        // Lines far longer than any reading of a line: counted whole, and
        // the lines after them read where they are.
        {"a title of 200,000 characters", 1, std::string(200000, 'T'),
         "warning: the title has 200000 characters: the bulletin shows its first 56\n"},
        {"a name of 70,000 characters", 7, std::string(70000, 'N'),
         "warning: user name exclusion 1 has 70000 characters: only its first 25 are used\n"},
        {"a level of 65,537 characters", 22, std::string(65537, '9'),
         "warning: security level exclusion 1 has 65537 characters: only its first 10 are used\n"},
        {"a bulletin in a directory that does not exist", 3, "gone/LASTCALL.BBS",
         "warning: the bulletin cannot be written: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir);
        ConfigFile cfg{.count = "3", .excsec = every_slot("none")};
        cfg.line(c.line) = c.text;
        write_file(dir / "WARN.CFG", cfg.text());
        const Outcome o = run(dir, "--explain WARN.CFG");
        EXPECT_NE(o.out.find(c.warning), std::string::npos) << o.out;
        // The warning it calls for and no other (a log that cannot be found
        // adds its own).
        const bool no_log = c.line == 2;
        std::size_t warnings = 0;
        for (std::size_t at = o.out.find("warning: "); at != std::string::npos; at = o.out.find("warning: ", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, no_log ? 2u : 1u) << o.out;
        EXPECT_EQ(o.status, no_log ? 1 : 0);
    }
}

// A configuration without end (a device) is read no further than a run
// reads it: its one endless line is counted as far as that.
TEST(Explain, AConfigurationWithoutEndIsReadAsFarAsARunReadsIt) {
    TempDir dir;
    const Outcome o = run(dir, "--explain /dev/zero", "timeout 60");
    EXPECT_EQ(o.status, 1) << "124: it did not end";
    EXPECT_TRUE(o.out.starts_with("Configuration /dev/zero\n")) << o.out;
    EXPECT_NE(o.out.find("warning: the activity log cannot be opened: No such file or directory\n"), std::string::npos)
        << o.out;
}

// An empty security level rejects the header lines holding "[]": worth a
// warning where it did, and only there.
TEST(Explain, AnEmptyLevelIsWarnedOfWhereItRejectedARecord) {
    const std::string warning =
        "warning: security level exclusion 1 is empty: it becomes \"[]\", which rejects any header line holding \"[]\"";
    struct Case {
        std::string what, log, warning;  // the warning's end, or "" for none
    };
    const std::string ada = ActivityLog()
                                .call({.name = "Ada Pomfrey", .place = "Marrowby Fen, QX", .date = "04/11/95"})
                                .line("x")
                                .logoff("3")
                                .text();
    const std::string vesey = ActivityLog()
                                  .call({.time = "10:30",
                                         .name = "Mott Vesey",
                                         .level = "[]",
                                         .place = "Tarnside, QX",
                                         .speed = "300",
                                         .date = "04/11/95"})
                                  .line("x")
                                  .logoff("5")
                                  .text();
    const std::vector<Case> cases = {
        {"no header line holds []", dos(ada), ""},
        {"one does", dos(ada + vesey), " (1 did)\n"},
        {"two do", dos(vesey + ada + vesey), " (2 did)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "ACTIVITY.LOG", c.log);
        write_file(dir / "EMPTY.CFG", ConfigFile{}.text());
        for (const std::string option : {"--explain", "--explain=ada"}) {
            const Outcome o = run(dir, option + " EMPTY.CFG");
            EXPECT_EQ(o.status, 0);
            if (c.warning.empty())
                EXPECT_EQ(o.out.find(warning), std::string::npos) << o.out;
            else
                EXPECT_NE(o.out.find(warning + c.warning), std::string::npos) << o.out;
        }
        // Without the log, nothing was rejected that anyone knows of.
        std::filesystem::remove(dir / "ACTIVITY.LOG");
        const Outcome no_log = run(dir, "--explain EMPTY.CFG");
        EXPECT_EQ(no_log.status, 1);
        EXPECT_EQ(no_log.out.find(warning), std::string::npos) << no_log.out;
    }
}

// A bulletin path that a run would refuse, for the file it names.
TEST(Explain, ABulletinInThePlaceOfAFileTheRunReads) {
    struct Case {
        std::string outpath, warning;
    };
    const std::vector<Case> cases = {
        {"activity.log", "warning: the bulletin is the activity log: a run refuses to write it\n"},
        {"explain.cfg", "warning: the bulletin is the configuration file: a run refuses to write it\n"},
        {"TRELKO.INI", "warning: the bulletin is the state file: a run refuses to write it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outpath);
        TempDir dir;
        board(dir);
        write_file(dir / "trelko.ini", "EXPLAIN.CFG\r\n");
        std::string cfg = read_file(dir / "EXPLAIN.CFG");
        cfg.replace(cfg.find("LASTCALL.BBS"), 12, c.outpath);
        write_file(dir / "EXPLAIN.CFG", cfg);
        const Outcome o = run(dir, "--explain EXPLAIN.CFG");
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find(c.warning), std::string::npos) << o.out;
    }
}

// What the log and the configuration hold reaches the sysop's terminal
// only as text: code page 437 as UTF-8, control bytes in caret notation.
TEST(Explain, TextsFromTheFilesAreShownSafely) {
    TempDir dir;
    const std::string header = "10:00 Al\x1b[2J\x9A \x07[20] - K\x94ln at 2400 bps 04/11/95";
    write_file(dir / "ACTIVITY.LOG", dos(ActivityLog().record(header).line("x").logoff("3").text()));
    write_file(dir / "ODD.CFG", ConfigFile{.title_bar = "Title \x1b[5m", .excname = {"AL\x7F"}}.text());
    const Outcome o = run(dir, "--explain=al ODD.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.out.find('\x07'), std::string::npos);
    EXPECT_NE(o.out.find("line 2: listed as row 1 | 10:00 Al^[[2J\xC3\x9C ^G[20] - K\xC3\xB6ln at 2400 bps 04/11/95\n"),
              std::string::npos)
        << o.out;
    const Outcome whole = run(dir, "--explain ODD.CFG");
    EXPECT_NE(whole.out.find("  title                 \"Title ^[[5m\"\n"), std::string::npos) << whole.out;
    EXPECT_NE(whole.out.find("\"AL^?\" matches no record"), std::string::npos) << whole.out;
}

// Only the newest 1,000 matches are shown, and how many older ones are not.
TEST(Explain, TheNewestThousandMatches) {
    TempDir dir;
    ActivityLog log;
    for (int i = 1; i <= 1200; ++i)
        log.call({.name = "Caller " + std::to_string(i), .place = "Town", .date = "04/11/95"}).line("x").logoff("1");
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    write_file(dir / "MANY.CFG", ConfigFile{.title_bar = "t", .excsec = every_slot("none")}.text());
    const Outcome o = run(dir, "--explain=caller MANY.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(
        o.out.starts_with("Records whose header line holds \"caller\": 1200\n"
                          "200 older ones left out; the newest 1000 follow, oldest first\n"
                          "line 802: accepted but older than the newest 10 | 10:00 Caller 201 "))
        << o.out.substr(0, 300);
    EXPECT_NE(o.out.find("line 4798: listed as row 1 | 10:00 Caller 1200 "), std::string::npos);
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1002);
}

// The report is the reader's own decisions however the log is read: on one
// thread, or in small parts on several, read again where a part began in
// another state. Logs made of every kind of record, cut at every size.
TEST(Explain, TheSameReportOnEveryNumberOfThreads) {
    std::mt19937 rng(20261222);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const testing::RandomRecords kind{
        .headers = testing::every_kind_of_header("Ivo Brandt [77] - Hollin Cross, QX at 28800 bps 04/11/95")};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        std::string log = "Activity log of the Marrowby Fen board\n";
        const int records = 40 + static_cast<int>(pick(120));
        for (int r = 0; r < records; ++r) testing::random_record(log, rng, kind, r);
        if (pick(2) == 0) log += testing::kSep;
        write_file(dir / "ACTIVITY.LOG", dos(log));
        const char* const showlocal[] = {"YES", "NO", "ONLY", "no"};
        ConfigFile cfg{.showlocal = showlocal[round % 4],
                       .pause = "YES",
                       .count = std::to_string(1 + pick(20)),
                       .excname = {"ADA POMFREY", "ZELL"},
                       .excsec = every_slot(round % 2 == 0 ? "" : "none")};
        cfg.excsec[0] = "255";
        cfg.excsec[1] = "77";
        write_file(dir / "ROUND.CFG", cfg.text());

        for (const std::optional<std::string>& text :
             {std::optional<std::string>{}, std::optional<std::string>{"ada"}, std::optional<std::string>{"-"}}) {
            const testing::Report one = testing::explain_in(dir, "ROUND.CFG", text);
            EXPECT_EQ(one.status, 0);
            testing::for_every_reading(dir / "ACTIVITY.LOG", [&](const testing::Reading& r) {
                const testing::Report many = testing::explain_in(dir, "ROUND.CFG", text, r);
                EXPECT_EQ(many.status, 0);
                EXPECT_EQ(many.out, one.out);
            });
        }
    }
}

}  // namespace
}  // namespace trelko
