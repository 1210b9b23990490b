// A run as root against names that another user plants and swaps: nothing
// outside what that user may reach is read, written or given away. The
// real program runs as root; the other user is nobody, and swaps names
// with renameat2(RENAME_EXCHANGE) in a loop while the runs go on. Only root
// can run these; they skip without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/asuser.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::ConfigFile;
using testing::read_file;
using testing::TempDir;
using testing::User;
using testing::write_file;

// What stat says of a file that must not change.
struct Kept {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    std::string bytes;
    bool operator==(const Kept&) const = default;
};

Kept kept(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {0, 0, 0, "(gone)"};
    return {st.st_uid, st.st_gid, st.st_mode, read_file(path)};
}

// Every name under `dir`, for telling that nothing was made there.
std::vector<std::string> tree(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch directory that nobody can reach: bin/kallobee (a copy of the
// program), board/ (root's, with the log, BOARD.CFG and trelko.ini), pub/
// (nobody's, where the bulletins go) and secret/ (root's alone, 0700,
// holding root-only files that must never change).
class RootRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        const auto found = testing::unprivileged_user(why);
        if (!found) GTEST_SKIP() << why;
        user = *found;
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        for (const char* d : {"board", "pub", "secret"}) std::filesystem::create_directory(scratch / d);
        testing::program_copy_in(scratch.path());
        std::filesystem::copy_file(KALLOBEE_FIXTURES "/run/ACTIVITY.LOG", scratch / "board/ACTIVITY.LOG");
        write_file(scratch / "board/trelko.ini", "BOARD.CFG\r\n");
        configure(scratch / "pub/LASTCALL.BBS");
        give(scratch / "pub");
        ASSERT_EQ(::chmod((scratch / "secret").c_str(), 0700), 0);
    }

    void configure(const std::string& outpath, const std::string& actpath = "ACTIVITY.LOG") const {
        write_file(scratch / "board/BOARD.CFG", ConfigFile{.actpath = actpath, .outpath = outpath}.text());
    }
    void give(const std::string& path) const { ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path; }
    // A root-only file in secret/.
    std::string secret(const std::string& name) const {
        std::string path = scratch / ("secret/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, "root's own " + name + "\n");
        ::chmod(path.c_str(), 0600);
        return path;
    }
    // A link of nobody's.
    void users_link(const std::string& target, const std::string& link) const {
        std::filesystem::create_symlink(target, link);
        give(link);
    }

    struct Ran {
        int status;
        std::string err;
    };
    Ran run(const std::string& args, const std::string& in = "board") const {
        return run_command("'" + scratch / "bin/kallobee" + "' " + args, in);
    }
    Ran run_command(const std::string& command, const std::string& in = "board") const {
        const std::string err = scratch / "stderr.txt";
        const int raw =
            std::system(("cd '" + scratch / in + "' && " + command + " </dev/null >/dev/null 2>'" + err + "'").c_str());
        Ran r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
        std::filesystem::remove(err);
        return r;
    }

    // Exchanges the names `a` and `b` as nobody, over and over, until stopped.
    pid_t start_swapping(const std::string& a, const std::string& b) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(3);
            for (;;) ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
        return pid;
    }
    static void stop(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    // Runs BOARD.CFG for two seconds while `a` and `b` are exchanged; the
    // outcomes by exit status.
    std::map<int, int> race(const std::string& a, const std::string& b) const {
        const pid_t swapper = start_swapping(a, b);
        std::map<int, int> outcomes;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) ++outcomes[run("BOARD.CFG").status];
        stop(swapper);
        return outcomes;
    }

    User user{};
    TempDir scratch;
};

std::string said(const std::map<int, int>& outcomes) {
    std::ostringstream out;
    for (const auto& [status, n] : outcomes) out << n << " runs ended with " << status << "; ";
    return out.str();
}

// A directory deep on the bulletin's way swapped for nobody's link to a
// tree of root's, between the look at the path and the writing: root holds
// each directory it passed, and follows no link of nobody's.
TEST_F(RootRun, ADirectorySwappedOnTheWayLeadsNowhereElse) {
    const std::string pub = scratch / "pub";
    std::filesystem::create_directories(pub + "/a/b/c/d");
    for (const char* d : {"/a", "/a/b", "/a/b/c", "/a/b/c/d"}) give(pub + d);
    const std::string target = secret("b/c/d/LASTCALL.BBS");
    users_link(scratch / "secret/b", pub + "/a/x");
    configure(pub + "/a/b/c/d/LASTCALL.BBS");
    const Kept before = kept(target);
    const std::vector<std::string> secrets = tree(scratch / "secret");

    const std::map<int, int> outcomes = race(pub + "/a/b", pub + "/a/x");
    SCOPED_TRACE(said(outcomes));
    int runs = 0;
    for (const auto& [status, n] : outcomes) runs += n;
    EXPECT_GT(runs, 10);
    EXPECT_EQ(kept(target), before);
    EXPECT_EQ(tree(scratch / "secret"), secrets);
}

