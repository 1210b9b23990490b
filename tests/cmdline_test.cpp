// The command line as a Linux user meets it: the options, their messages and
// exit statuses, -C, --init, --verbose; and names found as DOS found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/run/cmdline.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::ConfigFile;
using testing::InDir;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::TempDir;
using testing::write_file;

const std::string kExamples = KALLOBEE_EXAMPLES;

void example_board(const TempDir& dir) {
    for (const char* f : {"ACTIVITY.LOG", "DEMO.CFG", "trelko.ini"})
        std::filesystem::copy_file(kExamples + "/" + f, dir / f);
}

std::string wrong(const std::string& message) {
    return "kallobee: " + message + "\nTry 'kallobee --help' for more information.\n";
}

// Each command line in a directory without a state file, unless the case
// asks for the example board: what reads no state file never needs one.
TEST(CommandLine, TheOptionTable) {
    struct Case {
        std::string args;
        bool board;
        int status;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {"--help", false, 0, usage_text(), ""},
        {"-h", false, 0, usage_text(), ""},
        {"--version", false, 0, version_text(), ""},
        {"-V", false, 0, version_text(), ""},
        {"--help DEMO.CFG", true, 0, usage_text(), ""},
        {"--bogus", false, 2, "", wrong("unrecognized option '--bogus'")},
        {"--bogus=1", false, 2, "", wrong("unrecognized option '--bogus=1'")},
        {"-x", false, 2, "", wrong("invalid option -- 'x'")},
        {"-vx DEMO.CFG", true, 2, "", wrong("invalid option -- 'x'")},
        {"-C", false, 2, "", wrong("option requires an argument -- 'C'")},
        {"--directory", false, 2, "", wrong("option '--directory' requires an argument")},
        {"--help=please", false, 2, "", wrong("option '--help' doesn't allow an argument")},
        {"-j 0 DEMO.CFG", true, 2, "", wrong("invalid number of jobs '0'")},
        {"--jobs=many DEMO.CFG", true, 2, "", wrong("invalid number of jobs 'many'")},
        {"-j 2 DEMO.CFG", true, 0, "", ""},
        {"-j99 DEMO.CFG", true, 0, "", ""},  // more than the most: the most
        {"--jobs 3 DEMO.CFG", true, 0, "", ""},
        {"-j -1 DEMO.CFG", true, 2, "", wrong("invalid number of jobs '-1'")},
        {"--init=NINECHARS", false, 2, "", wrong("the name 'NINECHARS' is not 1 to 8 letters or digits")},
        {"--init=a.b", false, 2, "", wrong("the name 'a.b' is not 1 to 8 letters or digits")},
        {"--explain", true, 2, "", wrong("--explain needs the name of a configuration")},
        // Options after the name count as well; "--" ends them.
        {"DEMO.CFG -x --bogus", true, 2, "", wrong("invalid option -- 'x'")},
        {"--ver", false, 2, "", wrong("option '--ver' is ambiguous; possibilities: '--version' '--verbose'")},
        {"--vers", false, 0, version_text(), ""},
        {"--dir", false, 2, "", wrong("option '--directory' requires an argument")},
        {"-- -x.cfg", true, 1, "",
         "kallobee: Unable to open the configuration '-x.cfg' in @DIR@: No such file or directory\n"},
        {"-C no/such/dir DEMO.CFG", true, 1, "",
         "kallobee: Unable to enter 'no/such/dir': No such file or directory\n"},
        {"DEMO.CFG", false, 1, "",
         "kallobee: Unable to open the state file 'trelko.ini' in @DIR@: No such file or directory; 'kallobee --init' "
         "makes one here, or give -C DIR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        if (c.board) example_board(dir);
        const Outcome o = run(dir, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, testing::in_dir(c.err, dir));
    }
}

// A name from the command line or a configuration reaches standard error
// without a byte that the terminal would act on: a control byte in caret
// notation, a C1 control or a byte that is not UTF-8 as \xNN.
TEST(CommandLine, MessagesShowNamesWithoutRawControlBytes) {
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"$'\\e[2J.CFG'", 1,
         "kallobee: Unable to open the configuration '^[[2J.CFG' in @DIR@: No such file or directory\n"},
        {"-C $'\\xc2\\x9b2J' DEMO.CFG", 1, "kallobee: Unable to enter '\\xC2\\x9B2J': No such file or directory\n"},
        {"ODD.CFG", 1,
         "kallobee: Unable to open the activity log '^[]0;Gotcha^G\\xB0.LOG' (ODD.CFG, line 2) in @DIR@: No such file or "
         "directory\n"},
        {"--explain ODD.CFG", 1, "kallobee: Unable to open '^[]0;Gotcha^G\\xB0.LOG': No such file or directory\n"},
        {"$'--\\e[2J'", 2, wrong("unrecognized option '--^[[2J'")},
        {"$'-\\x7f'", 2, wrong("invalid option -- '^?'")},
        {"$'--init=\\e[2J'", 2, wrong("the name '^[[2J' is not 1 to 8 letters or digits")},
        {"$'-j\\e[2J' DEMO.CFG", 2, wrong("invalid number of jobs '^[[2J'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        example_board(dir);
        write_file(dir / "ODD.CFG", ConfigFile{.actpath = "\x1B]0;Gotcha\x07\xB0.LOG"}.text());
        const Outcome o = run(dir, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, testing::in_dir(c.err, dir));
    }
}

// Every regular file of `dir` but the bulletin, with its bytes.
std::map<std::string, std::string> files_but_the_bulletin(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != "LASTCALL.BBS") files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

// Options wherever they stand, as GNU programs read them, also where
// POSIXLY_CORRECT would stop getopt at the first operand; and an operand
// that --init or --explain would silently have taken is a wrong command line,
// with nothing read or written.
TEST(CommandLine, OptionsAfterTheNameCountAsBefore) {
    // What the same requests give with the options first, in a board of their own.
    std::string verbose, report, report_bob;
    {
        TempDir ref;
        example_board(ref);
        verbose = run(ref, "-v DEMO.CFG").err;
        report = run(ref, "--explain DEMO.CFG").out;
        report_bob = run(ref, "--explain=Bob DEMO.CFG").out;
    }
    ASSERT_EQ(verbose.rfind("kallobee: ", 0), 0u) << verbose;
    ASSERT_EQ(report.rfind("Configuration DEMO.CFG\n", 0), 0u) << report;
    ASSERT_NE(report_bob.find("Bob"), std::string::npos) << report_bob;
    const std::string verbose_ignoring = verbose.substr(0, verbose.size() - 1) + "; ignored: '3' '-1'\n";

    struct Case {
        std::string args;
        int status;
        std::string out, err;
        bool bulletin;  // whether the bulletin was written
    };
    const std::vector<Case> cases = {
        {"DEMO.CFG -v", 0, "", verbose, true},
        {"DEMO.CFG --verb", 0, "", verbose, true},
        {"DEMO.CFG --explain", 0, report, "", false},
        {"DEMO.CFG --explain=Bob", 0, report_bob, "", false},
        {"DEMO.CFG --explain Bob", 2, "", wrong("--explain takes its text as --explain=TEXT"), false},
        {"--explain DEMO.CFG Bob", 2, "", wrong("--explain takes its text as --explain=TEXT"), false},
        {"--init NIGHTLY", 2, "", wrong("--init takes its name as --init=NAME"), false},
        {"NIGHTLY --init", 2, "", wrong("--init takes its name as --init=NAME"), false},
        {"--init=NIGHTLY DEMO.CFG", 2, "", wrong("--init takes its name as --init=NAME"), false},
        {"DEMO.CFG -x", 2, "", wrong("invalid option -- 'x'"), false},
        {"DEMO.CFG -j 0", 2, "", wrong("invalid number of jobs '0'"), false},
        // A name that begins with "-" after "--"; further operands are ignored,
        // and -v names them; a node number like -1 needs "--" before it.
        {"-- -ODD.CFG", 0, "", "", true},
        {"DEMO.CFG EXTRA", 0, "", "", true},
        {"DEMO.CFG 3 -v -- -1", 0, "", verbose_ignoring, true},
        {"DEMO.CFG 3 -1", 2, "", wrong("invalid option -- '1'"), false},
    };
    for (const std::string env : {"", "POSIXLY_CORRECT=1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(env + " " + c.args);
            TempDir dir;
            example_board(dir);
            std::filesystem::copy_file(dir / "DEMO.CFG", dir / "-ODD.CFG");
            write_file(dir / "LASTCALL.BBS", "the old bulletin\r\n");
            const auto before = files_but_the_bulletin(dir);
            const Outcome o = run(dir, c.args, env);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, c.err);
            EXPECT_EQ(read_file(dir / "LASTCALL.BBS") != "the old bulletin\r\n", c.bulletin);
            EXPECT_EQ(files_but_the_bulletin(dir), before);
        }
    }
}

