// Where the bulletin goes: a place that cannot hold it, links, the files the
// run reads, directories that take no new files, and a bulletin that belongs
// to another user.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/faults.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/starts_with.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/run/program.hpp"

namespace trelko {
namespace {

using testing::as_nobody;
using testing::in_dir;
using testing::board;
using testing::config_text;
using testing::dos;
using testing::good_bulletin;
using testing::InDir;
using testing::kLog;
using testing::names_in;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::ScriptedKeys;
using testing::ScriptedSetup;
using testing::TempDir;
using testing::write_file;
using testing::WriteProtect;

TEST(BulletinPlace, APlaceThatCannotHoldItStopsTheRunAndMakesNothing) {
    struct Case {
        const char* what;
        std::string outpath;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a directory that does not exist", "NOSUCH/LASTCALL.BBS",
         "kallobee: Unable to write the bulletin 'NOSUCH/LASTCALL.BBS' (BOARD.CFG, line 3) in @DIR@: No such file or "
         "directory\n"},
        {"a path under a regular file", "ACTIVITY.LOG/LASTCALL.BBS",
         "kallobee: Unable to write the bulletin 'ACTIVITY.LOG/LASTCALL.BBS' (BOARD.CFG, line 3) in @DIR@: Not a "
         "directory\n"},
        {"a device that is always full", "/dev/full",
         "kallobee: Unable to write the bulletin '/dev/full' (BOARD.CFG, line 3): No space left on device\n"},
        // A path left empty in the general form: there is no file to open.
        {"no name at all", "",
         "kallobee: Unable to write the bulletin '' (BOARD.CFG, line 3) in @DIR@: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.outpath);
        const auto before = names_in(dir.path());
        const Outcome o = run(dir, "BOARD.CFG");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, in_dir(c.err, dir));
        EXPECT_EQ(names_in(dir.path()), before);
    }
}

// The bulletin named by a symbolic link to a file not made yet: it is made
// where the link points, as a plain open would make it, and the links stay.
TEST(BulletinPlace, ALinkToABulletinNotYetMade) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // (link, where it points)
        std::string made;                                        // "" when the run stops
        std::string reason = "";                                 // why it stops
    };
    const std::vector<Case> cases = {
        {"a link into another directory", {{"LASTCALL.BBS", "text/LASTCALL.BBS"}}, "text/LASTCALL.BBS"},
        {"a link to a link, each relative to its own directory",
         {{"LASTCALL.BBS", "text/CURRENT.BBS"}, {"text/CURRENT.BBS", "../pub/LASTCALL.BBS"}},
         "pub/LASTCALL.BBS"},
        {"a link into a directory that does not exist",
         {{"LASTCALL.BBS", "gone/LASTCALL.BBS"}},
         "",
         "No such file or directory"},
        {"links in a circle",
         {{"LASTCALL.BBS", "text/CURRENT.BBS"}, {"text/CURRENT.BBS", "../LASTCALL.BBS"}},
         "",
         "Too many levels of symbolic links"},
    };
    const std::string good = good_bulletin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, "LASTCALL.BBS");
        std::filesystem::create_directory(dir / "text");
        std::filesystem::create_directory(dir / "pub");
        for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir / link);
        const auto before = names_in(dir.path());
        for (int runs = 1; runs <= 2; ++runs) {  // the second replaces what the first made
            const Outcome o = run(dir, "BOARD.CFG");
            if (c.made.empty()) {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, in_dir("kallobee: Unable to write the bulletin 'LASTCALL.BBS' (BOARD.CFG, line 3) in "
                                        "@DIR@: " +
                                            c.reason + "\n",
                                        dir));
            } else {
                EXPECT_EQ(o.status, 0) << o.err;
                EXPECT_EQ(read_file(dir / c.made), good);
            }
            for (const auto& [link, target] : c.links) {
                const bool still = std::filesystem::is_symlink(dir / link);
                EXPECT_TRUE(still) << link;
                if (still) {
                    EXPECT_EQ(std::filesystem::read_symlink(dir / link), target) << link;
                }
            }
            EXPECT_EQ(names_in(dir.path()), before);
            // Nothing made but the bulletin.
            EXPECT_EQ(names_in(dir / "pub").size() + names_in(dir / "text").size(),
                      c.links.size() - 1 + (c.made.empty() ? 0 : 1));
        }
    }
}

