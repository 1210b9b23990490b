// Files that fill up, are missing, cannot be written, or change while the
// program works on them: whatever happens, an old file is either replaced
// whole or left as it was, nothing of the writing is left behind, and the
// failure is reported with the message and exit status it calls for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/config/config.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::ConfigFile;
using testing::dos;
using testing::FixedClock;
using testing::InDir;
using testing::KeysExhausted;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::ScriptedKeys;
using testing::ScriptedSetup;
using testing::TempDir;
using testing::write_file;

// Twelve callers and an event of a small board.
const std::string kLog = KALLOBEE_FIXTURES "/faults/ACTIVITY.LOG";

std::string config_text(const std::string& outpath, const std::string& actpath = "ACTIVITY.LOG",
                        const std::string& title = "Gullrock Point Callers", int count = 10) {
    return ConfigFile{.title_bar = title,
                      .actpath = actpath,
                      .outpath = outpath,
                      .pause = "YES",
                      .count = std::to_string(count)}
        .text();
}

// A board directory: the log, BOARD.CFG writing the bulletin to `outpath`,
// and the state file naming it.
void board(const TempDir& dir, const std::string& outpath, const std::string& actpath = "ACTIVITY.LOG") {
    std::filesystem::copy_file(kLog, dir / "ACTIVITY.LOG");
    write_file(dir / "BOARD.CFG", config_text(outpath, actpath));
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// The bulletin of the board when nothing goes wrong.
std::string good_bulletin() {
    TempDir dir;
    board(dir, "LASTCALL.BBS");
    EXPECT_EQ(run(dir, "BOARD.CFG").status, 0);
    return read_file(dir / "LASTCALL.BBS");
}

// Every name in `dir`, hidden ones too, sorted: a temporary file left behind
// shows here.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file size limit on this process, which makes a write fail as a full disk
// does. The signal the limit raises is ignored, as the program's main ignores
// it; both are put back at the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*handler_)(int) = SIG_DFL;
};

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

struct Capture : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// ------------------------------------------------------------ full disk --

TEST(FullDisk, ANewBulletinThatDoesNotFitLeavesNoFileBehind) {
    TempDir dir;
    board(dir, "LASTCALL.BBS");
    const auto before = names_in(dir.path());
    const Outcome o = run(dir, "BOARD.CFG", "ulimit -f 1;");  // 1 KB, less than the bulletin
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kallobee: Unable to write 'LASTCALL.BBS': File too large\n");
    EXPECT_EQ(names_in(dir.path()), before);
}

// A disk so full that not even an empty file can be made beside the old
// bulletin: every inode taken and every block used, on a small file system
// mounted in a namespace of the test's own. Writing over the old bulletin in
// place would lose it, since the new one, of 90 callers, needs more room than
// the old one frees.
TEST(FullDisk, NoRoomEvenForAnEmptyFileLeavesTheOldBulletin) {
    TempDir dir;
    board(dir, "disk/LASTCALL.BBS");
    std::filesystem::copy_file(KALLOBEE_FIXTURES "/run/ACTIVITY.LOG", dir / "ACTIVITY.LOG",
                               std::filesystem::copy_options::overwrite_existing);
    write_file(dir / "BOARD.CFG", config_text("disk/LASTCALL.BBS", "ACTIVITY.LOG", "Harbor Light", 90));
    std::filesystem::create_directory(dir / "disk");
    write_file(dir / "full.sh", R"(cd "$1" || exit 99
# Three inodes: the file system's root, the old bulletin and the filler.
mount -t tmpfs -o size=64k,nr_inodes=3 tmpfs disk || exit 99
printf 'an older bulletin\r\n' > disk/LASTCALL.BBS
dd if=/dev/zero of=disk/FILL bs=4k
: > disk/PROBE && exit 98
"$2" BOARD.CFG </dev/null >stdout.txt 2>stderr.txt
echo $? > status.txt
ls -A disk > names.txt
cat disk/LASTCALL.BBS > after.txt
)");
    const int raw = std::system(("unshare -rm bash '" + (dir / "full.sh") + "' '" + dir.path().string() +
                                 "' '" KALLOBEE_BINARY "' 2>/dev/null")
                                    .c_str());
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 98) GTEST_SKIP() << "the small file system still takes a new file";
    if (!std::filesystem::exists(dir / "status.txt")) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(read_file(dir / "status.txt"), "1\n");
    EXPECT_EQ(read_file(dir / "stdout.txt"), "");
    EXPECT_EQ(read_file(dir / "stderr.txt"), "kallobee: Unable to write 'disk/LASTCALL.BBS': No space left on device\n");
    EXPECT_EQ(read_file(dir / "after.txt"), "an older bulletin\r\n");
    EXPECT_EQ(read_file(dir / "names.txt"), "FILL\nLASTCALL.BBS\n");
}

