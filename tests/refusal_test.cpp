// The program under a limit of memory or of processes, as a sysop's
// `ulimit` sets it. A run that one thread can make, many threads make too,
// with the same bulletin and report: the threads that cannot be started and
// the buffers that cannot be had leave their work to the others. Where even
// one thread cannot, one line says so and the run ends with status 1. It is
// never aborted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/program.hpp"

extern char** environ;

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Carrier;
using testing::Indent;
using testing::ConfigFile;
using testing::dos;
using testing::InDir;
using testing::read_file;
using testing::StringSink;
using testing::TempDir;
using testing::write_file;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define UNDER_SANITIZER 1
#endif
#endif
#ifndef UNDER_SANITIZER
#define UNDER_SANITIZER 0
#endif

// A board whose log is about 2.4 MB: enough for a run to read it on many
// threads.
void board(const TempDir& dir) {
    const char* first[] = {"Ansel", "Brisa", "Corvin", "Dalia", "Elric", "Fenna", "Gideon", "Hollis"};
    const char* last[] = {"Ashgrove", "Brackwater", "Coldridge", "Dunstable", "Elsworth", "Fallowby"};
    const char* town[] = {"Millbrook Cove, RN", "Harrowgate, TV", "Eastmere, OQ", "Sandholm, WX"};
    ActivityLog log(Indent::board);
    log.raw("Activity log of the Lantern Quay BBS\n");
    for (int i = 0; log.text().size() < 2'400'000; ++i) {
        const std::string hour = std::to_string(10 + i % 14), minute = std::to_string(10 + i % 50);
        log.call({.time = hour + ":" + minute,
                  .name = std::string(first[i % 8]) + " " + last[i % 6],
                  .level = "[" + std::to_string(20 + i % 3) + "]",
                  .place = town[i % 4],
                  .speed = std::to_string(300 << (i % 7)),
                  .date = "04/" + std::to_string(10 + i % 19) + "/95"})
            .line("Scanned new messages in area " + std::to_string(i % 30));
        if (i % 11 == 0)
            log.raw("New user added\n");  // as the board wrote it, not indented
        else
            log.line("Read the news");
        log.logoff(std::to_string(i % 97) + " min", i % 13 == 0 ? Carrier::dropped : Carrier::held);
    }
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    write_file(dir / "BOARD.CFG",
               ConfigFile{.title_bar = "Lantern Quay Callers", .pause = "YES", .count = "90"}.text());
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// How a run ended.
struct Ended {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;
    std::string out, err, bulletin;
};

std::ostream& operator<<(std::ostream& os, const Ended& e) {
    if (e.signal != 0) return os << "killed by signal " << e.signal << " (" << ::strsignal(e.signal) << "), " << e.err;
    return os << "exit " << e.status << ", " << e.bulletin.size() << " bytes of bulletin, stderr "
              << ::testing::PrintToString(e.err);
}

// A limit set in the child before the program starts, and the user it runs as.
struct Limit {
    int resource = RLIMIT_AS;
    rlim_t value = RLIM_INFINITY;  // the limit as it is
    const passwd* user = nullptr;
};

// Runs the program in `dir` with `args`, the environment with `env` set
// ("NAME=VALUE" each, "" for none), under `limit`. Each run begins without a
// bulletin.
Ended run_under(const TempDir& dir, const std::vector<std::string>& args, std::vector<std::string> env,
                const Limit& limit) {
    std::filesystem::remove(dir / "LASTCALL.BBS");
    std::vector<std::string> words = {"kallobee"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::erase(env, "");
    auto set_here = [&](const char* var) {
        for (const std::string& e : env)
            if (std::strncmp(var, e.c_str(), e.find('=') + 1) == 0) return true;
        return std::strncmp(var, "KALLOBEE_JOBS=", 14) == 0;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!set_here(*e)) envp.push_back(*e);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // The limit first: the user may not raise it after.
        const rlimit r{limit.value, limit.value};
        if (limit.value != RLIM_INFINITY && ::setrlimit(limit.resource, &r) != 0) ::_exit(124);
        if (limit.user != nullptr &&
            (::setgroups(0, nullptr) != 0 || ::setgid(limit.user->pw_gid) != 0 || ::setuid(limit.user->pw_uid) != 0))
            ::_exit(125);
        ::alarm(60);
        ::execve(KALLOBEE_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    int raw = 0;
    EXPECT_EQ(::waitpid(pid, &raw, 0), pid);
    Ended ended;
    if (WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) ended.signal = WTERMSIG(raw);
    ended.out = read_file(out);
    ended.err = read_file(err);
    ended.bulletin = read_file(dir / "LASTCALL.BBS");
    return ended;
}

// The one line of a run stopped for want of memory or of another resource.
bool one_fatal_line(const std::string& err) {
    static const std::regex line("kallobee: [^\n]+\n");
    return std::regex_match(err, line);
}

// A way of asking for many threads, and the same words asking for one: the
// two differ in no byte's length, since a limit of memory counts the bytes
// of the command line and the environment too.
struct Mode {
    const char* what;
    std::vector<std::string> many, one;
    std::string many_env, one_env;
};

std::vector<Mode> modes() {
    return {
        {"-j15", {"-j15", "BOARD.CFG"}, {"-j01", "BOARD.CFG"}, "", ""},
        {"KALLOBEE_JOBS=08", {"BOARD.CFG"}, {"BOARD.CFG"}, "KALLOBEE_JOBS=08", "KALLOBEE_JOBS=01"},
        {"--explain -j15", {"--explain", "-j15", "BOARD.CFG"}, {"--explain", "-j01", "BOARD.CFG"}, "", ""},
    };
}

// What a run made: its report for --explain, else its bulletin.
const std::string& made(const Mode& mode, const Ended& e) { return mode.many[0] == "--explain" ? e.out : e.bulletin; }

TEST(SystemLimits, ManyThreadsUnderAMemoryLimit) {
    if (UNDER_SANITIZER)
        GTEST_SKIP() << "a sanitizer's runtime reserves far more address space than the program uses: a limit of "
                        "it says nothing of the program";
    TempDir dir;
    board(dir);
    constexpr rlim_t kStep = 64 << 10;
    int fatal_lines = 0;
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.what);
        const Ended free_one = run_under(dir, mode.one, {mode.one_env}, {});
        ASSERT_EQ(free_one.status, 0) << free_one;
        ASSERT_FALSE(made(mode, free_one).empty());
        const Ended free_many = run_under(dir, mode.many, {mode.many_env}, {});
        ASSERT_EQ(free_many.status, 0) << free_many;
        ASSERT_TRUE(made(mode, free_many) == made(mode, free_one));

        // The least address space in which one thread makes the run, to a step.
        auto one_makes_it = [&](rlim_t bytes) {
            return run_under(dir, mode.one, {mode.one_env}, {RLIMIT_AS, bytes}).status == 0;
        };
        rlim_t low = 1 << 20, high = 512 << 20;
        ASSERT_FALSE(one_makes_it(low));
        ASSERT_TRUE(one_makes_it(high));
        while (high - low > kStep) {
            const rlim_t mid = low + (high - low) / 2;
            (one_makes_it(mid) ? high : low) = mid;
        }
        // From there up, many threads must make it too; a little below,
        // where one thread says it ran out, they may as well, or say so too.
        std::vector<rlim_t> limits;
        bool said = false;
        for (rlim_t below = high - kStep; below + (1 << 20) > high; below -= kStep / 4) {
            const Ended one = run_under(dir, mode.one, {mode.one_env}, {RLIMIT_AS, below});
            if (one.signal == 0 && one.status == 1 && one_fatal_line(one.err)) {
                limits.push_back(below);
                said = true;
                break;
            }
        }
        EXPECT_TRUE(said) << "one thread short of memory never said so in one line";
        for (rlim_t above : {0ul, 4ul, 16ul, 64ul, 256ul, 1024ul, 4096ul, 16384ul, 65536ul, 200000ul})
            limits.push_back(high + (above << 10));
        for (const rlim_t bytes : limits) {
            SCOPED_TRACE("address space " + std::to_string(bytes >> 10) + " KiB, one thread needs " +
                         std::to_string(high >> 10) + " KiB");
            const Ended many = run_under(dir, mode.many, {mode.many_env}, {RLIMIT_AS, bytes});
            ASSERT_EQ(many.signal, 0) << many;
            if (bytes >= high + (256 << 10)) {
                ASSERT_EQ(many.status, 0) << many;
            }
            if (many.status == 0) {
                EXPECT_EQ(many.err, "");
                EXPECT_TRUE(made(mode, many) == made(mode, free_one)) << "not what one thread makes";
            } else {
                EXPECT_EQ(many.status, 1) << many;
                EXPECT_TRUE(one_fatal_line(many.err)) << many;
                EXPECT_EQ(many.bulletin, "");
                ++fatal_lines;
            }
        }
    }
    std::cout << fatal_lines << " runs many threads could not make said so in one line\n";
}

// The processes (and threads) running as `uid` now.
int processes_of(uid_t uid) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0 && st.st_uid == uid) ++n;
    }
    return n;
}

