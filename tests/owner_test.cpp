// A run as root in a board user's directory: the files it makes there go to
// that user, so that the board's own runs can write them afterwards; the
// files that existed keep their owners; and no link or name that the user
// put in the way makes root give away, or write, a file elsewhere. Only root
// can run these; they skip without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/asuser.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/config/config.hpp"
#include "trelko/platform/owner.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

namespace trelko {
namespace {

using testing::ConfigFile;
using testing::InDir;
using testing::read_file;
using testing::TempDir;
using testing::User;
using testing::write_file;

struct Owned {
    uid_t uid;
    gid_t gid;
    mode_t mode;  // the permission and set-id bits
};

Owned owned(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Said : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

mode_t umask_now() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A scratch directory that the unprivileged user can reach, holding a copy
// of the program (bin/kallobee), the board directory (board/, the user's,
// with the user's log, configuration and state file) and a directory of
// root's (elsewhere/) that the user may not write.
class RootBoard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const auto found = testing::unprivileged_user(why);
        if (!found) GTEST_SKIP() << why;
        user = *found;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        for (const char* d : {"board", "elsewhere"}) std::filesystem::create_directory(scratch / d);
        testing::program_copy_in(scratch.path());
        board = scratch / "board";
        std::filesystem::copy_file(KALLOBEE_FIXTURES "/run/ACTIVITY.LOG", board + "/ACTIVITY.LOG");
        configure("LASTCALL.BBS");
        write_file(board + "/trelko.ini", "BOARD.CFG\r\n");
        for (const char* f : {"", "/ACTIVITY.LOG", "/BOARD.CFG", "/trelko.ini"}) give(board + f);
        ASSERT_EQ(::chmod(board.c_str(), 0755), 0);
    }

    // BOARD.CFG writes the bulletin to `outpath`.
    void configure(const std::string& outpath) {
        write_file(board + "/BOARD.CFG", ConfigFile{.title_bar = "Harbor Light", .outpath = outpath}.text());
        give(board + "/BOARD.CFG");
    }

    void give(const std::string& path) const { ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path; }

    // Runs the copied program in the board directory, as root or as the
    // board's user; its status and standard error.
    struct Ran {
        int status;
        std::string err;
    };
    Ran run(const std::string& args, bool as_user = false) const {
        const std::string as = as_user ? "setpriv --reuid=" + std::to_string(user.uid) +
                                             " --regid=" + std::to_string(user.gid) + " --clear-groups "
                                       : "";
        const std::string err = scratch / "stderr.txt";
        const int raw = std::system(("cd '" + board + "' && " + as + "../bin/kallobee " + args +
                                     " </dev/null >/dev/null 2>'" + err + "'")
                                        .c_str());
        Ran r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
        std::filesystem::remove(err);
        return r;
    }

    // Does `what` as the board's user, through a shell in the board directory.
    void as_the_user(const std::string& what) const {
        const std::string cmd = "cd '" + board + "' && setpriv --reuid=" + std::to_string(user.uid) +
                                " --regid=" + std::to_string(user.gid) + " --clear-groups sh -c '" + what + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << what;
    }

    User user{};
    TempDir scratch;
    std::string board;
};

TEST_F(RootBoard, ANewBulletinGoesToTheBoardsUserWhoCanWriteItThen) {
    Ran r = run("BOARD.CFG");
    ASSERT_EQ(r.status, 0) << r.err;
    const Owned o = owned(board + "/LASTCALL.BBS");
    EXPECT_EQ(o.uid, user.uid);
    EXPECT_EQ(o.gid, user.gid);
    EXPECT_EQ(o.mode, 0666 & ~umask_now());  // no set-id bit
    EXPECT_EQ(names_in(board), (std::vector<std::string>{"ACTIVITY.LOG", "BOARD.CFG", "LASTCALL.BBS", "trelko.ini"}));

    // The board's own run replaces it; root's next run keeps it the user's.
    write_file(board + "/LASTCALL.BBS", "");
    r = run("BOARD.CFG", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(board + "/LASTCALL.BBS"), "");
    r = run("BOARD.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(owned(board + "/LASTCALL.BBS").uid, user.uid);
}

TEST_F(RootBoard, InitMakesTheUsersFiles) {
    std::filesystem::remove(board + "/trelko.ini");
    const Ran r = run("--init=weekly");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"/trelko.ini", "/WEEKLY.CFG"}) {
        EXPECT_EQ(owned(board + f).uid, user.uid) << f;
        EXPECT_EQ(owned(board + f).gid, user.gid) << f;
    }
}