// Makes a mount namespace of this process's own (in a user namespace of its
// own where it is not root) and mounts a tmpfs of `size` on `dir` there.
bool own_small_disk(const std::string& dir, const char* size) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
}

// Makes every fallocate of this process fail as on a file system that
// cannot reserve room.
bool fallocate_unsupported() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A file written in place on a full disk: room for the new text is taken
// first, and where the file system cannot reserve room, the part of the new
// text beyond the old end is written first, where it changes none of the
// old bytes, and cut back when it does not fit. Either way the old file
// stays as it was. Written in a child process, on a small disk of its own;
// the child's exit status says what it found.
TEST(FullDisk, AFileWrittenInPlaceOnAFullDiskStaysAsItWas) {
    enum Found { kAsItShouldBe, kNoDisk, kNoFilter, kNotReported, kOldChanged, kNotWritten, kNotShown };
    const std::vector<const char*> meaning = {
        "",
        "",
        "",
        "the failed write was not reported as No space left on device",
        "the old file was changed",
        "the new text was not written when it fitted",
        "the second name does not show the new text",
    };
    const std::string old = "an older bulletin\r\n";
    std::string text;
    for (int i = 0; i < 400; ++i) text += "a line of the new bulletin, number " + std::to_string(i) + "\n";
    for (const bool can_reserve : {true, false}) {
        SCOPED_TRACE(can_reserve ? "a file system that reserves room" : "a file system that cannot reserve room");
        TempDir dir;
        std::filesystem::create_directory(dir / "disk");
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!own_small_disk(dir / "disk", "size=64k")) ::_exit(kNoDisk);
            // A second name makes the file one that is written in place.
            write_file(dir / "disk/LASTCALL.BBS", old);
            if (::link((dir / "disk/LASTCALL.BBS").c_str(), (dir / "disk/CALLERS.BBS").c_str()) != 0) ::_exit(kNoDisk);
            {
                const int fill = ::open((dir / "disk/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
                const std::string block(4096, 'f');
                while (::write(fill, block.data(), block.size()) > 0) {
                }
                ::close(fill);
            }
            if (!can_reserve && !fallocate_unsupported()) ::_exit(kNoFilter);
            TextFile out;
            if (!out.open(dir / "disk/LASTCALL.BBS", "wt")) ::_exit(kNotReported);
            out.write(text);
            if (out.close() != FileError::write || out.error() != ENOSPC) ::_exit(kNotReported);
            if (read_file(dir / "disk/LASTCALL.BBS") != old) ::_exit(kOldChanged);
            ::unlink((dir / "disk/FILL").c_str());
            if (!out.open(dir / "disk/LASTCALL.BBS", "wt")) ::_exit(kNotWritten);
            out.write(text);
            if (out.close() != FileError::none || read_file(dir / "disk/LASTCALL.BBS") != dos(text))
                ::_exit(kNotWritten);
            if (read_file(dir / "disk/CALLERS.BBS") != dos(text)) ::_exit(kNotShown);
            ::_exit(kAsItShouldBe);
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw)) << "status " << raw;
        const int found = WEXITSTATUS(raw);
        if (found == kNoDisk) GTEST_SKIP() << "no file system of its own can be mounted here";
        if (found == kNoFilter) GTEST_SKIP() << "no system call can be made to fail here";
        ASSERT_LT(found, static_cast<int>(meaning.size())) << "status " << found;
        EXPECT_EQ(found, kAsItShouldBe) << meaning[static_cast<std::size_t>(found)];
    }
}