// The -v line in full: the files as found, then what a run as root did with
// the new bulletin's owner, then the operands ignored, every name printable.
TEST(CommandLine, TheVerboseLine) {
    RunResult r;
    r.read = 314;
    r.available = 230;
    r.listed = 25;
    r.log = "Logs/ACTIVITY.LOG";
    r.bulletin = "Display/LASTCALL.BBS";
    const std::string base =
        "kallobee: 314 records read from 'Logs/ACTIVITY.LOG', 230 accepted, 25 listed in 'Display/LASTCALL.BBS'";
    struct Case {
        std::string owner, owner_left;
        std::vector<std::string> ignored;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", "", {}, base},
        {"sysop:bbs", "", {}, base + "; owner sysop:bbs"},
        {"", "Operation not permitted", {}, base + "; owner left as root: Operation not permitted"},
        {"", "", {"3", "-1", "\x1B[2J"}, base + "; ignored: '3' '-1' '^[[2J'"},
        {"sysop:bbs", "", {"7"}, base + "; owner sysop:bbs; ignored: '7'"},
    };
    for (const Case& c : cases) {
        r.owner = c.owner;
        r.owner_left = c.owner_left;
        EXPECT_EQ(verbose_line(r, c.ignored), c.line);
    }
    r.log = "\x1B]0;x\x07.LOG";
    r.bulletin = "\xB0.BBS";
    r.owner.clear();
    r.owner_left.clear();
    EXPECT_EQ(verbose_line(r, {}),
              "kallobee: 314 records read from '^[]0;x^G.LOG', 230 accepted, 25 listed in '\\xB0.BBS'");
}