// Between root's runs the user swaps the bulletin for a symbolic link, or its
// directory for one: the run becomes the board's user, so the link leads
// only where the user may write, and root's directory takes nothing.
TEST_F(RootBoard, ALinkSwappedInBetweenRunsGivesTheUserNothingElsewhere) {
    const std::string elsewhere = scratch / "elsewhere";
    ASSERT_EQ(run("BOARD.CFG").status, 0);
    ASSERT_EQ(owned(board + "/LASTCALL.BBS").uid, user.uid);
    write_file(elsewhere + "/ROOTS", "root's own\n");
    const std::string denied = "kallobee: Unable to write the bulletin 'LASTCALL.BBS' (BOARD.CFG, line 3) in " + board +
                               ": Permission denied (as " + user.name + ", the board's owner)\n";

    // To a file not there yet, in root's directory, and to a file of root's.
    for (const char* target : {"PLANTED", "ROOTS"}) {
        SCOPED_TRACE(target);
        as_the_user(std::string("rm -f LASTCALL.BBS && ln -s ../elsewhere/") + target + " LASTCALL.BBS");
        const Ran r = run("BOARD.CFG");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, denied);
    }
    EXPECT_EQ(read_file(elsewhere + "/ROOTS"), "root's own\n");
    EXPECT_EQ(owned(elsewhere + "/ROOTS").uid, 0u);
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"ROOTS"});

    // The bulletin's directory swapped for a link to root's directory.
    configure("pub/LASTCALL.BBS");
    as_the_user("rm LASTCALL.BBS && mkdir pub");
    ASSERT_EQ(run("BOARD.CFG").status, 0);
    EXPECT_EQ(owned(board + "/pub/LASTCALL.BBS").uid, user.uid);
    as_the_user("mv pub pub.old && ln -s ../elsewhere pub");
    const Ran r = run("BOARD.CFG");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kallobee: Unable to write the bulletin 'pub/LASTCALL.BBS' (BOARD.CFG, line 3) in " + board +
                         ": Permission denied (as " + user.name + ", the board's owner)\n");
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"ROOTS"});
}

// The cases of the rule, run in this process as root: the new bulletin in
// `pub/` under the board, the owner and mode of `pub/` as given.
TEST_F(RootBoard, TheDirectoryDecides) {
    struct Case {
        const char* what;
        bool users;    // pub/ is the user's (else root's)
        mode_t mode;   // of pub/
        bool existed;  // a bulletin of root's was there
        bool given;    // the bulletin is the user's afterwards
    };
    const std::vector<Case> cases = {
        {"the user's directory", true, 0755, false, true},
        {"writable by the user's group too", true, 0775, false, true},
        {"writable by everyone", true, 0777, false, false},
        {"sticky", true, 01755, false, false},
        {"root's directory", false, 0755, false, false},
        {"a bulletin that existed", true, 0755, true, false},
    };
    configure("pub/LASTCALL.BBS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pub = board + "/pub";
        std::filesystem::remove_all(pub);
        std::filesystem::create_directory(pub);
        if (c.users) give(pub);
        ASSERT_EQ(::chmod(pub.c_str(), c.mode), 0);
        if (c.existed) write_file(pub + "/LASTCALL.BBS", "an older bulletin\r\n");
        InDir in(board);
        Console con;
        Config cfg;
        const RunResult result = generate(con, cfg, "BOARD.CFG");
        const Owned o = owned(pub + "/LASTCALL.BBS");
        EXPECT_EQ(o.uid, c.given ? user.uid : 0u);
        EXPECT_EQ(o.gid, c.given ? user.gid : 0u);
        EXPECT_EQ(result.owner, c.given ? user.name + ":" + user.group : "");
        EXPECT_EQ(result.owner_left, "");
        EXPECT_EQ(names_in(pub), std::vector<std::string>{"LASTCALL.BBS"});
    }
}