TEST(FullDisk, ConfigurationAndStateFilesStayAsTheyWere) {
    const std::string old_file = "an older BOARD.CFG\r\n";
    {
        // The save dialog under a new name: reported, no file of that name,
        // and Esc goes back to the name of the file that exists.
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", old_file);
        Console con;
        ScriptedKeys keys;
        con.set_keys(&keys);
        FixedClock clock;
        Kit kit(con, clock);
        Config cfg;
        cfg.config = "BOARD.CFG";
        keys.type("spare").enter().alt_s().esc();
        {
            FileSizeLimit limit(16);
            save(kit, cfg);
        }
        EXPECT_EQ(con.row_bytes(24).substr(0, 35), " ERROR: Unable to write: SPARE.CFG.");
        EXPECT_EQ(cfg.config, "BOARD.CFG");
        EXPECT_EQ(read_file("BOARD.CFG"), old_file);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"BOARD.CFG"});
    }
    {
        // The state file written when the setup program is left.
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("trelko.ini", "OLDNAME.CFG\r\n");
        Console con;
        Capture out;
        con.set_stdout(&out);
        ScriptedKeys keys;
        con.set_keys(&keys);
        FixedClock clock;
        Kit kit(con, clock);
        Config cfg;
        cfg.config = "BOARD.CFG";
        FileList files({"BOARD.CFG"});
        keys.type("x");
        {
            FileSizeLimit limit(4);
            EXPECT_THROW(main_menu(kit, cfg, files), FatalStop);
        }
        EXPECT_EQ(out.text, "\a");
        EXPECT_EQ(con.row_bytes(14).substr(0, 35), "ERROR: Unable to write: trelko.ini.");
        EXPECT_EQ(read_file("trelko.ini"), "OLDNAME.CFG\r\n");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"BOARD.CFG", "trelko.ini"}));
    }
}

// ------------------------------------------------- where the bulletin goes --

TEST(BulletinPlace, APlaceThatCannotHoldItStopsTheRunAndMakesNothing) {
    struct Case {
        const char* what;
        std::string outpath;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a directory that does not exist", "NOSUCH/LASTCALL.BBS",
         "kallobee: Unable to open 'NOSUCH/LASTCALL.BBS': No such file or directory\n"},
        {"a path under a regular file", "ACTIVITY.LOG/LASTCALL.BBS",
         "kallobee: Unable to open 'ACTIVITY.LOG/LASTCALL.BBS': Not a directory\n"},
        {"a device that is always full", "/dev/full", "kallobee: Unable to write '/dev/full': No space left on device\n"},
        // A path left empty in the general form: there is no file to open.
        {"no name at all", "", "kallobee: Unable to open '': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.outpath);
        const auto before = names_in(dir.path());
        const Outcome o = run(dir, "BOARD.CFG");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(names_in(dir.path()), before);
    }
}