// A bulletin with a second name, written in place, swapped for nobody's
// link to a file of root's.
TEST_F(RootRun, ASecondNameSwappedForALinkLeadsNowhereElse) {
    const std::string pub = scratch / "pub";
    write_file(pub + "/LASTCALL.BBS", "an older bulletin\r\n");
    give(pub + "/LASTCALL.BBS");
    std::filesystem::create_hard_link(pub + "/LASTCALL.BBS", pub + "/COPY.BBS");
    const std::string target = secret("passwd");
    users_link(target, pub + "/evil");
    const Kept before = kept(target);

    const std::map<int, int> outcomes = race(pub + "/LASTCALL.BBS", pub + "/evil");
    SCOPED_TRACE(said(outcomes));
    EXPECT_EQ(kept(target), before);
    EXPECT_EQ(tree(scratch / "secret"), std::vector<std::string>{target});
}

// Links of nobody's in a board of root's, each refused without a race; and
// what nobody owns makes the run nobody, which can do no harm.
TEST_F(RootRun, NoLinkOfAnotherUserIsFollowed) {
    const std::string pub = scratch / "pub";
    const std::string sticky = scratch / "sticky";
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string key = secret("key.pem");
    const std::string link = "it leads through a link of another user";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string args;
        std::string in;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a link of nobody's in a sticky directory",
         [&] {
             users_link(key, sticky + "/LASTCALL.BBS");
             configure(sticky + "/LASTCALL.BBS");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to write the bulletin '" + sticky + "/LASTCALL.BBS' (BOARD.CFG, line 3): " + link + "\n"},
        {"a directory link inside the bulletin's path",
         [&] {
             users_link(scratch / "secret", pub + "/sub");
             configure(pub + "/sub/key.pem");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to write the bulletin '" + pub + "/sub/key.pem' (BOARD.CFG, line 3): " + link + "\n"},
        {"a dangling link",
         [&] {
             users_link(scratch / "secret/profile.sh", pub + "/LASTCALL.BBS");
             configure(pub + "/LASTCALL.BBS");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to write the bulletin '" + pub + "/LASTCALL.BBS' (BOARD.CFG, line 3): " + link + "\n"},
        {"the log a link to a key",
         [&] {
             users_link(key, pub + "/ACTIVITY.LOG");
             configure(pub + "/LASTCALL.BBS", pub + "/ACTIVITY.LOG");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to open the activity log '" + pub + "/ACTIVITY.LOG' (BOARD.CFG, line 2): " + link + "\n"},
        {"the log a second name of root's key in nobody's directory",
         [&] {
             std::filesystem::create_hard_link(key, pub + "/ACTIVITY.LOG");
             configure(pub + "/LASTCALL.BBS", pub + "/ACTIVITY.LOG");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to open the activity log '" + pub +
             "/ACTIVITY.LOG' (BOARD.CFG, line 2): it is a second name of another user's file\n"},
        {"-C through a link of nobody's", [&] { users_link(scratch / "board", scratch / "lnk"); }, "-C lnk BOARD.CFG",
         ".", "kallobee: Unable to enter 'lnk': " + link + "\n"},
        {"nobody's configuration in a board of root's",
         [&] {
             configure(key);
             give(scratch / "board/BOARD.CFG");
         },
         "BOARD.CFG", "board",
         "kallobee: Unable to write the bulletin '" + key + "' (BOARD.CFG, line 3): Permission denied (as " +
             user.name + ", the board's owner)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name :
             {sticky + "/LASTCALL.BBS", pub + "/sub", pub + "/LASTCALL.BBS", pub + "/ACTIVITY.LOG", scratch / "lnk"})
            std::filesystem::remove(name);
        ASSERT_EQ(::lchown((scratch / "board/BOARD.CFG").c_str(), 0, 0), 0);
        c.make();
        const Kept before = kept(key);
        const Ran r = run(c.args, c.in);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(kept(key), before);
        EXPECT_EQ(tree(scratch / "secret"), std::vector<std::string>{key});
    }
}

// The change of user comes before the first board file is opened for
// anything but a look at its owner (O_PATH), as strace shows it.
TEST_F(RootRun, TheChangeComesBeforeAnyBoardFileIsRead) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    const std::string board = scratch / "board";
    for (const char* f : {"", "/ACTIVITY.LOG", "/BOARD.CFG", "/trelko.ini"}) give(board + f);
    const std::string trace = scratch / "trace.txt";
    // A sanitizer's leak checker cannot work under ptrace.
    const Ran r =
        run_command("ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=setgroups,setresgid,setresuid,openat -o '" + trace +
                    "' '" + scratch / "bin/kallobee" + "' BOARD.CFG");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(read_file(trace));
    int changed = 0;  // the line of setresuid to nobody
    int first_read = 0;
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        if (changed == 0 && line.find("setresuid(" + std::to_string(user.uid)) != std::string::npos) changed = n;
        const bool board_file =
            line.find("openat(") != std::string::npos &&
            (line.find("\"trelko.ini\"") != std::string::npos || line.find("\"BOARD.CFG\"") != std::string::npos ||
             line.find("\"ACTIVITY.LOG\"") != std::string::npos);
        if (first_read == 0 && board_file && line.find("O_PATH") == std::string::npos) first_read = n;
    }
    EXPECT_GT(changed, 0) << read_file(trace);
    EXPECT_GT(first_read, changed) << read_file(trace);
}

}  // namespace
}  // namespace trelko