// Every file in `dir` and below with its contents: whatever a run changes,
// makes or removes shows here.
std::map<std::string, std::string> files_in(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        files[e.path().lexically_relative(dir).string()] =
            e.is_symlink()        ? "-> " + std::filesystem::read_symlink(e.path()).string()
            : e.is_regular_file() ? read_file(e.path())
                                  : "(directory)";
    return files;
}

// A bulletin path that leads to the activity log, the configuration file or
// the state file wrote the bulletin over it and ended with status 0; the
// next run found no data or no configuration. The run stops as for a file
// that cannot be opened, and writes nothing. The log is checked first, so
// that a log without data still ends with the message that says so.
TEST(BulletinPlace, TheBulletinCannotTakeThePlaceOfAFileTheRunReads) {
    struct Case {
        const char* what;
        std::string outpath;
        std::function<void(const TempDir&)> make;  // more of the board
        std::string err;                           // "" when the bulletin is written
        std::string arg = "BOARD.CFG";
    };
    const auto nothing = [](const TempDir&) {};
    const std::vector<Case> cases = {
        {"the log", "ACTIVITY.LOG", nothing,
         "kallobee: Unable to write the bulletin 'ACTIVITY.LOG' (BOARD.CFG, line 3): it is the activity log\n"},
        {"the log's name in another case", "activity.Log", nothing,
         "kallobee: Unable to write the bulletin 'activity.Log' (BOARD.CFG, line 3): it is the activity log\n"},
        {"the log through a directory", "pub/../ACTIVITY.LOG",
         [](const TempDir& d) { std::filesystem::create_directory(d / "pub"); },
         "kallobee: Unable to write the bulletin 'pub/../ACTIVITY.LOG' (BOARD.CFG, line 3): it is the activity log\n"},
        {"a symbolic link to the log", "PUBLIC.BBS",
         [](const TempDir& d) { std::filesystem::create_symlink("ACTIVITY.LOG", d / "PUBLIC.BBS"); },
         "kallobee: Unable to write the bulletin 'PUBLIC.BBS' (BOARD.CFG, line 3): it is the activity log\n"},
        {"a hard link to the log", "PUBLIC.BBS",
         [](const TempDir& d) { std::filesystem::create_hard_link(d / "ACTIVITY.LOG", d / "PUBLIC.BBS"); },
         "kallobee: Unable to write the bulletin 'PUBLIC.BBS' (BOARD.CFG, line 3): it is the activity log\n"},
        {"the log, which holds no caller", "ACTIVITY.LOG",
         [](const TempDir& d) { write_file(d / "ACTIVITY.LOG", dos("----\n10:00 EVENT nightly 11/02/94\n")); },
         "kallobee: No available data for output: 1 record read from 'ACTIVITY.LOG', none accepted (1 rejected); "
         "'kallobee --explain BOARD.CFG' says why\n"},
        {"the configuration file", "BOARD.CFG", nothing,
         "kallobee: Unable to write the bulletin 'BOARD.CFG' (BOARD.CFG, line 3): it is the configuration file\n"},
        {"the configuration file's name in another case", "board.cfg", nothing,
         "kallobee: Unable to write the bulletin 'board.cfg' (BOARD.CFG, line 3): it is the configuration file\n"},
        {"the state file", "trelko.ini", nothing,
         "kallobee: Unable to write the bulletin 'trelko.ini' (BOARD.CFG, line 3): it is the state file\n"},
        {"the state file's name in another case", "TRELKO.INI", nothing,
         "kallobee: Unable to write the bulletin 'TRELKO.INI' (BOARD.CFG, line 3): it is the state file\n"},
        // Where one file is two of them, the first in the order log,
        // configuration, state file is named.
        {"a configuration that is the log too", "BOARD.CFG",
         [](const TempDir& d) { write_file(d / "BOARD.CFG", config_text("BOARD.CFG", "BOARD.CFG") + read_file(kLog)); },
         "kallobee: Unable to write the bulletin 'BOARD.CFG' (BOARD.CFG, line 3): it is the activity log\n"},
        {"a configuration that is the state file too", "trelko.ini",
         [](const TempDir& d) { write_file(d / "trelko.ini", config_text("trelko.ini")); },
         "kallobee: Unable to write the bulletin 'trelko.ini' (trelko.ini, line 3): it is the configuration file\n",
         "trelko.ini"},
        // The same text in another file is another file.
        {"a copy of the log", "COPY.LOG",
         [](const TempDir& d) { std::filesystem::copy_file(d / "ACTIVITY.LOG", d / "COPY.LOG"); }, ""},
    };
    const std::string good = good_bulletin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.outpath);
        c.make(dir);
        const auto before = files_in(dir.path());
        const Outcome o = run(dir, c.arg);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        if (c.err.empty()) {
            EXPECT_EQ(o.status, 0);
            EXPECT_TRUE(read_file(dir / c.outpath) == good) << "another bulletin";
        } else {
            EXPECT_EQ(o.status, 1);
            EXPECT_TRUE(files_in(dir.path()) == before) << "a file was changed";
        }
    }
}