// The bulletin named by a symbolic link to a file not made yet: it is made
// where the link points, as a plain open would make it, and the links stay.
TEST(BulletinPlace, ALinkToABulletinNotYetMade) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // (link, where it points)
        std::string made;                                          // "" when the run stops
        std::string reason = "";                                   // why it stops
    };
    const std::vector<Case> cases = {
        {"a link into another directory", {{"LASTCALL.BBS", "text/LASTCALL.BBS"}}, "text/LASTCALL.BBS"},
        {"a link to a link, each relative to its own directory",
         {{"LASTCALL.BBS", "text/CURRENT.BBS"}, {"text/CURRENT.BBS", "../pub/LASTCALL.BBS"}}, "pub/LASTCALL.BBS"},
        {"a link into a directory that does not exist", {{"LASTCALL.BBS", "gone/LASTCALL.BBS"}}, "",
         "No such file or directory"},
        {"links in a circle", {{"LASTCALL.BBS", "text/CURRENT.BBS"}, {"text/CURRENT.BBS", "../LASTCALL.BBS"}}, "",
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
                EXPECT_EQ(o.err, "kallobee: Unable to open 'LASTCALL.BBS': " + c.reason + "\n");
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
            e.is_symlink() ? "-> " + std::filesystem::read_symlink(e.path()).string()
                           : e.is_regular_file() ? read_file(e.path()) : "(directory)";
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
        std::string err;                            // "" when the bulletin is written
        std::string arg = "BOARD.CFG";
    };
    const auto nothing = [](const TempDir&) {};
    const std::vector<Case> cases = {
        {"the log", "ACTIVITY.LOG", nothing, "kallobee: Unable to open 'ACTIVITY.LOG': it is the activity log\n"},
        {"the log's name in another case", "activity.Log", nothing,
         "kallobee: Unable to open 'activity.Log': it is the activity log\n"},
        {"the log through a directory", "pub/../ACTIVITY.LOG",
         [](const TempDir& d) { std::filesystem::create_directory(d / "pub"); },
         "kallobee: Unable to open 'pub/../ACTIVITY.LOG': it is the activity log\n"},
        {"a symbolic link to the log", "PUBLIC.BBS",
         [](const TempDir& d) { std::filesystem::create_symlink("ACTIVITY.LOG", d / "PUBLIC.BBS"); },
         "kallobee: Unable to open 'PUBLIC.BBS': it is the activity log\n"},
        {"a hard link to the log", "PUBLIC.BBS",
         [](const TempDir& d) { std::filesystem::create_hard_link(d / "ACTIVITY.LOG", d / "PUBLIC.BBS"); },
         "kallobee: Unable to open 'PUBLIC.BBS': it is the activity log\n"},
        {"the log, which holds no caller", "ACTIVITY.LOG",
         [](const TempDir& d) { write_file(d / "ACTIVITY.LOG", dos("----\n10:00 EVENT nightly 11/02/94\n")); },
         "kallobee: No available data for output\n"},
        {"the configuration file", "BOARD.CFG", nothing,
         "kallobee: Unable to open 'BOARD.CFG': it is the configuration file\n"},
        {"the configuration file's name in another case", "board.cfg", nothing,
         "kallobee: Unable to open 'board.cfg': it is the configuration file\n"},
        {"the state file", "trelko.ini", nothing, "kallobee: Unable to open 'trelko.ini': it is the state file\n"},
        {"the state file's name in another case", "TRELKO.INI", nothing,
         "kallobee: Unable to open 'TRELKO.INI': it is the state file\n"},
        // Where one file is two of them, the first in the order log,
        // configuration, state file is named.
        {"a configuration that is the log too", "BOARD.CFG",
         [](const TempDir& d) {
             write_file(d / "BOARD.CFG", config_text("BOARD.CFG", "BOARD.CFG") + read_file(kLog));
         },
         "kallobee: Unable to open 'BOARD.CFG': it is the activity log\n"},
        {"a configuration that is the state file too", "trelko.ini",
         [](const TempDir& d) { write_file(d / "trelko.ini", config_text("trelko.ini")); },
         "kallobee: Unable to open 'trelko.ini': it is the configuration file\n", "trelko.ini"},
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
    EXPECT_EQ(con.row_bytes(14).substr(0, 38), "ERROR: Unable to open: activity.log.  ");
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
    EXPECT_TRUE(o.err == "kallobee: Unable to open 'new/LASTCALL.BBS': Permission denied\n" ||
                o.err == "kallobee: Unable to open 'new/LASTCALL.BBS': Operation not permitted\n")
        << o.err;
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
        {"a directory that takes no new files", "old/LASTCALL.BBS",
         [](const TempDir& d, const std::string& old) {
             std::filesystem::create_directory(d / "old");
             write_file(d / "old/LASTCALL.BBS", old);
             return std::make_unique<WriteProtect>(d / "old");
         },
         {"old/LASTCALL.BBS"}},
        {"a bulletin with a second name", "LASTCALL.BBS",
         [](const TempDir& d, const std::string& old) {
             std::filesystem::create_directory(d / "pub");
             write_file(d / "LASTCALL.BBS", old);
             std::filesystem::create_hard_link(d / "LASTCALL.BBS", d / "pub/CALLERS.BBS");
             return std::unique_ptr<WriteProtect>();
         },
         {"LASTCALL.BBS", "pub/CALLERS.BBS"}},
        {"a link to a name too long for a temporary name beside it", "LASTCALL.BBS",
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
            EXPECT_EQ(o.err, "kallobee: Unable to write '" + c.outpath + "': File too large\n");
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

// The shell words that run the program as nobody:nogroup, in the groups
// `groups` too (setpriv's list), or "" with the reason where that cannot be
// done. The board directory is opened to that user.
std::string as_nobody(const TempDir& dir, const std::string& groups, std::string& why) {
    if (::geteuid() != 0) {
        why = "only root can run the program as another user";
        return "";
    }
    const std::string words = "setpriv --reuid=nobody --regid=nogroup " +
                              (groups.empty() ? std::string("--clear-groups") : "--groups=" + groups);
    if (std::system(("bash -c '" + words + " test -x " KALLOBEE_BINARY "' >/dev/null 2>&1").c_str()) != 0) {
        why = "setpriv cannot run the program as nobody here";
        return "";
    }
    ::chmod(dir.path().c_str(), 0755);
    return words;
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

    Outcome o = run(dir, "BOARD.CFG", "ulimit -f 1; " + as);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kallobee: Unable to write 'pub/LASTCALL.BBS': File too large\n");
    EXPECT_EQ(read_file(dir / "pub/LASTCALL.BBS"), "an older bulletin\r\n");
    EXPECT_EQ(names_in(dir / "pub"), std::vector<std::string>{"LASTCALL.BBS"});

    o = run(dir, "BOARD.CFG", as);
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

        const Outcome o = run(dir, "BOARD.CFG", c.as_nobody ? as : "");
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

// ----------------------------------------------------------- signals --

// The signals that end the program, coming while a file is written, leave
// the old file as it was and no temporary file beside it, and the program
// ends as the signal ends it. The program's handler is installed in a child
// process, which writes and is ended by the signal before its close.
TEST(Signals, ASignalDuringAWriteLeavesNoTemporaryFile) {
    const std::string old = "an older bulletin\r\n";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        write_file(dir / "LASTCALL.BBS", old);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const struct rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
            ::setrlimit(RLIMIT_CORE, &no_core);
            catch_ending_signals();
            TextFile out;
            if (!out.open(dir / "LASTCALL.BBS", "wt")) ::_exit(2);
            for (int i = 0; i < 1000; ++i) out.write("a line of the new bulletin\n");
            ::raise(sig);
            ::_exit(3);  // not reached: the signal ends the process
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << "status " << raw;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"LASTCALL.BBS"});
        EXPECT_EQ(read_file(dir / "LASTCALL.BBS"), old);
    }
}

// ----------------------------------------------------------------- the log --

TEST(LogFile, ALogThatCannotBeReadStopsTheRunWithoutABulletin) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;  // makes LOG in the board directory
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d / "LOG"); },
         "kallobee: Unable to open 'LOG': Is a directory\n"},
        // Reading the program's own memory from address 0 fails at once: a
        // read error counts as the end of the log, which then holds no record.
        {"a file whose reads fail", [](const TempDir& d) { std::filesystem::create_symlink("/proc/self/mem", d / "LOG"); },
         "kallobee: No available data for output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, "LASTCALL.BBS", "LOG");
        c.make(dir);
        const Outcome o = run(dir, "BOARD.CFG");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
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
    const Outcome o = run(dir, "BOARD.CFG", as);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kallobee: Unable to open 'ACTIVITY.LOG': Permission denied\n");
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
std::vector<Seen> read_all(TextFile& fp, const std::function<void(int)>& between = [](int) {}) {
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
    std::string text;
    for (const char* who : {"Pip Arkwright", "Lio Fenner", "Suki Dray", "Rafe Amberley"})
        text += std::string(40, '-') + "\n15:20 " + who + " [20] - Saltmere, OV at 2400 bps 11/02/94\n      Read mail\n" +
                "      Logged: 6 min\n";
    return dos(text);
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
        {"emptied", [&](const std::string& path, off_t read) {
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
            TextFile fp(256);
            ASSERT_TRUE(fp.open(path, "r"));
            seen = read_all(fp, [&](int n) {
                if (n == 3) expected_log = c.change(path, read_so_far(path));
            });
        }
        ASSERT_FALSE(expected_log.empty());
        write_file(dir / "AS_READ.LOG", expected_log);
        TextFile ref;
        ASSERT_TRUE(ref.open(dir / "AS_READ.LOG", "r"));
        EXPECT_EQ(seen, read_all(ref));

        TextFile whole;
        ASSERT_TRUE(whole.open(kLog, "r"));
        const std::size_t at_first = read_all(whole).size();
        if (c.more)
            EXPECT_GT(seen.size(), at_first);
        else
            EXPECT_LT(seen.size(), at_first);
    }
}

// ---------------------------------------------- files that do not end --

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef UNDER_ADDRESS_SANITIZER
#define UNDER_ADDRESS_SANITIZER 0
#endif

// How a run of the program ended and the most memory it held.
struct Measured {
    int status;  // the exit status, or -1 when a signal ended it
    long peak_kb;
    std::string err;
};

// Runs the program in `dir` with `arg` as its argument and measures its peak
// resident size. Its memory is capped (the address space, or under the
// address sanitizer, which maps far more than it uses, the resident size) and
// an alarm ends it after a minute, so that a reader that does not stop fails
// the test instead of taking the machine's memory or time.
Measured run_measured(const TempDir& dir, const std::string& arg) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
#if UNDER_ADDRESS_SANITIZER
        const char* old = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(old != nullptr ? old : "") + ":hard_rss_limit_mb=512";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const struct rlimit space = {512L << 20, 512L << 20};
        ::setrlimit(RLIMIT_AS, &space);
#endif
        ::alarm(60);
        ::execl(KALLOBEE_BINARY, "kallobee", arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &raw, 0, &usage), pid);
    Measured m{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss, read_file(dir / "stderr.txt")};
    std::filesystem::remove(dir / "stdout.txt");
    std::filesystem::remove(dir / "stderr.txt");
    return m;
}