// A limit of processes refuses the threads. Root ignores it, so root runs
// the program as nobody.
TEST(SystemLimits, ManyThreadsUnderAProcessLimit) {
    TempDir dir;
    board(dir);
    const passwd* user = nullptr;
    std::optional<passwd> nobody;
    if (::geteuid() == 0) {
        if (const passwd* p = ::getpwnam("nobody"); p != nullptr) nobody = *p;
        if (!nobody) GTEST_SKIP() << "root ignores a limit of processes, and there is no user nobody to run as";
        user = &*nobody;
        // The limit counts every process of the user: another's would take the room.
        if (const int others = processes_of(nobody->pw_uid); others > 0)
            GTEST_SKIP() << "nobody has " << others << " processes already, which the limit would count";
        ASSERT_EQ(::chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        const Ended probe = run_under(dir, {"--version"}, {}, {RLIMIT_NPROC, RLIM_INFINITY, user});
        if (probe.status != 0) GTEST_SKIP() << "the program cannot be run as nobody here: " << probe;
    }
    // The leak checker of a sanitizer's runtime needs a task of its own at
    // the end, which the limit refuses.
    const std::string no_leak_check = UNDER_SANITIZER ? "ASAN_OPTIONS=detect_leaks=0" : "";
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.what);
        const Ended free_one = run_under(dir, mode.one, {mode.one_env}, {RLIMIT_NPROC, RLIM_INFINITY, user});
        ASSERT_EQ(free_one.status, 0) << free_one;
        // 1: no thread at all, since the user has this process already.
        for (const rlim_t processes : {1ul, 2ul, 4ul, 6ul}) {
            SCOPED_TRACE(std::to_string(processes) + " processes");
            const Ended many =
                run_under(dir, mode.many, {mode.many_env, no_leak_check}, {RLIMIT_NPROC, processes, user});
            ASSERT_EQ(many.status, 0) << many;
            EXPECT_EQ(many.err, "");
            EXPECT_TRUE(made(mode, many) == made(mode, free_one)) << "not what one thread makes";
        }
    }
}