// On the console the refusal reads as any bulletin that cannot be opened.
TEST(BulletinPlace, TheConsoleShowsABulletinInThePlaceOfTheLogAsOneThatCannotBeOpened) {
    TempDir dir;
    board(dir, "activity.log");
    InDir in(dir.path());
    Console con;
    ScriptedKeys keys;
    CurrentDirectory here;
    ScriptedSetup host(keys, here);
    const char* argv[] = {"kallobee", "BOARD.CFG"};
    testing::StringSink out, err;
    EXPECT_EQ(run_program(con, 2, argv, host, TextOutput{out, err}), 1);
    EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to open: activity.log.  ");
    EXPECT_TRUE(read_file("ACTIVITY.LOG") == read_file(kLog)) << "the log was changed";
}

// No temporary file can be made beside the bulletin: a new one cannot be
// made at all, and an old one, writable itself, is written over in place.
TEST(BulletinPlace, ADirectoryThatTakesNoNewFiles) {
    TempDir dir;
    board(dir, "new/LASTCALL.BBS");
    std::filesystem::create_directory(dir / "new");
    std::filesystem::create_directory(dir / "old");
    write_file(dir / "old/LASTCALL.BBS", "an older bulletin\r\n");
    WriteProtect new_dir(dir / "new"), old_dir(dir / "old");
    if (!new_dir.ok() || !old_dir.ok()) GTEST_SKIP() << "no directory can be write-protected here";
    SCOPED_TRACE(new_dir.how());

    Outcome o = run(dir, "BOARD.CFG");
    EXPECT_EQ(o.status, 1);
    // Permission denied to a plain user; an immutable directory refuses root.
    const std::string said =
        in_dir("kallobee: Unable to write the bulletin 'new/LASTCALL.BBS' (BOARD.CFG, line 3) in @DIR@: ", dir);
    EXPECT_TRUE(o.err == said + "Permission denied\n" || o.err == said + "Operation not permitted\n") << o.err;
    EXPECT_EQ(names_in(dir / "new"), std::vector<std::string>{});

    write_file(dir / "BOARD.CFG", config_text("old/LASTCALL.BBS"));
    o = run(dir, "BOARD.CFG");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir / "old/LASTCALL.BBS"), good_bulletin());
    EXPECT_EQ(names_in(dir / "old"), std::vector<std::string>{"LASTCALL.BBS"});
}