// A file of `head`, then NUL bytes up to `size` bytes in all (a hole that
// takes no room on the disk), then `tail`.
void sparse_file(const std::string& path, const std::string& head, off_t size, const std::string& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

// A configuration or state file read as it stands, a whole line at a time,
// made `kallobee /dev/zero` or a configuration of one 512 MB line take memory
// until the program was killed. Each is read up to a bound: the run ends as
// for a file that ends there, holding no more memory than a plain run.
TEST(EndlessFiles, AConfigurationOrStateFileWithoutEndIsReadUpToABound) {
    constexpr off_t kHalfGigabyte = off_t{512} << 20;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string arg;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        // Nothing but its first line is read: no log is named.
        {"the configuration is /dev/zero", [](const TempDir&) {}, "/dev/zero", 1,
         "kallobee: Unable to open '': No such file or directory\n"},
        {"a configuration whose first line is 512 MB",
         [](const TempDir& d) {
             sparse_file(d / "HUGE.CFG", "Gullrock Point Callers", kHalfGigabyte, config_text("LASTCALL.BBS"));
         },
         "HUGE.CFG", 1, "kallobee: Unable to open '': No such file or directory\n"},
        // A generation run reads the state file but does not use it.
        {"the state file is /dev/zero",
         [](const TempDir& d) {
             std::filesystem::remove(d / "trelko.ini");
             std::filesystem::create_symlink("/dev/zero", d / "trelko.ini");
         },
         "BOARD.CFG", 0, ""},
        {"a state file of one 512 MB line",
         [](const TempDir& d) { sparse_file(d / "trelko.ini", "BOARD.CFG", kHalfGigabyte, "\r\n"); }, "BOARD.CFG", 0,
         ""},
    };
    TempDir plain;
    board(plain, "LASTCALL.BBS");
    const Measured base = run_measured(plain, "BOARD.CFG");
    ASSERT_EQ(base.status, 0) << base.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, "LASTCALL.BBS");
        c.make(dir);
        const Measured m = run_measured(dir, c.arg);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.err, c.err);
        EXPECT_LT(m.peak_kb, base.peak_kb + 8 * 1024) << "a plain run holds " << base.peak_kb << " KB";
        if (c.status == 0) {
            EXPECT_TRUE(read_file(dir / "LASTCALL.BBS") == read_file(plain / "LASTCALL.BBS")) << "another bulletin";
        }
    }
}