// KALLOBEE_JOBS sets the threads when it is a number of them, and is passed
// over when it is not; -j wins.
TEST(CommandLine, TheJobsVariable) {
    for (const std::string prefix :
         {"KALLOBEE_JOBS=4", "KALLOBEE_JOBS=bogus", "KALLOBEE_JOBS=0", "KALLOBEE_JOBS=bogus -j1"}) {
        SCOPED_TRACE(prefix);
        TempDir dir;
        example_board(dir);
        const std::string env = prefix.substr(0, prefix.find(' '));
        const std::string option = prefix.find(' ') == std::string::npos ? "" : prefix.substr(prefix.find(' ') + 1);
        const Outcome o = run(dir, option + " DEMO.CFG", env);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(std::filesystem::exists(dir / "LASTCALL.BBS"));
    }
}

TEST(CommandLine, VerboseSaysWhatWasReadAndListed) {
    TempDir dir;
    example_board(dir);
    const Outcome o = run(dir, "-v DEMO.CFG");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    long read = -1, accepted = -1, listed = -1;
    char log[64] = {}, place[64] = {};
    ASSERT_EQ(std::sscanf(o.err.c_str(),
                          "kallobee: %ld records read from '%63[^']', %ld accepted, %ld listed in '%63[^']'\n", &read,
                          log, &accepted, &listed, place),
              5)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    // The example log has 320 separator lines; records read over by one
    // without a log-off line have no header read. DEMO.CFG lists 25.
    EXPECT_LE(read, 320);
    EXPECT_LT(accepted, read);  // the example holds events and local logins
    EXPECT_EQ(listed, 25);
    EXPECT_STREQ(log, "ACTIVITY.LOG");
    EXPECT_STREQ(place, "LASTCALL.BBS");
}

TEST(CommandLine, DirectoryRunsTheBoardFromElsewhere) {
    TempDir dir;
    std::filesystem::create_directory(dir / "board");
    for (const char* f : {"ACTIVITY.LOG", "DEMO.CFG", "trelko.ini"})
        std::filesystem::copy_file(kExamples + "/" + f, dir / ("board/" + std::string(f)));
    const Outcome o = run(dir, "-C board DEMO.CFG");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "board/LASTCALL.BBS"));
    EXPECT_FALSE(std::filesystem::exists(dir / "LASTCALL.BBS"));
    EXPECT_EQ(run(dir, "--directory=board --verbose DEMO.CFG").status, 0);
}

