// What the fault tests share: a small board, the bulletin it makes when
// nothing goes wrong, and ways to protect a file or run the program as
// another user. Those tests make files fill up, go missing, refuse to be
// written or change while the program works on them: whatever happens, an
// old file is either replaced whole or left as it was, nothing of the
// writing is left behind, and the failure is reported with the message and
// exit status it calls for.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/config/config.hpp"
#include "trelko/setup/kit.hpp"

namespace trelko::testing {

// Twelve callers and an event of a small board.
inline const std::string kLog = KALLOBEE_FIXTURES "/faults/ACTIVITY.LOG";

inline std::string config_text(const std::string& outpath, const std::string& actpath = "ACTIVITY.LOG",
                               const std::string& title = "Gullrock Point Callers", int count = 10) {
    return ConfigFile{
        .title_bar = title, .actpath = actpath, .outpath = outpath, .pause = "YES", .count = std::to_string(count)}
        .text();
}

// A board directory: the log, BOARD.CFG writing the bulletin to `outpath`,
// and the state file naming it.
inline void board(const TempDir& dir, const std::string& outpath, const std::string& actpath = "ACTIVITY.LOG") {
    std::filesystem::copy_file(kLog, dir / "ACTIVITY.LOG");
    write_file(dir / "BOARD.CFG", config_text(outpath, actpath));
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// The bulletin of the board when nothing goes wrong.
inline std::string good_bulletin() {
    TempDir dir;
    board(dir, "LASTCALL.BBS");
    EXPECT_EQ(run(dir, "BOARD.CFG").status, 0);
    return read_file(dir / "LASTCALL.BBS");
}

// A setup screen's surroundings: the console reading scripted keys, a fixed
// clock, the kit over both, and a record of the board's BOARD.CFG.
struct SetupRig {
    Console con;
    ScriptedKeys keys;
    FixedClock clock;
    Kit kit{con, clock};
    Config cfg;
    SetupRig() {
        con.set_keys(&keys);
        cfg.config = "BOARD.CFG";
    }
};

// Every name in `dir`, hidden ones too, sorted: a temporary file left behind
// shows here.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a directory take no new files, or a file refuse to be written, for
// the life of the object. A plain user loses the write permission. Root
// ignores permissions, so for root the entry is made immutable instead: an
// immutable directory refuses new entries to root too, while the files in it
// stay writable, just as in a read-only directory. ok() is false where
// neither can be done (a file system without the immutable flag).
class WriteProtect {
public:
    explicit WriteProtect(std::string path) : path_(std::move(path)), root_(::geteuid() == 0) {
        if (root_) {
            ok_ = immutable(true);
        } else {
            struct stat st {};
            ok_ = ::stat(path_.c_str(), &st) == 0 && ::chmod(path_.c_str(), st.st_mode & 07555) == 0;
            mode_ = st.st_mode & 07777;
        }
    }
    ~WriteProtect() {
        if (!ok_) return;
        if (root_)
            immutable(false);
        else
            ::chmod(path_.c_str(), mode_);
    }
    WriteProtect(const WriteProtect&) = delete;
    WriteProtect& operator=(const WriteProtect&) = delete;

    bool ok() const { return ok_; }
    const char* how() const { return root_ ? "made immutable, as root" : "without write permission"; }

private:
    bool immutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    bool root_;
    bool ok_ = false;
    mode_t mode_ = 0;
};

// A copy of the program where nobody may run it, whatever the build tree
// is (root's home is 0700): made once, removed when the tests end.
inline const std::string& program_for_nobody() {
    static const TempDir place;
    static const std::string program = [] {
        ::chmod(place.path().c_str(), 0755);
        return program_copy_in(place.path());
    }();
    return program;
}

// The shell words that run the program as nobody:nogroup, in the groups
// `groups` too (setpriv's list), or "" with the reason where that cannot be
// done; the program to run so is program_for_nobody(). The board directory
// is opened to that user.
inline std::string as_nobody(const TempDir& dir, const std::string& groups, std::string& why) {
    if (::geteuid() != 0) {
        why = "only root can run the program as another user";
        return "";
    }
    std::string words = "setpriv --reuid=nobody --regid=nogroup " +
                        (groups.empty() ? std::string("--clear-groups") : "--groups=" + groups);
    if (std::system(("bash -c \"" + words + " test -x '" + program_for_nobody() + "'\" >/dev/null 2>&1").c_str()) !=
        0) {
        why = "setpriv cannot run the program as nobody here";
        return "";
    }
    ::chmod(dir.path().c_str(), 0755);
    return words;
}

}  // namespace trelko::testing
