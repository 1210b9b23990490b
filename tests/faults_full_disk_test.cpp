// A disk that fills up while a file is written: the old bulletin,
// configuration or state file is left as it was, and nothing of the writing
// is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/faults.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/starts_with.hpp"
#include "trelko/config/config.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::board;
using testing::config_text;
using testing::dos;
using testing::InDir;
using testing::names_in;
using testing::Outcome;
using testing::read_file;
using testing::run;
using testing::SetupRig;
using testing::TempDir;
using testing::write_file;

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

struct Capture : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

TEST(FullDisk, ANewBulletinThatDoesNotFitLeavesNoFileBehind) {
    TempDir dir;
    board(dir, "LASTCALL.BBS");
    const auto before = names_in(dir.path());
    const Outcome o = run(dir, "BOARD.CFG", "ulimit -f 1;");  // 1 KB, less than the bulletin
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, testing::in_dir("kallobee: Unable to write the bulletin 'LASTCALL.BBS' (BOARD.CFG, line 3) in "
                                     "@DIR@: File too large\n",
                                     dir));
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
    EXPECT_EQ(
        read_file(dir / "stderr.txt"),
        testing::in_dir("kallobee: Unable to write the bulletin 'disk/LASTCALL.BBS' (BOARD.CFG, line 3) in @DIR@: "
                        "No space left on device\n",
                        dir));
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
            TextWriter out;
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
        SetupRig r;
        r.keys.type("spare").enter().alt_s().esc();
        {
            FileSizeLimit limit(16);
            save(r.kit, r.cfg);
        }
        EXPECT_STARTS_WITH(r.con.row_bytes(24), " ERROR: Unable to write: SPARE.CFG.");
        EXPECT_EQ(r.cfg.config, "BOARD.CFG");
        EXPECT_EQ(read_file("BOARD.CFG"), old_file);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"BOARD.CFG"});
    }
    {
        // The state file written when the setup program is left.
        TempDir dir;
        InDir in(dir.path());
        write_file("BOARD.CFG", config_text("LASTCALL.BBS"));
        write_file("trelko.ini", "OLDNAME.CFG\r\n");
        SetupRig r;
        Capture out;
        r.con.set_stdout(&out);
        FileList files({"BOARD.CFG"});
        r.keys.type("x");
        {
            FileSizeLimit limit(4);
            EXPECT_THROW(main_menu(r.kit, r.cfg, files), FatalStop);
        }
        EXPECT_EQ(out.text, "\a");
        EXPECT_STARTS_WITH(r.con.row_bytes(14), "ERROR: Unable to write: trelko.ini.");
        EXPECT_EQ(read_file("trelko.ini"), "OLDNAME.CFG\r\n");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"BOARD.CFG", "trelko.ini"}));
    }
}

}  // namespace
}  // namespace trelko