// --------------------------------------------------- the setup program's files --

// Starts the program in the current directory, with `arg` as its argument
// if there is one; a setup run reads `keys`. Returns the exit status.
int start(Console& con, ScriptedKeys& keys, const char* arg = nullptr, DirSearch* files = nullptr) {
    CurrentDirectory here;
    ScriptedSetup host(keys, files != nullptr ? *files : here);
    const char* argv[] = {"kallobee", arg};
    testing::StringSink out, err;
    return run_program(con, arg == nullptr ? 1 : 2, argv, host, TextOutput{out, err});
}

ScriptedKeys& to_save_dialog(ScriptedKeys& k) { return k.down().down().down().down().enter(); }

// A setup run that opens the save dialog and waits there: rows 11 and 12
// show the name and the title of the configuration it started with.
std::string started_with() {
    Console con;
    ScriptedKeys keys;
    to_save_dialog(keys);
    EXPECT_THROW(start(con, keys), KeysExhausted);
    auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    return trimmed(con.row_bytes(11).substr(16, 56)) + " | " + trimmed(con.row_bytes(12).substr(16, 56));
}

// Names of one to eight characters, and a ninth typed past the field, whose
// key begins the title: each file is written, the state file names it, and
// the next start loads it.
TEST(SetupFiles, ASavedNameOfEveryLengthComesBackAtTheNextStart) {
    const std::string letters = "abcdefghi";
    for (std::size_t len = 1; len <= letters.size(); ++len) {
        SCOPED_TRACE(len);
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("trelko.ini", "BOARD.CFG\r\n");
        std::string name = letters.substr(0, std::min<std::size_t>(len, 8));
        for (char& ch : name) ch = static_cast<char>(ch - 'a' + 'A');
        name += ".CFG";
        const std::string title = len > 8 ? "i" : "Gullrock Point Callers";

        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type(letters.substr(0, len));
        if (len != 8) keys.enter();  // the eighth letter ends the edit; past it, Enter ends the title's
        keys.alt_s().type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(read_file("trelko.ini"), name + "\r\n");
        Config saved;
        ASSERT_EQ(read_config(saved, name), FileError::none);
        EXPECT_EQ(saved.title_bar, title);
        EXPECT_EQ(saved.total, 10);
        EXPECT_EQ(started_with(), name + " | " + title);
    }
}