// In this process the run stays root (nothing becomes the user): a link of
// the user's is never followed, wherever it leads, nor is a second name
// that the user made of a file of root's written; a link of root's own is.
TEST_F(RootBoard, LinksAndSecondNames) {
    const std::string elsewhere = scratch / "elsewhere";
    const std::string theirs = scratch / "theirs";  // another directory of the user's
    std::filesystem::create_directory(theirs);
    give(theirs);
    write_file(elsewhere + "/ROOTS", "root's own\n");
    write_file(elsewhere + "/USERS", "the user's own\n");
    give(elsewhere + "/USERS");
    const std::string bulletin = board + "/LASTCALL.BBS";
    const auto users_link = [&](const std::string& to) {
        std::filesystem::create_symlink(to, bulletin);
        give(bulletin);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string file;  // where the bulletin goes, or the file refused
        std::string refusal;
        uid_t uid;  // of `file` afterwards
    };
    const std::string link = "it leads through a link of another user";
    const std::vector<Case> cases = {
        {"the user's link to a new file in another of the user's directories", [&] { users_link(theirs + "/NEW.BBS"); },
         theirs + "/NEW.BBS", link, 0},
        {"the user's link to a new file in root's directory", [&] { users_link(elsewhere + "/NEW.BBS"); },
         elsewhere + "/NEW.BBS", link, 0},
        {"the user's link to a file of the user's", [&] { users_link(elsewhere + "/USERS"); }, elsewhere + "/USERS",
         link, user.uid},
        {"the user's link to a file of root's", [&] { users_link(elsewhere + "/ROOTS"); }, elsewhere + "/ROOTS", link,
         0},
        {"a second name of a file of root's",
         [&] { std::filesystem::create_hard_link(elsewhere + "/ROOTS", bulletin); }, elsewhere + "/ROOTS",
         "it is a second name of another user's file", 0},
        {"root's own link to a file of root's",
         [&] { std::filesystem::create_symlink(elsewhere + "/ROOTS", bulletin); }, elsewhere + "/ROOTS", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(elsewhere + "/ROOTS", "root's own\n");
        std::filesystem::remove(bulletin);
        c.make();
        const std::string before = std::filesystem::exists(c.file) ? read_file(c.file) : "";
        InDir in(board);
        Console con;
        Said err;
        con.set_stderr(&err);
        Config cfg;
        if (!c.refusal.empty()) {
            EXPECT_THROW(generate(con, cfg, "BOARD.CFG"), FatalStop);
            EXPECT_EQ(err.text, "kallobee: Unable to write the bulletin 'LASTCALL.BBS' (BOARD.CFG, line 3) in " +
                                    board + ": " + c.refusal + "\n");
            EXPECT_STARTS_WITH(con.row_bytes(14), "ERROR: Unable to write: LASTCALL.BBS.");
            EXPECT_EQ(std::filesystem::exists(c.file) ? read_file(c.file) : "", before);
        } else {
            generate(con, cfg, "BOARD.CFG");
            EXPECT_NE(read_file(c.file), before);
        }
        if (std::filesystem::exists(c.file)) {
            EXPECT_EQ(owned(c.file).uid, c.uid);
        }
        // Nothing else made, no temporary file left anywhere.
        EXPECT_EQ(names_in(board),
                  (std::vector<std::string>{"ACTIVITY.LOG", "BOARD.CFG", "LASTCALL.BBS", "trelko.ini"}));
        EXPECT_EQ(names_in(elsewhere), (std::vector<std::string>{"ROOTS", "USERS"}));
        EXPECT_TRUE(names_in(theirs).empty());
    }
}

// Makes every fchown of this process fail as root squash on NFS makes it.
bool fchown_refused() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchown, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the file cannot be given away, it stays root's and the run goes on;
// the result says why. Run in a child, which the filter is put on.
TEST_F(RootBoard, AFileThatCannotBeGivenStaysRootsAndTheRunSucceeds) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!fchown_refused()) ::_exit(2);
        std::string said;
        try {
            InDir in(board);
            Console con;
            Config cfg;
            const RunResult result = generate(con, cfg, "BOARD.CFG");
            said = "owner '" + result.owner + "' left '" + result.owner_left + "'";
        } catch (const FatalStop&) {
            said = "stopped";
        }
        const bool sent = write_all(fds[1], said);
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 2) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(said, "owner '' left 'Operation not permitted'");
    EXPECT_EQ(owned(board + "/LASTCALL.BBS").uid, 0u);
}

// The configuration store's files: a configuration saved as a new file and
// a new state file go to the user; a state file that existed stays root's.
TEST_F(RootBoard, ConfigurationsAndTheStateFile) {
    InDir in(board);
    Config cfg = starting_config();
    ASSERT_EQ(write_config(cfg, "NEW.CFG"), FileError::none);
    EXPECT_EQ(owned(board + "/NEW.CFG").uid, user.uid);

    ASSERT_EQ(::lchown("trelko.ini", 0, 0), 0);
    cfg.config = "NEW.CFG";
    ASSERT_FALSE(save_ini(cfg).failed());
    EXPECT_EQ(owned(board + "/trelko.ini").uid, 0u);
    std::filesystem::remove("trelko.ini");
    ASSERT_FALSE(save_ini(cfg).failed());
    EXPECT_EQ(owned(board + "/trelko.ini").uid, user.uid);
    EXPECT_EQ(owned(board + "/trelko.ini").gid, user.gid);
}

TEST(OwnerNames, NamesWhereTheSystemKnowsThemElseNumbers) {
    EXPECT_EQ(owner_names(0, 0), "root:root");
    EXPECT_EQ(owner_names(4000001, 4000002), "4000001:4000002");
}

}  // namespace
}  // namespace trelko
