#include "trelko/config/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/config_file.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/config/fields.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {
namespace {

using testing::ConfigFile;
using testing::dos;
using testing::InDir;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// An empty element still gives a line of its own, "\r\n", so a field left empty and a field whose
// line is missing are different inputs here.
std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& l : v) out += l + "\r\n";
    return out;
}

// Values sit at or near the field widths that the cutting test below fixes: the title is one short
// of 56, while the first name (25) and the first level (10) fill their fields. The blanks around "
// SPACED NAME " show up any trimming on the way through the file.
Config sample() {
    Config c;
    c.title_bar = std::string(55, 'T');
    c.actpath = "/srv/bbs/" + std::string(51, 'a');  // 60 characters
    c.outpath = "c:\\bbs\\lastcall.bbs";
    c.showlocal = "ONLY";
    c.pause = "NO";
    c.total = 90;
    c.excname[0] = std::string(25, 'N');
    c.excname[3] = " SPACED NAME ";
    c.excsec[0] = std::string(10, '9');
    c.excsec[14] = "255";
    return c;
}

// Every field of the file, the count as the number read (its line is kept
// as read, its line end included).
void expect_same_record(const Config& a, const Config& b) {
    const auto texts = [](std::span<const std::string> entries) {
        return std::vector<std::string>(entries.begin(), entries.end());
    };
    for (const ConfigField& field : kConfigFields) {
        if (field.kind == FieldKind::count) continue;
        EXPECT_EQ(texts(field.entries(a)), texts(field.entries(b))) << field.label;
    }
    EXPECT_EQ(a.total, b.total);
}

TEST(ConfigFile, WritesThirtySixDosLinesAndReadsThemBack) {
    TempDir dir;
    Config written = sample();
    ASSERT_EQ(write_config(written, dir / "A.CFG"), FileError::none);
    const ConfigFile expected{.title_bar = written.title_bar,
                              .actpath = written.actpath,
                              .outpath = written.outpath,
                              .showlocal = "ONLY",
                              .pause = "NO",
                              .count = "90",
                              .excname = written.excname,
                              .excsec = written.excsec};
    EXPECT_EQ(read_file(dir / "A.CFG"), expected.text());

    Config read;
    ASSERT_EQ(read_config(read, dir / "A.CFG"), FileError::none);
    expect_same_record(read, written);
    EXPECT_EQ(read.total, 90);
    EXPECT_EQ(read.string, "90\n");

    Config empty_title = sample();
    empty_title.title_bar.clear();
    empty_title.total = 1;
    ASSERT_EQ(write_config(empty_title, dir / "B.CFG"), FileError::none);
    Config back;
    ASSERT_EQ(read_config(back, dir / "B.CFG"), FileError::none);
    expect_same_record(back, empty_title);
}

// A count below 1 would make a bulletin of no caller rows, cut off after its
// header: it is read as 90, as the setup form takes a value outside 1 to 90.
TEST(ConfigFile, CountsReadAsAtoiDoesWithinOneToNinety) {
    const std::vector<std::pair<std::string, long>> cases = {{"abc", 90},        {" 12 callers", 12},
                                                             {"150", 90},        {"90", 90},
                                                             {"-5", 90},         {"+7", 7},
                                                             {"\t 8", 8},        {"99999999999999999999999", 90},
                                                             {"", 90},           {"1e3", 1},
                                                             {"0", 90},          {"1", 1},
                                                             {"-0", 90},         {"-99999999999999999999999", 90},
                                                             {"  -1 caller", 90}};
    TempDir dir;
    for (const auto& [text, value] : cases) {
        write_file(dir / "C.CFG", lines({"t", "a", "o", "YES", "YES", text}));
        Config c;
        ASSERT_EQ(read_config(c, dir / "C.CFG"), FileError::none);
        EXPECT_EQ(c.total, value) << text;
        EXPECT_EQ(c.string, text + "\n");
    }
}