// The picker lists names of up to twelve characters, all a configuration
// name holds; the one picked is recorded at the exit, in upper case, and
// found again at the next start.
TEST(SetupFiles, APickedNameOfTwelveCharactersComesBackAtTheNextStart) {
    for (const std::string picked : {"ABCDEFGH.CFG", "nightowl.cfg"}) {
        SCOPED_TRACE(picked);
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file(picked, config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Picked " + picked));
        write_file("ABCDEFGHI.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Thirteen"));
        write_file("trelko.ini", "BOARD.CFG\r\n");
        FileList files({"BOARD.CFG", "ABCDEFGHI.CFG", picked});  // the second is not listed

        Console con;
        ScriptedKeys keys;
        keys.down().down().down().enter().down().enter().type("x");
        EXPECT_EQ(start(con, keys, nullptr, &files), 1);
        EXPECT_TRUE(keys.empty());
        std::string upper = picked;
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(read_file("trelko.ini"), upper + "\r\n");
        EXPECT_EQ(started_with(), upper + " | Picked " + picked);
    }
}

// A name with a control character in it can be made on this system, never on
// the one the configuration names come from: the line feed or carriage
// return in it would move the picker's writing off its row and out of its
// box. Such names are not listed.
TEST(SetupFiles, NamesWithControlCharactersAreNotListed) {
    TempDir dir;
    InDir in(dir.path());
    const std::vector<std::string> names = {"\rCR.CFG", "L\nF.CFG", "T\tAB.CFG", std::string("N\x7F.CFG"), "PLAIN.CFG"};
    for (const std::string& name : names) write_file(name, config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Any"));
    FileList files(names);
    Console con;
    ScriptedKeys keys;
    con.set_keys(&keys);
    FixedClock clock;
    Kit kit(con, clock);
    Config cfg;
    cfg.config = "BOARD.CFG";
    testing::paint_menu_screen(con, cfg.config);
    const auto before = con.cells();
    keys.down().enter();  // the last name: the only one listed
    load_cfg(kit, cfg, files);
    EXPECT_EQ(cfg.config, "PLAIN.CFG");
    for (int y = 2; y <= 23; ++y)  // row 1 has the clock
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) << x << "," << y;
    EXPECT_EQ(con.row_bytes(24).substr(66, 14), "   PLAIN.CFG  ");
}