// Where the old bulletin cannot be replaced by a new file renamed over it,
// it is written in place: in a directory that takes no new files, when it
// has a second name (a hard link) that must show the new bulletin too, and
// when its name, reached through a link, leaves no room for the temporary
// file's (which then takes a short name). Written in place, the old bulletin
// was emptied first and lost when the new one did not fit; now room for the
// new bulletin is taken first, so that a full disk or a file size limit
// fails before any byte of the old one changes, and a new bulletin shorter
// than the old one is cut to its length.
TEST(BulletinPlace, AnOldBulletinWrittenInPlaceIsKeptWhenTheNewOneDoesNotFit) {
    const std::string long_name(250, 'L');
    struct Case {
        const char* what;
        std::string outpath;
        // Makes the old bulletin `old` and its place; returns what keeps the
        // place protected while the runs go on, or null.
        std::function<std::unique_ptr<WriteProtect>(const TempDir&, const std::string& old)> make;
        std::vector<std::string> shown;  // every name that must show the new bulletin
    };
    const std::vector<Case> cases = {
        {"a directory that takes no new files",
         "old/LASTCALL.BBS",
         [](const TempDir& d, const std::string& old) {
             std::filesystem::create_directory(d / "old");
             write_file(d / "old/LASTCALL.BBS", old);
             return std::make_unique<WriteProtect>(d / "old");
         },
         {"old/LASTCALL.BBS"}},
        {"a bulletin with a second name",
         "LASTCALL.BBS",
         [](const TempDir& d, const std::string& old) {
             std::filesystem::create_directory(d / "pub");
             write_file(d / "LASTCALL.BBS", old);
             std::filesystem::create_hard_link(d / "LASTCALL.BBS", d / "pub/CALLERS.BBS");
             return std::unique_ptr<WriteProtect>();
         },
         {"LASTCALL.BBS", "pub/CALLERS.BBS"}},
        {"a link to a name too long for a temporary name beside it",
         "LASTCALL.BBS",
         [&](const TempDir& d, const std::string& old) {
             std::filesystem::create_directory(d / "text");
             write_file(d / ("text/" + long_name), old);
             std::filesystem::create_symlink("text/" + long_name, d / "LASTCALL.BBS");
             return std::unique_ptr<WriteProtect>();
         },
         {"text/" + long_name}},
    };
    const std::string good = good_bulletin();
    const std::vector<std::string> olds = {"an older bulletin\r\n", std::string(20000, 'o')};
    for (const Case& c : cases) {
        for (const std::string& old : olds) {
            SCOPED_TRACE(std::string(c.what) + (old.size() > good.size() ? ", longer than the new one" : ""));
            TempDir dir;
            board(dir, c.outpath);
            const auto protect = c.make(dir, old);
            if (protect && !protect->ok()) GTEST_SKIP() << "no directory can be write-protected here";
            const auto before = files_in(dir.path());
            // 1 KB, less than the new bulletin and than the longer old one.
            Outcome o = run(dir, "BOARD.CFG", "ulimit -f 1;");
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, in_dir("kallobee: Unable to write the bulletin '" + c.outpath +
                                        "' (BOARD.CFG, line 3) in @DIR@: File too large\n",
                                    dir));
            EXPECT_TRUE(files_in(dir.path()) == before) << "a file was changed, made or removed";

            o = run(dir, "BOARD.CFG");
            EXPECT_EQ(o.status, 0) << o.err;
            for (const std::string& name : c.shown) EXPECT_TRUE(read_file(dir / name) == good) << name;
            auto after = files_in(dir.path());
            for (const std::string& name : c.shown) after[name] = before.at(name);
            EXPECT_TRUE(after == before) << "another file was changed, made or removed";
        }
    }
}

