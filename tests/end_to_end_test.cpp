// The real program run in a scratch BBS directory: whole bulletins byte for
// byte, exit statuses, and what reaches standard output and standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::ConfigFile;
using testing::dos;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::TempDir;
using testing::write_file;

// KALLOBEE_FIXTURES has to expand to a string literal, because it is joined to "/run" by
// adjacent-literal concatenation. The directory holds the log and state file that board() copies,
// and the reference bulletins under expected/.
const std::string kFixtures = KALLOBEE_FIXTURES "/run";

// Fills an empty directory with the three files a run starts from: the log, the state file and
// HARBOR.CFG, which takes its title, switches and count from the arguments. Tests that need
// another log or configuration overwrite these files afterwards, so board() has to come first.
void board(const TempDir& dir, const std::string& title, const std::string& showlocal, const std::string& pause,
           long total) {
    // copy_file without options throws when the target exists, so board() can be called only once
    // for each TempDir, and before a test writes its own ACTIVITY.LOG.
    std::filesystem::copy_file(kFixtures + "/ACTIVITY.LOG", dir / "ACTIVITY.LOG");
    std::filesystem::copy_file(kFixtures + "/trelko.ini", dir / "trelko.ini");
    // Members not named here keep ConfigFile's defaults, and the braces set only the first element
    // of excsec.
    const ConfigFile cfg{
        .title_bar = title, .showlocal = showlocal, .pause = pause, .count = std::to_string(total), .excsec = {"none"}};
    write_file(dir / "HARBOR.CFG", cfg.text());
}

// Each reference bulletin gets a fresh directory, so no LASTCALL.BBS from an earlier round can
// satisfy the comparison. A successful run must also be silent on both streams.
TEST(EndToEnd, WholeBulletinsByteForByte) {
    for (const testing::GoldenBulletin& c : testing::kGoldenBulletins) {
        TempDir dir;
        board(dir, c.title, c.showlocal, c.pause, c.total);
        const Outcome o = run(dir, "HARBOR.CFG");
        EXPECT_EQ(o.status, 0) << c.expected << o.err;
        EXPECT_EQ(o.out, "") << c.expected;
        EXPECT_EQ(o.err, "") << c.expected;
        // The comparison sits inside EXPECT_TRUE so that a failure prints only the name of the
        // expected file and not two whole bulletins, which EXPECT_EQ would do.
        EXPECT_TRUE(read_file(dir / "LASTCALL.BBS") == read_file(kFixtures + "/expected/" + c.expected))
            << c.expected << " differs";
    }
}

// A count below 1, or none at all, lists 90 callers as the setup form would
// have it; read as it stands it made a bulletin cut off after its header.
TEST(EndToEnd, ACountBelowOneListsNinetyCallers) {
    // Only the count differs from case to case, so one reference, T90.BBS, serves for them all.
    // The title of 56 '=' and the pause setting are part of what is compared.
    const auto counted = [](const std::string& count) {
        return ConfigFile{.title_bar = std::string(56, '='), .pause = "YES", .count = count};
    };
    // The count is the sixth line of a configuration, after the title, log, bulletin and two
    // YES/NO lines. first_lines(5) therefore ends the file just before it, and the empty count
    // passed there never reaches the file.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"zero", counted("0").text()},
        {"negative", counted("-5").text()},
        {"not a number", counted("all of them").text()},
        {"an empty count line", counted("").text()},
        {"no count line", counted("").first_lines(5)},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        board(dir, "t", "YES", "YES", 10);
        // Replaces the HARBOR.CFG that board() has just written; its title "t" and count of 10
        // play no part in the result.
        write_file(dir / "HARBOR.CFG", text);
        const Outcome o = run(dir, "HARBOR.CFG");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(read_file(dir / "LASTCALL.BBS") == read_file(kFixtures + "/expected/T90.BBS")) << "differs";
    }
}