// What the state file names decides where a setup run starts; a generation
// run takes its configuration from its argument and never looks at it.
TEST(SetupFiles, WhatTheStateFileNames) {
    struct Case {
        const char* what;
        std::string state;
        std::string setup;  // the save dialog's name and title, or the error on row 14
    };
    const std::vector<Case> cases = {
        {"a name of twelve characters", "ABCDEFGH.CFG\r\n", "ABCDEFGH.CFG | Twelve"},
        {"a name of thirteen characters is cut to twelve", "ABCDEFGHI.CFG\r\n",
         "ERROR: Unable to open: ABCDEFGHI.CF."},
        {"a file that does not exist opens as a new one", "MISSING.CFG\r\n", "MISSING.CFG | Last Callers"},
        {"no name at all", "", "ERROR: Unable to open: ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        InDir in(dir.path());
        std::filesystem::copy_file(kLog, "ACTIVITY.LOG");
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("ABCDEFGH.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Twelve"));
        write_file("ABCDEFGHI.CFG", config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Thirteen"));
        write_file("trelko.ini", c.state);

        if (c.setup.starts_with("ERROR: ")) {
            Console con;
            ScriptedKeys keys;
            EXPECT_EQ(start(con, keys), 1);
            EXPECT_EQ(con.row_bytes(14).substr(0, c.setup.size()), c.setup);
        } else {
            EXPECT_EQ(started_with(), c.setup);
        }
        EXPECT_EQ(read_file("trelko.ini"), c.state);

        Console con;
        ScriptedKeys keys;
        EXPECT_EQ(start(con, keys, "BOARD.CFG"), 0);
        EXPECT_EQ(read_file("LASTCALL.BBS"), good_bulletin());
        EXPECT_EQ(read_file("trelko.ini"), c.state);
    }
}

// The setup program run in a directory that takes no new files: a save
// under a new name cannot be made and is reported, the file it started with
// is written over in place, and so is the state file at the exit, unless it
// cannot be written either.
TEST(SetupFiles, ADirectoryThatTakesNoNewFiles) {
    TempDir dir;
    write_file(dir / "BOARD.CFG", config_text("LASTCALL.BBS"));
    write_file(dir / "trelko.ini", "board.cfg\r\n");
    WriteProtect protect(dir.path().string());
    if (!protect.ok()) GTEST_SKIP() << "no directory can be write-protected here";
    SCOPED_TRACE(protect.how());
    InDir in(dir.path());
    const auto before = names_in(dir.path());
    {
        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type("spare").enter().alt_s();
        EXPECT_THROW(start(con, keys), KeysExhausted);  // the dialog stays open
        EXPECT_EQ(con.row_bytes(24).substr(0, 34), " ERROR: Unable to open: SPARE.CFG.");
    }
    {
        Console con;
        ScriptedKeys keys;
        to_save_dialog(keys).type("spare").enter().alt_s().esc();
        keys.enter().down().type("Written in place").enter().alt_s();  // the highlight stayed on the entry
        keys.type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(read_file("BOARD.CFG"), config_text("LASTCALL.BBS", "ACTIVITY.LOG", "Written in place"));
        EXPECT_EQ(read_file("trelko.ini"), "BOARD.CFG\r\n");
        EXPECT_EQ(names_in(dir.path()), before);
    }
    {
        write_file("trelko.ini", "board.cfg\r\n");
        WriteProtect state("trelko.ini");
        ASSERT_TRUE(state.ok());
        Console con;
        ScriptedKeys keys;
        keys.type("x");
        EXPECT_EQ(start(con, keys), 1);
        EXPECT_EQ(con.row_bytes(14).substr(0, 34), "ERROR: Unable to open: trelko.ini.");
        EXPECT_EQ(read_file("trelko.ini"), "board.cfg\r\n");
        EXPECT_EQ(names_in(dir.path()), before);
    }
}

}  // namespace
}  // namespace trelko