// The one reading of a count, for the file, the setup form and --explain:
// whether the text holds a number, whether it is one a bulletin can list,
// and the count it gives.
TEST(CallerCount, ReadAsAtoiReadsAndTakenAsNinetyOutsideOneToNinety) {
    // The two flags tell apart results that share a total: "+90" is a number in range, "91" is a
    // number out of range and "abc" is no number, yet all three give 90. Without a number,
    // in_range is false as well.
    struct Case {
        std::string text;
        bool number, in_range;
        long total;
    };
    // A sign counts only with a digit straight after it, so "+" and "- 5" hold no number while
    // "-5" holds one that is out of range. "7\n" has the line end that Config::string keeps.
    const std::vector<Case> cases = {
        {"7\n", true, true, 7},    {" 12 callers", true, true, 12},
        {"+90", true, true, 90},   {"1e3", true, true, 1},
        {"\t\v 8", true, true, 8}, {"91", true, false, 90},
        {"0", true, false, 90},    {"-0", true, false, 90},
        {"-5", true, false, 90},   {"99999999999999999999", true, false, 90},
        {"abc", false, false, 90}, {"", false, false, 90},
        {"+", false, false, 90},   {"- 5", false, false, 90},
        {" \n", false, false, 90}, {"x12", false, false, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CallerCount count = read_count(c.text);
        EXPECT_EQ(count.number, c.number);
        EXPECT_EQ(count.in_range, c.in_range);
        EXPECT_EQ(count.total, c.total);
    }
}

// The local-logins line read once: one of the three words as the setup
// program stores them, or any other text, which a run reads as YES.
TEST(LocalLogins, TheThreeWordsAndAnyOtherTextReadAsYes) {
    struct Case {
        std::string text;
        std::optional<LocalLogins> word;
        LocalLogins read;
    };
    const std::vector<Case> cases = {
        {"YES", LocalLogins::yes, LocalLogins::yes},    {"NO", LocalLogins::no, LocalLogins::no},
        {"ONLY", LocalLogins::only, LocalLogins::only}, {"no", std::nullopt, LocalLogins::yes},
        {"NO ", std::nullopt, LocalLogins::yes},        {"ONL", std::nullopt, LocalLogins::yes},
        {"", std::nullopt, LocalLogins::yes},           {"NONE", std::nullopt, LocalLogins::yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(local_logins_word(c.text), c.word);
        EXPECT_EQ(local_logins(c.text), c.read);
    }
}

// A configuration's file name from its letters, and its letters from a file
// name as typed, the extension in any case.
TEST(ConfigName, TheFileNameOfItsLettersAndTheLettersOfAName) {
    EXPECT_EQ(config_file_name("weekly1"), "WEEKLY1.CFG");
    EXPECT_EQ(config_file_name("NightOwl"), "NIGHTOWL.CFG");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"weekly.cfg", "weekly"}, {"WEEKLY.Cfg", "WEEKLY"},   {"weekly", "weekly"},   {".CFG", ""},
        {"CFG", "CFG"},           {"a.cfg.bak", "a.cfg.bak"}, {"A.CFG.CFG", "A.CFG"}, {"", ""},
    };
    for (const auto& [name, letters] : cases) EXPECT_EQ(without_config_extension(name), letters) << name;
}

// Each oversized value is cut to its field: 70 to 56 for the title, 90 to 79 for the log path, 5
// to 4, 4 to 3, 30 to 25 and 14 to 10.
TEST(ConfigFile, CutsLongLinesToTheirFieldsAndReadsOn) {
    TempDir dir;
    ConfigFile file{.title_bar = std::string(70, 't'),
                    .actpath = std::string(90, 'a'),
                    .outpath = "o",
                    .showlocal = "ONLYX",
                    .pause = "YESS",
                    .count = "5"};
    file.excname[0] = std::string(30, 'n');
    file.excsec[0] = std::string(14, '1');
    // Short numbered values follow the long ones so that a shift can be seen. If the tail of a cut
    // line were taken as the next line, excname[1] would hold leftover letters and excsec[14], the
    // last line of the file, would not be "14".
    for (std::size_t i = 1; i < 15; ++i) {
        file.excname[i] = "name" + std::to_string(i);
        file.excsec[i] = std::to_string(i);
    }
    write_file(dir / "L.CFG", file.text());
    Config c;
    ASSERT_EQ(read_config(c, dir / "L.CFG"), FileError::none);
    EXPECT_EQ(c.title_bar, std::string(56, 't'));
    EXPECT_EQ(c.actpath, std::string(79, 'a'));
    EXPECT_EQ(c.showlocal, "ONLY");
    EXPECT_EQ(c.pause, "YES");
    EXPECT_EQ(c.excname[0], std::string(25, 'n'));
    EXPECT_EQ(c.excname[1], "name1");
    EXPECT_EQ(c.excsec[0], std::string(10, '1'));
    EXPECT_EQ(c.excsec[1], "1");
    EXPECT_EQ(c.excsec[14], "14");
}