TEST(CommandLine, InitMakesAStartingPointAndKeepsWhatExists) {
    TempDir dir;
    Outcome o = run(dir, "--init");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "Made trelko.ini (naming KALLOBEE.CFG).\n"
              "Made KALLOBEE.CFG (the log activity.log, the bulletin lastcall.bbs, 10 callers).\n"
              "Next:\n"
              "  kallobee              edit the configuration in the setup program\n"
              "  kallobee KALLOBEE.CFG write the bulletin\n");
    EXPECT_EQ(read_file(dir / "trelko.ini"), "KALLOBEE.CFG\r\n");
    EXPECT_EQ(read_file(dir / "KALLOBEE.CFG"),
              (ConfigFile{.title_bar = "Last Callers", .actpath = "activity.log", .outpath = "lastcall.bbs"}.text()));

    // The starting point runs as it stands, once the BBS has a log.
    std::filesystem::copy_file(kExamples + "/ACTIVITY.LOG", dir / "activity.log");
    EXPECT_EQ(run(dir, "KALLOBEE.CFG").status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "lastcall.bbs"));

    // Again: nothing is written over, also where only the case differs.
    write_file(dir / "trelko.ini", "MINE.CFG\r\n");
    std::filesystem::rename(dir / "KALLOBEE.CFG", dir / "kallobee.cfg");
    write_file(dir / "kallobee.cfg", "my own\r\n");
    o = run(dir, "--init");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "Kept trelko.ini: it exists already.\n"
              "Kept KALLOBEE.CFG: it exists already.\n"
              "Next:\n"
              "  kallobee              the setup program opens MINE.CFG; Load Configuration opens KALLOBEE.CFG\n"
              "  kallobee KALLOBEE.CFG write the bulletin\n");
    EXPECT_EQ(read_file(dir / "trelko.ini"), "MINE.CFG\r\n");
    EXPECT_EQ(read_file(dir / "kallobee.cfg"), "my own\r\n");

    // A name of its own, in upper case, in another directory.
    std::filesystem::create_directory(dir / "other");
    o = run(dir, "-C other --init=night1");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "other/trelko.ini"), "NIGHT1.CFG\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "other/NIGHT1.CFG"));
}

TEST(CommandLine, InitThatCannotWriteSaysSoAndLeavesNothingHalfMade) {
    TempDir dir;
    // A file size limit of zero on the program alone: each file is made and
    // then cannot take a byte. Its standard error goes through a pipe, which
    // the limit does not touch.
    const std::string script = dir.path().parent_path() / (dir.path().filename().string() + ".sh");
    write_file(script,
               "cd \"$1\" || exit 99\n(ulimit -f 0; exec \"$2\" --init </dev/null 2>&1 >/dev/null)\n"
               "echo \"status $?\"\n");
    const std::string said_file = script + ".txt";
    const int raw = std::system(("bash '" + script + "' '" + dir.path().string() + "' '" KALLOBEE_BINARY "' | cat > '" +
                                 said_file + "'")
                                    .c_str());
    const std::string said = read_file(said_file);
    std::filesystem::remove(script);
    std::filesystem::remove(said_file);
    ASSERT_EQ(raw, 0);
    EXPECT_EQ(said,
              "kallobee: Unable to write 'trelko.ini': File too large\n"
              "kallobee: Unable to write 'KALLOBEE.CFG': File too large\n"
              "status 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "trelko.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "KALLOBEE.CFG"));
}

