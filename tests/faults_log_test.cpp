// An activity log that cannot be read, may not be read, or changes while it
// is read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/faults.hpp"
#include "trelko/config/config.hpp"
#include "trelko/logreader/logreader.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::as_nobody;
using testing::Indent;
using testing::board;
using testing::dos;
using testing::kLog;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::TempDir;
using testing::write_file;

TEST(LogFile, ALogThatCannotBeReadStopsTheRunWithoutABulletin) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;  // makes LOG in the board directory
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d / "LOG"); },
         "kallobee: Unable to open the activity log 'LOG' (BOARD.CFG, line 2) in @DIR@: Is a directory\n"},
        // Reading the program's own memory from address 0 fails at once: a
        // read error counts as the end of the log, which then holds no record.
        {"a file whose reads fail",
         [](const TempDir& d) { std::filesystem::create_symlink("/proc/self/mem", d / "LOG"); },
         "kallobee: No available data for output: no record in 'LOG'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, "LASTCALL.BBS", "LOG");
        c.make(dir);
        const Outcome o = run(dir, "BOARD.CFG");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, testing::in_dir(c.err, dir));
        EXPECT_FALSE(std::filesystem::exists(dir / "LASTCALL.BBS"));
    }
}

// Root reads a file whatever its permissions: run as root, the program is
// run as another user.
TEST(LogFile, ALogWithoutReadPermission) {
    TempDir dir;
    std::string as, why;
    if (::geteuid() == 0 && (as = as_nobody(dir, "", why)).empty())
        GTEST_SKIP() << "root reads a file whatever its permissions, and " << why;
    board(dir, "LASTCALL.BBS");
    ASSERT_EQ(::chmod((dir / "ACTIVITY.LOG").c_str(), 0), 0);
    const Outcome o = run(dir, "BOARD.CFG", as, testing::program_for_nobody());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, testing::in_dir("kallobee: Unable to open the activity log 'ACTIVITY.LOG' (BOARD.CFG, line 2) in "
                                     "@DIR@: Permission denied\n",
                                     dir));
    EXPECT_FALSE(std::filesystem::exists(dir / "LASTCALL.BBS"));
}

// What the reader keeps of an accepted record.
struct Seen {
    std::string header, logoff;
    bool newuser;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.header << " | " << s.logoff << " | " << s.newuser << "}";
}

// Every accepted record of the log open in `fp`; `between(n)` runs after the
// n-th, before the reader looks for the next one.
std::vector<Seen> read_all(
    TextReader& fp, const std::function<void(int)>& between = [](int) {}) {
    Config cfg;
    cfg.showlocal = "YES";
    LogReader log(cfg, fp);
    std::vector<Seen> out;
    for (RawRecord raw; log.next(raw);) {
        out.push_back({std::string(raw.header.view()), std::string(raw.logoff.view()), raw.newuser});
        between(static_cast<int>(out.size()));
    }
    return out;
}

// How much of `path` the one descriptor of this process open on it has read.
off_t read_so_far(const std::string& path) {
    const auto target = std::filesystem::canonical(path);
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == target)
            return ::lseek(std::stoi(e.path().filename().string()), 0, SEEK_CUR);
    }
    return -1;
}

std::string more_records() {
    ActivityLog log(Indent::board);
    for (const char* who : {"Pip Arkwright", "Lio Fenner", "Suki Dray", "Rafe Amberley"})
        log.call({.time = "15:20", .name = who, .place = "Saltmere, OV", .date = "11/02/94"})
            .line("Read mail")
            .logoff("6 min");
    return dos(log.text());
}

// The BBS may write the log while it is read: records go on being added, or
// the log is cut or begun anew. The reader, with a small read buffer so that
// it reads from the file all along, must report exactly the records of the
// log as it stood when each part of it was read: the bytes it had read when
// the log changed, then the log as it was from there on.
TEST(LogFile, ALogThatChangesWhileItIsRead) {
    const std::string old = read_file(kLog);
    struct Case {
        const char* what;
        // Changes the log at `path`, of which `read` bytes were read; returns
        // the log as the reader should see it.
        std::function<std::string(const std::string& path, off_t read)> change;
        bool more;  // more records than the log held at first, else fewer
    };
    const std::vector<Case> cases = {
        {"records added at the end",
         [&](const std::string& path, off_t read) {
             EXPECT_LT(read, static_cast<off_t>(old.size()));  // the end of the log not yet reached
             std::ofstream(path, std::ios::binary | std::ios::app) << more_records();
             return old + more_records();
         },
         true},
        {"cut in the middle of a header line ahead of the reader",
         [&](const std::string& path, off_t read) {
             const auto cut = static_cast<off_t>(old.find("10:20 Hob") + 10);
             EXPECT_GT(cut, read);
             EXPECT_EQ(::truncate(path.c_str(), cut), 0);
             return old.substr(0, static_cast<std::size_t>(cut));
         },
         false},
        {"emptied",
         [&](const std::string& path, off_t read) {
             EXPECT_EQ(::truncate(path.c_str(), 0), 0);
             return old.substr(0, static_cast<std::size_t>(read));
         },
         false},
        {"begun anew, longer than what was read",
         [&](const std::string& path, off_t read) {
             const std::string fresh =
                 dos("Activity log begun anew\n") + more_records() + more_records() + more_records() + more_records();
             EXPECT_GT(fresh.size(), static_cast<std::size_t>(read));
             write_file(path, fresh);  // the same file, emptied and written again
             return old.substr(0, static_cast<std::size_t>(read)) + fresh.substr(static_cast<std::size_t>(read));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "ACTIVITY.LOG";
        write_file(path, old);
        std::string expected_log;
        std::vector<Seen> seen;
        {
            TextReader fp(256);
            ASSERT_TRUE(fp.open(path));
            seen = read_all(fp, [&](int n) {
                if (n == 3) expected_log = c.change(path, read_so_far(path));
            });
        }
        ASSERT_FALSE(expected_log.empty());
        write_file(dir / "AS_READ.LOG", expected_log);
        TextReader ref;
        ASSERT_TRUE(ref.open(dir / "AS_READ.LOG"));
        EXPECT_EQ(seen, read_all(ref));

        TextReader whole;
        ASSERT_TRUE(whole.open(kLog));
        const std::size_t at_first = read_all(whole).size();
        if (c.more)
            EXPECT_GT(seen.size(), at_first);
        else
            EXPECT_LT(seen.size(), at_first);
    }
}

}  // namespace
}  // namespace trelko