// What cron mails: each line names the file's role, where its name came
// from, the directory a relative name was looked up in, why, and what next.
// Run with an empty environment, as a cron job's is near to.
TEST(EndToEnd, FatalErrorsSayWhichFileWhyAndWhatNext) {
    // One failing run: prepare alters the board after board() has built it, args is the command
    // line, and err is the entire expected standard error. @DIR@ may stand in both strings, since
    // the scratch directory's name is known only at run time.
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> prepare;
        std::string args;
        std::string err;  // @DIR@ for the board's directory
    };
    // Writes a configuration beside HARBOR.CFG, not over it, so a message has to name the file
    // given on the command line. Cases where only the file name matters pass {} for the contents.
    const auto configure = [](const TempDir& d, const std::string& name, const ConfigFile& cfg) {
        write_file(d / name, cfg.text());
    };
    // The expected texts also fix when "in @DIR@" appears: after a relative name that could not be
    // opened or written, but not after /srv/nowhere/lastcall.bbs or the path with a drive letter.
    // The bulletin named activity.log is refused although its case differs from ACTIVITY.LOG.
    const std::vector<Case> cases = {
        {"no state file", [](const TempDir& d) { std::filesystem::remove(d / "trelko.ini"); }, "HARBOR.CFG",
         "kallobee: Unable to open the state file 'trelko.ini' in @DIR@: No such file or directory; 'kallobee --init' "
         "makes one here, or give -C DIR\n"},
        {"no state file, with -C", [](const TempDir& d) { std::filesystem::remove(d / "trelko.ini"); },
         "-C @DIR@ HARBOR.CFG",
         "kallobee: Unable to open the state file 'trelko.ini' in @DIR@: No such file or directory; 'kallobee -C @DIR@ "
         "--init' makes one here\n"},
        {"no configuration", [](const TempDir&) {}, "HARBOUR.CFG",
         "kallobee: Unable to open the configuration 'HARBOUR.CFG' in @DIR@: No such file or directory; HARBOR.CFG is "
         "there\n"},
        {"a configuration near the name",
         [&](const TempDir& d) {
             configure(d, "NIGHTLY.CFG", {});
             configure(d, "WEEKLY.CFG", {});
         },
         "NIGHTLY.CGF",
         "kallobee: Unable to open the configuration 'NIGHTLY.CGF' in @DIR@: No such file or directory; NIGHTLY.CFG "
         "is there\n"},
        {"two configurations near the name, the nearest first",
         [&](const TempDir& d) {
             // NIGHTLY.CFG and NIGHTS.CFG are each one edit from NIGHTL.CFG, a letter added and a
             // letter changed. NIGHTLY2.CFG is two away, WEEKLY.CFG further, and NIGHTL.LOG has
             // another extension; none of these may be suggested. NIGHTS.CFG is created first but
             // expected second, so creation order cannot pass for nearness.
             for (const char* name : {"NIGHTS.CFG", "NIGHTLY.CFG", "NIGHTLY2.CFG", "WEEKLY.CFG", "NIGHTL.LOG"})
                 configure(d, name, {});
         },
         "NIGHTL.CFG",
         "kallobee: Unable to open the configuration 'NIGHTL.CFG' in @DIR@: No such file or directory; NIGHTLY.CFG "
         "and NIGHTS.CFG are there\n"},
        {"no log", [&](const TempDir& d) { configure(d, "NOLOG.CFG", {.actpath = "logs/activity.log"}); }, "NOLOG.CFG",
         "kallobee: Unable to open the activity log 'logs/activity.log' (NOLOG.CFG, line 2) in @DIR@: No such file or "
         "directory\n"},
        {"a DOS path", [&](const TempDir& d) { configure(d, "NIGHTLY.CFG", {.actpath = "C:\\BBS\\ACTIVITY.LOG"}); },
         "NIGHTLY.CFG",
         "kallobee: Unable to open the activity log 'C:\\BBS\\ACTIVITY.LOG' (NIGHTLY.CFG, line 2): No such file or "
         "directory; a DOS drive letter means nothing here: give its path on this system\n"},
        {"no record", [](const TempDir& d) { write_file(d / "ACTIVITY.LOG", ""); }, "HARBOR.CFG",
         "kallobee: No available data for output: no record in 'ACTIVITY.LOG'\n"},
        {"one record, rejected",
         [](const TempDir& d) { write_file(d / "ACTIVITY.LOG", dos("----\n10:00 EVENT x 03/15/93\n")); }, "HARBOR.CFG",
         "kallobee: No available data for output: 1 record read from 'ACTIVITY.LOG', none accepted (1 rejected); "
         "'kallobee --explain HARBOR.CFG' says why\n"},
        {"the bulletin is a directory", [](const TempDir& d) { std::filesystem::create_directory(d / "LASTCALL.BBS"); },
         "HARBOR.CFG",
         "kallobee: Unable to write the bulletin 'LASTCALL.BBS' (HARBOR.CFG, line 3) in @DIR@: Is a directory\n"},
        {"the bulletin is the log", [&](const TempDir& d) { configure(d, "SELF.CFG", {.outpath = "activity.log"}); },
         "SELF.CFG",
         "kallobee: Unable to write the bulletin 'activity.log' (SELF.CFG, line 3): it is the activity log\n"},
        {"the bulletin in a directory not there",
         [&](const TempDir& d) { configure(d, "NIGHTLY.CFG", {.outpath = "/srv/nowhere/lastcall.bbs"}); },
         "NIGHTLY.CFG",
         "kallobee: Unable to write the bulletin '/srv/nowhere/lastcall.bbs' (NIGHTLY.CFG, line 3): No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        board(dir, "t", "YES", "YES", 10);
        c.prepare(dir);
        // The same substitution is applied to the arguments and, below, to the expected text, so
        // both name this round's directory.
        const Outcome o = run(dir, testing::in_dir(c.args, dir), "env -i");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");  // the bell belongs to the console, not shown
        EXPECT_EQ(o.err, testing::in_dir(c.err, dir));
    }
}