// --explain=TEXT as the sysop types it: in a UTF-8 locale, UTF-8 is taken as
// the code page 437 letters of the log and quoted back as typed; in another
// locale, or not UTF-8, the bytes as they are.
TEST(CommandLine, TheExplainTextInTheSysopsOwnLetters) {
    TempDir dir;
    example_board(dir);
    std::string log = read_file(dir / "ACTIVITY.LOG");
    log += testing::dos(
        ActivityLog()
            .call({.time = "12:04", .name = "J\x81rgen M\x81ller", .place = "Eastmoor, QK", .date = "05/11/93"})
            .text());
    write_file(dir / "ACTIVITY.LOG", log);
    struct Case {
        const char* what;
        std::string locale, text;
        int status;
        std::string said;  // the first line of the report, or the error
    };
    const std::vector<Case> cases = {
        {"UTF-8 in a UTF-8 locale", "C.UTF-8", "J\xC3\xBCrgen", 0,
         "Records whose header line holds \"J\xC3\xBCrgen\": 1"},
        {"the same in the C locale", "C", "J\xC3\xBCrgen", 0,
         "No record's header line holds \"J\xE2\x94\x9C\xE2\x95\x9Drgen\"."},
        {"code page 437 bytes in a UTF-8 locale", "C.UTF-8", "J\x81rgen", 0,
         "Records whose header line holds \"J\xC3\xBCrgen\": 1"},
        {"a letter code page 437 lacks", "C.UTF-8", "J\xC3\xB8rgen", 2,
         "kallobee: --explain: '\xC3\xB8' is not in code page 437, the log's character set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "text.txt", c.text);
        const Outcome o = run(dir, testing::in_dir("--explain=\\\"$(cat '@DIR@/text.txt')\\\" DEMO.CFG", dir),
                              "env -i LC_ALL=" + c.locale);
        EXPECT_EQ(o.status, c.status);
        const std::string& said = c.status == 0 ? o.out : o.err;
        EXPECT_EQ(said.substr(0, said.find('\n')), c.said);
    }
}

// Names as DOS found them: exact where they exist, else each component
// matched ignoring case, the first in sorted order; a backslash separates
// directories too.
TEST(DosNames, EveryComponentIsFoundIgnoringCase) {
    TempDir dir;
    InDir in(dir.path());
    for (const char* d : {"srv", "srv/BBS", "srv/BBS/Logs", "srv/bbs", "Mixed"}) std::filesystem::create_directory(d);
    for (const char* f : {"srv/BBS/Logs/ACTIVITY.LOG", "srv/bbs/other.log", "Mixed/Last.bbs", "Mixed/LAST.BBS"})
        write_file(f, "x");
    const std::string abs = dir.path().string();
    struct Case {
        std::string asked, found;
    };
    const std::vector<Case> cases = {
        {"srv/BBS/Logs/ACTIVITY.LOG", "srv/BBS/Logs/ACTIVITY.LOG"},  // exact
        // srv/bbs exists as given: it is taken, and holds no logs.
        {"srv/bbs/logs/activity.log", "srv/bbs/logs/activity.log"},
        {"srv/Bbs/logs/activity.log", "srv/BBS/Logs/ACTIVITY.LOG"},
        {"SRV/BBS/LOGS/ACTIVITY.LOG", "srv/BBS/Logs/ACTIVITY.LOG"},
        {"srv\\BBS\\Logs\\activity.log", "srv/BBS/Logs/ACTIVITY.LOG"},
        {"SRV\\bbs\\OTHER.LOG", "srv/bbs/other.log"},
        {abs + "/SRV/BBS/LOGS/ACTIVITY.LOG", abs + "/srv/BBS/Logs/ACTIVITY.LOG"},
        {"./srv/../SRV/bbs/Other.Log", "./srv/../srv/bbs/other.log"},
        {"mixed/last.bbs", "Mixed/LAST.BBS"},  // two match: the first in sorted order
        // A file to be made: the directories found, its own name as given.
        {"SRV/BBS/NEW.BBS", "srv/BBS/NEW.BBS"},
        {"nosuch/BBS/x", "nosuch/BBS/x"},
        // A drive letter means nothing here: left to fail as given.
        {"C:\\SRV\\BBS", "C:\\SRV\\BBS"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.asked).found, c.found) << c.asked;
}

// The same lookup in a run, for the log, the bulletin and the configuration.
TEST(DosNames, ARunFindsPathsStoredInOtherCases) {
    TempDir dir;
    std::filesystem::create_directory(dir / "Logs");
    std::filesystem::create_directory(dir / "Display");
    std::filesystem::copy_file(kExamples + "/ACTIVITY.LOG", dir / "Logs/Activity.Log");
    write_file(dir / "Board.Cfg",
               ConfigFile{.actpath = "logs\\activity.log", .outpath = "display/lastcall.bbs"}.text());
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
    const Outcome o = run(dir, "BOARD.CFG");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "Display/lastcall.bbs"));
    // -v names the files as they were found on disk.
    const std::string said = run(dir, "BOARD.CFG -v").err;
    EXPECT_NE(said.find(" records read from 'Logs/Activity.Log', "), std::string::npos) << said;
    EXPECT_NE(said.find(" listed in 'Display/lastcall.bbs'\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace trelko
