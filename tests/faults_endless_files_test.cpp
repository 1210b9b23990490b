// Files that do not end: a configuration or state file that is a device, or
// one line of half a gigabyte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/faults.hpp"

namespace trelko {
namespace {

using testing::board;
using testing::config_text;
using testing::read_file;
using testing::TempDir;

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
         "kallobee: Unable to open the activity log '' (/dev/zero, line 2) in @DIR@: No such file or directory\n"},
        {"a configuration whose first line is 512 MB",
         [](const TempDir& d) {
             sparse_file(d / "HUGE.CFG", "Gullrock Point Callers", kHalfGigabyte, config_text("LASTCALL.BBS"));
         },
         "HUGE.CFG", 1,
         "kallobee: Unable to open the activity log '' (HUGE.CFG, line 2) in @DIR@: No such file or directory\n"},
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
        EXPECT_EQ(m.err, testing::in_dir(c.err, dir));
        EXPECT_LT(m.peak_kb, base.peak_kb + 8 * 1024) << "a plain run holds " << base.peak_kb << " KB";
        if (c.status == 0) {
            EXPECT_TRUE(read_file(dir / "LASTCALL.BBS") == read_file(plain / "LASTCALL.BBS")) << "another bulletin";
        }
    }
}

}  // namespace
}  // namespace trelko