// A record read and rejected: how many, and the command that says why.
TEST(EndToEnd, NothingListedSaysWhatWasReadAndWhereToAskWhy) {
    TempDir dir;
    board(dir, "t", "YES", "YES", 10);
    // A separator line and one header line make a complete record, so writing the string twice
    // gives a log of two records.
    const std::string one = "----\n10:00 Una Vell [20] - Port Vell, QZ at 2400 bps 03/15/93\n";
    write_file(dir / "ACTIVITY.LOG", dos(one));
    // Excludes the only caller in the log: the record is read but not accepted, which is a
    // different message from that for an empty log.
    write_file(dir / "NIGHTLY.CFG", ConfigFile{.excname = {"Una Vell"}}.text());
    Outcome o = run(dir, "NIGHTLY.CFG");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "kallobee: No available data for output: 1 record read from 'ACTIVITY.LOG', none accepted (1 "
              "rejected); 'kallobee --explain NIGHTLY.CFG' says why\n");
    // Two records check the plural, "2 records read", against "1 record read" above.
    write_file(dir / "ACTIVITY.LOG", dos(one + one));
    o = run(dir, "NIGHTLY.CFG");
    EXPECT_EQ(o.err,
              "kallobee: No available data for output: 2 records read from 'ACTIVITY.LOG', none accepted (2 "
              "rejected); 'kallobee --explain NIGHTLY.CFG' says why\n");
    // Run from elsewhere, the command names the board.
    o = run(dir, testing::in_dir("-C @DIR@ NIGHTLY.CFG", dir));
    // The suggested command has to repeat -C with the directory, or it would look for NIGHTLY.CFG
    // in the wrong place when pasted.
    EXPECT_EQ(o.err, testing::in_dir("kallobee: No available data for output: 2 records read from 'ACTIVITY.LOG', "
                                     "none accepted (2 rejected); 'kallobee -C @DIR@ --explain NIGHTLY.CFG' says "
                                     "why\n",
                                     dir));
}

TEST(EndToEnd, AFailedWriteLeavesTheOldBulletin) {
    TempDir dir;
    board(dir, "t", "YES", "YES", 90);
    // Recognisable filler of a known length: a bulletin that was truncated, partly overwritten or
    // replaced would no longer equal it.
    const std::string old(5000, 'o');
    write_file(dir / "LASTCALL.BBS", old);
    // A mode that file creation would not give under the usual umasks (022 gives 0644, 077 gives
    // 0600), so finding it again at the end shows that it was carried over.
    chmod((dir / "LASTCALL.BBS").c_str(), 0604);
    // A file size limit of 4 KB: the new bulletin cannot be written whole.
    const Outcome o = run(dir, "HARBOR.CFG", "ulimit -f 4;");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, testing::in_dir("kallobee: Unable to write the bulletin 'LASTCALL.BBS' (HARBOR.CFG, line 3) in "
                                     "@DIR@: File too large\n",
                                     dir));
    EXPECT_EQ(read_file(dir / "LASTCALL.BBS"), old);
    // The four entries are ACTIVITY.LOG, trelko.ini, HARBOR.CFG and the old LASTCALL.BBS; a
    // leftover from the failed write would make five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no temporary file left

    // The limit was set only for the previous command, so this run on the same board succeeds and
    // shows that the failure left nothing behind to block the next one.
    const Outcome ok = run(dir, "HARBOR.CFG");
    EXPECT_EQ(ok.status, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "LASTCALL.BBS").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-ID and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0604u);  // the new bulletin keeps the old one's mode
}

// Without a terminal the run is quiet: "End of Log" belongs to the console.
TEST(EndToEnd, TheEndOfTheLogInsideARecord) {
    // The log is a single call with no log-off line, so the file ends while its record is still
    // open. Status 0 shows that the record still counts as data; with nothing accepted the run
    // would exit with 1.
    TempDir dir;
    board(dir, "t", "YES", "YES", 10);
    write_file(dir / "ACTIVITY.LOG",
               dos(ActivityLog().call({.name = "Ann Tester", .place = "Lakeside", .speed = "300"}).text()));
    const Outcome o = run(dir, "HARBOR.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

// No argument and one empty argument ('' reaches the program as an empty string) must behave
// alike: exit status 1 and no bulletin, even though the directory holds a usable configuration.
// The file check comes after both runs and so covers them both.
TEST(EndToEnd, WithoutAnArgumentItIsASetupRun) {
    TempDir dir;
    board(dir, "t", "YES", "YES", 10);
    EXPECT_EQ(run(dir, "").status, 1);
    EXPECT_EQ(run(dir, "''").status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "LASTCALL.BBS"));
}

}  // namespace
}  // namespace trelko