// Whatever the program starts that runs out, the mode of setup as much as a
// run, ends it with one line on standard error and status 1.
TEST(SystemLimits, WhatRunsOutInsideTheProgramEndsItWithOneLine) {
    struct RunsOut : SetupHost {
        explicit RunsOut(std::function<void()> f) : fail(std::move(f)) {}
        bool begin(Console&) override { return true; }
        int run_setup(Console&, Config&) override {
            fail();
            return 1;
        }
        std::function<void()> fail;
    };
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"memory", [] { throw std::bad_alloc(); }, "kallobee: Out of memory\n"},
        {"a thread", [] { throw std::system_error(EAGAIN, std::generic_category()); },
         "kallobee: Resource temporarily unavailable\n"},
        {"a system call", [] { throw std::system_error(ENOMEM, std::system_category(), "mmap"); },
         "kallobee: Cannot allocate memory\n"},
    };
    TempDir dir;
    InDir in(dir.path());
    write_file("trelko.ini", "BOARD.CFG\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console con;
        RunsOut setup(c.fail);
        StringSink out, err;
        const char* args[] = {"kallobee"};
        EXPECT_EQ(run_program(con, 1, args, setup, TextOutput{out, err}), 1);
        EXPECT_EQ(err.text, c.err);
        EXPECT_EQ(out.text, "");
    }
}

}  // namespace
}  // namespace trelko