// A sticky directory (as /tmp is) lets only a file's owner replace it: the
// bulletin of another user, writable to the run's user, was not written at
// all. It is written in place, as a run that cannot make a new file there.
TEST(BulletinPlace, ABulletinOfAnotherUserInAStickyDirectory) {
    TempDir dir;
    std::string why;
    const std::string as = as_nobody(dir, "", why);
    if (as.empty()) GTEST_SKIP() << why;
    board(dir, "pub/LASTCALL.BBS");
    std::filesystem::create_directory(dir / "pub");
    ASSERT_EQ(::chmod((dir / "pub").c_str(), 01777), 0);
    write_file(dir / "pub/LASTCALL.BBS", "an older bulletin\r\n");
    ASSERT_EQ(::chown((dir / "pub/LASTCALL.BBS").c_str(), 1, 1), 0);
    ASSERT_EQ(::chmod((dir / "pub/LASTCALL.BBS").c_str(), 0666), 0);

    Outcome o = run(dir, "BOARD.CFG", "ulimit -f 1; " + as, testing::program_for_nobody());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              in_dir("kallobee: Unable to write the bulletin 'pub/LASTCALL.BBS' (BOARD.CFG, line 3) in @DIR@: File too "
                     "large\n",
                     dir));
    EXPECT_EQ(read_file(dir / "pub/LASTCALL.BBS"), "an older bulletin\r\n");
    EXPECT_EQ(names_in(dir / "pub"), std::vector<std::string>{"LASTCALL.BBS"});

    o = run(dir, "BOARD.CFG", as, testing::program_for_nobody());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(read_file(dir / "pub/LASTCALL.BBS") == good_bulletin()) << "another bulletin";
    EXPECT_EQ(names_in(dir / "pub"), std::vector<std::string>{"LASTCALL.BBS"});
    struct stat st {};
    ASSERT_EQ(::stat((dir / "pub/LASTCALL.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1u);
    EXPECT_EQ(st.st_gid, 1u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// The new bulletin takes the old one's owner and group where the run's user
// may give them; where the owner cannot be given, the group still is: a run
// of a user in the bulletin's group keeps it readable to that group.
TEST(BulletinPlace, TheNewBulletinKeepsTheOwnerAndGroupWhereItMay) {
    // getpwnam's answer is overwritten by the next call: the ids are copied.
    const struct passwd* user = ::getpwnam("daemon");
    if (user == nullptr) GTEST_SKIP() << "no user daemon here";
    const uid_t daemon_uid = user->pw_uid;
    user = ::getpwnam("nobody");
    if (user == nullptr) GTEST_SKIP() << "no user nobody here";
    const uid_t nobody_uid = user->pw_uid;
    const struct group* group = ::getgrnam("bin");
    if (group == nullptr) GTEST_SKIP() << "no group bin here";
    const gid_t bin_gid = group->gr_gid;
    struct Case {
        const char* what;
        bool as_nobody;
        uid_t uid;  // the owner afterwards
    };
    const std::vector<Case> cases = {
        {"run by root", false, daemon_uid},
        {"run by another user in the bulletin's group", true, nobody_uid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string why;
        const std::string as = as_nobody(dir, "bin", why);
        if (as.empty()) GTEST_SKIP() << why;
        board(dir, "pub/LASTCALL.BBS");
        std::filesystem::create_directory(dir / "pub");
        ASSERT_EQ(::chmod((dir / "pub").c_str(), 0777), 0);
        write_file(dir / "pub/LASTCALL.BBS", "an older bulletin\r\n");
        ASSERT_EQ(::chown((dir / "pub/LASTCALL.BBS").c_str(), daemon_uid, bin_gid), 0);
        ASSERT_EQ(::chmod((dir / "pub/LASTCALL.BBS").c_str(), 0664), 0);

        const Outcome o =
            run(dir, "BOARD.CFG", c.as_nobody ? as : "", c.as_nobody ? testing::program_for_nobody() : KALLOBEE_BINARY);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(read_file(dir / "pub/LASTCALL.BBS") == good_bulletin()) << "another bulletin";
        struct stat st {};
        ASSERT_EQ(::stat((dir / "pub/LASTCALL.BBS").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, bin_gid);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(names_in(dir / "pub"), std::vector<std::string>{"LASTCALL.BBS"});
    }
}

}  // namespace
}  // namespace trelko
