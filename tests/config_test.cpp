#include "trelko/config/config.hpp"

#include <gtest/gtest.h>

#include "tests/support/config_file.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {
namespace {

using testing::ConfigFile;
using testing::dos;
using testing::InDir;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string lines(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& l : v) out += l + "\r\n";
    return out;
}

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

void expect_same_record(const Config& a, const Config& b) {
    EXPECT_EQ(a.title_bar, b.title_bar);
    EXPECT_EQ(a.actpath, b.actpath);
    EXPECT_EQ(a.outpath, b.outpath);
    EXPECT_EQ(a.showlocal, b.showlocal);
    EXPECT_EQ(a.pause, b.pause);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.excname, b.excname);
    EXPECT_EQ(a.excsec, b.excsec);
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
    EXPECT_EQ(read.requested, 90);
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
    const std::vector<std::pair<std::string, long>> cases = {
        {"abc", 90}, {" 12 callers", 12}, {"150", 90}, {"90", 90}, {"-5", 90}, {"+7", 7}, {"\t 8", 8},
        {"99999999999999999999999", 90}, {"", 90}, {"1e3", 1}, {"0", 90}, {"1", 1}, {"-0", 90},
        {"-99999999999999999999999", 90}, {"  -1 caller", 90}};
    TempDir dir;
    for (const auto& [text, value] : cases) {
        write_file(dir / "C.CFG", lines({"t", "a", "o", "YES", "YES", text}));
        Config c;
        ASSERT_EQ(read_config(c, dir / "C.CFG"), FileError::none);
        EXPECT_EQ(c.total, value) << text;
        EXPECT_EQ(c.requested, value) << text;
        EXPECT_EQ(c.string, text + "\n");
    }
}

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
        std::string first;      // the first line, written with the usual 35 after it
        std::string title;      // the title read
        bool rest_read;         // the lines after it read as the fields they are
    };
    const std::vector<Case> cases = {
        {"a long line", std::string(kLineReadLimit + 1, 't'), std::string(56, 't'), true},
        {"a line of 100 KB with a NUL near its start",
         "short" + std::string(1, '\0') + std::string(100 * 1024, '\r'), "short", true},
        {"a line that ends just inside the bound on the file", std::string(kFileReadLimit - 100, 'x'),
         std::string(56, 'x'), true},
        {"a line that runs past the bound on the file", std::string(kFileReadLimit + 1, 'x'), std::string(56, 'x'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> v = {c.first, "log", "out", "NO", "NO", "12", "SOMEONE"};
        write_file(dir / "B.CFG", lines(v));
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
            EXPECT_EQ(read.total, 90);
            EXPECT_EQ(read.excname[0], sample().excname[0]);
        }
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
    EXPECT_EQ(c.requested, 90);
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
    EXPECT_EQ(u.total, 33);
}

TEST(StateFile, ReadsTheNameAsItStandsAndWritesItInUpperCase) {
    TempDir dir;
    InDir in(dir.path());
    Console con;
    write_file("trelko.ini", "myboard.cfg\r\n");
    Config c;
    load_ini(con, c);
    EXPECT_EQ(c.config, "myboard.cfg");
    save_ini(con, c);
    EXPECT_EQ(c.config, "MYBOARD.CFG");
    EXPECT_EQ(read_file("trelko.ini"), "MYBOARD.CFG\r\n");

    write_file("trelko.ini", "averyveryverylongname.cfg\n");
    load_ini(con, c);
    EXPECT_EQ(c.config, "averyveryver");
}

TEST(StateFile, AMissingStateFileStopsUnderTheRunScreen) {
    TempDir dir;
    InDir in(dir.path());
    Console con;
    Config c;
    EXPECT_THROW(load_ini(con, c), FatalStop);
    EXPECT_EQ(con.row_bytes(3).substr(7, 13), "Kallobee v3.1");
    EXPECT_EQ(con.row_bytes(14), "ERROR: Unable to open: trelko.ini." + std::string(46, ' '));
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
    std::filesystem::create_symlink("/dev/full", dir / "FULL.CFG");
    EXPECT_EQ(write_config(sample(), dir / "FULL.CFG"), FileError::write);
    EXPECT_EQ(read_file(dir / "K.CFG"), "old\r\n");
}

}  // namespace
}  // namespace trelko