// Each line is read up to a bound well above the widest field and the rest
// of it passed over; reading stops after a bound on the whole file, which no
// configuration comes near, as if the file ended there.
TEST(ConfigFile, ReadsUpToABoundOnEachLineAndOnTheFile) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string first;  // the first line, written with the usual 35 after it
        std::string title;  // the title read
        bool rest_read;     // the lines after it read as the fields they are
    };
    // In the third case the line end and the six short lines add 2 + 31 bytes to kFileReadLimit -
    // 100, so the whole file stays 67 bytes inside the bound. In the last case the bound falls
    // within the first line, before its line end, and nothing after it is reached.
    const std::vector<Case> cases = {
        {"a long line", std::string(kLineReadLimit + 1, 't'), std::string(56, 't'), true},
        {"a line of 100 KB with a NUL near its start", "short" + std::string(1, '\0') + std::string(100 * 1024, '\r'),
         "short", true},
        {"a line that ends just inside the bound on the file", std::string(kFileReadLimit - 100, 'x'),
         std::string(56, 'x'), true},
        {"a line that runs past the bound on the file", std::string(kFileReadLimit + 1, 'x'), std::string(56, 'x'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> v = {c.first, "log", "out", "NO", "NO", "12", "SOMEONE"};
        write_file(dir / "B.CFG", lines(v));
        // Starting from the sample makes an unread field recognisable: it still holds the sample's
        // path or name, not an empty string.
        Config read = sample();
        ASSERT_EQ(read_config(read, dir / "B.CFG"), FileError::none);
        EXPECT_EQ(read.title_bar, c.title);
        if (c.rest_read) {
            EXPECT_EQ(read.actpath, "log");
            EXPECT_EQ(read.pause, "NO");
            EXPECT_EQ(read.total, 12);
            EXPECT_EQ(read.excname[0], "SOMEONE");
        } else {  // as a file that ends after its first line
            EXPECT_EQ(read.actpath, sample().actpath);
            // The count does not stay as it was when its line is missing; it is set to 90.
            EXPECT_EQ(read.total, 90);
            EXPECT_EQ(read.excname[0], sample().excname[0]);
        }
    }
}

// What the one read of a configuration file tells of each line besides its
// field: its length as it stands, which --explain compares with the field.
TEST(ConfigFile, TheLengthOfEachLineAsItStands) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        LineLengths lengths;
    };
    // Forty lines holding "0" to "39", four more than the record has. The expected lengths stop at
    // 36: ten of one digit, then 26 of two.
    std::string many;
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + "\r\n";
    LineLengths first36(36, 1);
    for (std::size_t i = 10; i < 36; ++i) first36[i] = 2;
    // A CR directly before the LF belongs to the line end and is not counted, but one inside the
    // text is, so "a\rb\r\n" has length 3. A line past kLineReadLimit must have its pieces summed,
    // here to three times the limit plus 5, and still count as one line. Strings with an embedded
    // NUL are built with an explicit size or joined from parts, because a plain literal would end
    // at the NUL.
    const std::vector<Case> cases = {
        {"DOS and bare line ends, an empty line", "title\r\nlog\n\r\nNO\n", {5, 3, 0, 2}},
        {"a lone CR is a character", "a\rb\r\n", {3}},
        {"a last line without its line end", "one\ntwo", {3, 3}},
        {"a NUL ends the text", std::string("ab\0cd\nx\n", 8), {2, 1}},
        {"a NUL past the first piece", std::string(300, 't') + std::string(1, '\0') + "tail\n", {300}},
        {"a line read in pieces",
         std::string(kLineReadLimit * 3 + 5, 'x') + "\r\nlast\r\n",
         {kLineReadLimit * 3 + 5, 4}},
        {"no more than 36 lines", many, first36},
        {"an empty file", "", {}},
        {"a Ctrl-Z ends the file", "one\r\n\x1Atwo\r\n", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "N.CFG", c.bytes);
        Config cfg;
        LineLengths lengths = {99};  // replaced, not added to
        ASSERT_EQ(read_config(cfg, dir / "N.CFG", nullptr, &lengths), FileError::none);
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST(ConfigFile, AShortFileLeavesTheMissingFieldsAsTheyWere) {
    TempDir dir;
    Config c = sample();
    std::vector<std::string> v = {"new title", "log", "out", "YES", "YES", "12"};
    for (int i = 0; i < 14; ++i) v.push_back("user" + std::to_string(i));
    write_file(dir / "S.CFG", lines(v));  // 20 lines
    ASSERT_EQ(read_config(c, dir / "S.CFG"), FileError::none);
    EXPECT_EQ(c.title_bar, "new title");
    EXPECT_EQ(c.excname[13], "user13");
    EXPECT_EQ(c.excname[14], sample().excname[14]);
    EXPECT_EQ(c.excsec, sample().excsec);
    EXPECT_EQ(c.total, 12);

    // A file that ends before its count line gives the count of a count
    // line that is no number: 90.
    write_file(dir / "T.CFG", lines({"only", "three", "lines"}));
    ASSERT_EQ(read_config(c, dir / "T.CFG"), FileError::none);
    EXPECT_EQ(c.outpath, "lines");
    EXPECT_EQ(c.showlocal, "YES");  // from the file before
    EXPECT_EQ(c.total, 90);
    EXPECT_EQ(c.string, "");
}

TEST(ConfigFile, BareLineFeedsReadLikeDosLineEnds) {
    TempDir dir;
    std::string text = "title\nlog\nout\nNO\nNO\n33\n";
    write_file(dir / "U.CFG", text);
    write_file(dir / "D.CFG", dos(text));
    Config u, d;
    ASSERT_EQ(read_config(u, dir / "U.CFG"), FileError::none);
    ASSERT_EQ(read_config(d, dir / "D.CFG"), FileError::none);
    expect_same_record(u, d);
    // Checks one real value as well, since two reads that both took nothing from their files would
    // also agree with each other.
    EXPECT_EQ(u.total, 33);
}

// The files a run reads, which the bulletin must not be: the run refuses
// them and --explain warns of them through this one function.
TEST(ConfigFile, TheFilesTheBulletinWouldBeWrittenOver) {
    TempDir dir;
    InDir in(dir.path());
    for (const char* name : {"ACTIVITY.LOG", "BOARD.CFG", "trelko.ini"}) write_file(name, "x\r\n");
    // A second name for the same file, which a comparison of names alone would not find.
    std::filesystem::create_hard_link("BOARD.CFG", "LINK.BBS");
    struct Case {
        std::string actpath, outpath;
        std::optional<std::string_view> what;
    };
    // Names match whatever their case, so "activity.log" is taken for ACTIVITY.LOG even on a file
    // system that tells the two apart. An empty bulletin name matches nothing.
    const std::vector<Case> cases = {
        {"ACTIVITY.LOG", "LASTCALL.BBS", std::nullopt},
        {"ACTIVITY.LOG", "activity.log", "the activity log"},
        {"ACTIVITY.LOG", "LINK.BBS", "the configuration file"},
        {"ACTIVITY.LOG", "TRELKO.INI", "the state file"},
        // A log that is the configuration too: the log is named first.
        {"BOARD.CFG", "board.cfg", "the activity log"},
        {"ACTIVITY.LOG", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outpath);
        Config cfg;
        cfg.config = "BOARD.CFG";
        cfg.actpath = c.actpath;
        cfg.outpath = c.outpath;
        EXPECT_EQ(bulletin_overwrites(cfg), c.what);
    }
}

TEST(StateFile, ReadsTheNameAsItStandsAndWritesItInUpperCase) {
    TempDir dir;
    InDir in(dir.path());
    write_file("trelko.ini", "myboard.cfg\r\n");
    Config c;
    EXPECT_FALSE(load_ini(c).failed());
    EXPECT_EQ(c.config, "myboard.cfg");
    // Saving changes the record as well as the file: the name in memory becomes upper case too, so
    // the two agree afterwards.
    EXPECT_FALSE(save_ini(c).failed());
    EXPECT_EQ(c.config, "MYBOARD.CFG");
    EXPECT_EQ(read_file("trelko.ini"), "MYBOARD.CFG\r\n");

    write_file("trelko.ini", "averyveryverylongname.cfg\n");
    EXPECT_FALSE(load_ini(c).failed());
    // The name is cut to its first 12 characters: "averyveryverylongname.cfg" becomes
    // "averyveryver".
    EXPECT_EQ(c.config, "averyveryver");
}

// A state file that already holds the name is not written again: the same
// file stays (a write makes a new one and renames it over the old).
TEST(StateFile, IsWrittenOnlyWhenItsBytesChange) {
    TempDir dir;
    InDir in(dir.path());
    struct Case {
        std::string held;
        bool written;
    };
    const Case cases[] = {
        {"BOARD.CFG\r\n", false},    {"board.cfg\r\n", true}, {"BOARD.CFG\n", true},
        {"BOARD.CFG\r\n\r\n", true}, {"BOARD.CFG", true},     {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        write_file("trelko.ini", c.held);
        const auto inode = [] {
            struct stat st {};
            EXPECT_EQ(::stat("trelko.ini", &st), 0);
            return st.st_ino;
        };
        const auto before = inode();
        Config cfg;
        cfg.config = "board.cfg";
        EXPECT_FALSE(save_ini(cfg).failed());
        EXPECT_EQ(cfg.config, "BOARD.CFG");
        EXPECT_EQ(read_file("trelko.ini"), "BOARD.CFG\r\n");
        EXPECT_EQ(inode() != before, c.written);
    }
}

// The store says what failed and leaves the stop to the run control.
TEST(StateFile, AFailureIsSaidNotShown) {
    TempDir dir;
    InDir in(dir.path());
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<FileFailure(Config&)> operation;
        FileError error;
        const char* name;
        int err;
    };
    const std::vector<Case> cases = {
        {"no state file to read", [] {}, load_ini, FileError::open, "trelko.ini", ENOENT},
        {"a directory in its place", [] { std::filesystem::create_directory("trelko.ini"); }, save_ini, FileError::open,
         "trelko.ini", EISDIR},
        {"a full disk", [] { std::filesystem::create_symlink("/dev/full", "trelko.ini"); }, save_ini, FileError::write,
         "trelko.ini", ENOSPC},
        {"no configuration", [] {}, [](Config& cfg) { return load_config(cfg); }, FileError::open, "GONE.CFG", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("trelko.ini");
        c.make();
        Config cfg;
        cfg.config = "GONE.CFG";
        const FileFailure failure = c.operation(cfg);
        EXPECT_TRUE(failure.failed());
        EXPECT_EQ(failure.error, c.error);
        EXPECT_EQ(failure.name, c.name);
        EXPECT_EQ(failure.err, c.err);
        EXPECT_EQ(failure.refused, "");
    }
}

TEST(StateFile, AMissingStateFileStopsUnderTheRunScreen) {
    TempDir dir;
    InDir in(dir.path());
    Console con;
    Config c;
    EXPECT_THROW(load_ini_or_stop(con, c), FatalStop);
    // substr counts from 0 while cell() counts columns from 1, so offset 7 is screen column 8.
    EXPECT_EQ(con.row_bytes(3).substr(7, 13), "Kallobee v3.1");
    // The message takes 34 columns and 46 blanks fill the row to 80.
    EXPECT_EQ(con.row_bytes(14), "ERROR: Unable to open: trelko.ini." + std::string(46, ' '));
    // The four columns sample the message's colour changes: "ERROR:" from column 1 in red (4), the
    // text from column 8 in light grey (7), the file name from column 24 in yellow (14) and the
    // full stop at column 34 in grey again.
    EXPECT_EQ(con.cell(1, 14).attr, 4);
    EXPECT_EQ(con.cell(8, 14).attr, 7);
    EXPECT_EQ(con.cell(24, 14).attr, 14);
    EXPECT_EQ(con.cell(34, 14).attr, 7);
}

TEST(ConfigFile, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    write_file(dir / "K.CFG", "old\r\n");
    std::filesystem::create_directory(dir / "SUB.CFG");
    EXPECT_EQ(write_config(sample(), dir / "SUB.CFG"), FileError::open);
    // A directory fails already when it is opened, but this link opens and fails only once data is
    // written, so the two stages give different errors.
    std::filesystem::create_symlink("/dev/full", dir / "FULL.CFG");
    EXPECT_EQ(write_config(sample(), dir / "FULL.CFG"), FileError::write);
    EXPECT_EQ(read_file(dir / "K.CFG"), "old\r\n");
}

}  // namespace
}  // namespace trelko
