// kallobee --explain read on several threads: the report is the same, byte
// for byte, however many threads read the log and wherever its parts are cut.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/explain_run.hpp"
#include "tests/support/random_log.hpp"
#include "tests/support/readings.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/explain/explain.hpp"
#include "trelko/run/generate.hpp"
#include "trelko/run/program.hpp"

// The threads this test binary starts, counted where every thread starts:
// a run's threads and a report's are seen the same way. A sanitizer's
// runtime starts threads in a way of its own, and is left to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALLOBEE_COUNTS_THREADS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KALLOBEE_COUNTS_THREADS 0
#endif
#endif
#ifndef KALLOBEE_COUNTS_THREADS
#define KALLOBEE_COUNTS_THREADS 1
#endif

namespace {
std::atomic<int> threads_started{0};
}

#if KALLOBEE_COUNTS_THREADS
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = [] {
        Create f = nullptr;
        void* symbol = ::dlsym(RTLD_NEXT, "pthread_create");
        static_assert(sizeof f == sizeof symbol);
        std::memcpy(&f, &symbol, sizeof f);
        return f;
    }();
    const int status = real(thread, attr, start, arg);
    if (status == 0) ++threads_started;
    return status;
}
#endif

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Call;
using testing::ConfigFile;
using testing::dos;
using testing::Indent;
using testing::Reading;
using testing::explain_in;
using testing::for_every_reading;
using testing::Report;
using testing::TempDir;
using testing::write_file;

// A caller of Gullhaven's, on 04/16/97 at 2400 bps.
Call at_gullhaven(const std::string& name, const std::string& time = "10:00") {
    return {.time = time, .name = name, .place = "Gullhaven", .date = "04/16/97"};
}

// Ivy Tolland's record, which has no log-off line and types a line of
// 300,000 bytes, then MAX READ's and Ned Marlow's.
ActivityLog a_long_line_then_max_read() {
    ActivityLog log(Indent::board);
    log.call(at_gullhaven("Ivy Tolland", "04:00")).line("Typed " + std::string(300000, 'y'));
    log.call({.time = "04:02", .name = "MAX READ", .place = "Saltcote", .speed = "9600", .date = "04/16/97"})
        .line("Read mail")
        .logoff("3 min");
    log.call({.time = "04:03", .name = "Ned Marlow", .level = "[100]", .place = "XXXXX", .date = "04/16/97"})
        .line("Read mail")
        .logoff("7 min");
    return log;
}

// A configuration of the board in `dir`: ACTIVITY.LOG, 10 callers, the user
// names given excluded, the level "none" excluded (and 14 empty levels).
void configure(const TempDir& dir, const std::string& name, const std::vector<std::string>& names) {
    ConfigFile file{.title_bar = "Gullhaven Last Callers"};
    std::copy(names.begin(), names.end(), file.excname.begin());
    file.excsec[0] = "none";
    write_file(dir / name, file.text());
}

// An exclusion that only another case matches shows the first accepted
// header line that holds it, also where the part that a later reading holds
// began with another such line that a reading from the true state read over.
// In parts of 256 KiB the second part begins after a 300,000-byte line, inside
// the body of a record without a log-off line: read from there alone, its first header
// "MAX READ" holds "X" and counts; read from the true state it is read over,
// and the first header line that holds "x" in another case is Ned Marlow's.
TEST(ExplainOnThreads, TheExampleOfAnExclusionIsTheFirstInTheLog) {
    TempDir dir;
    write_file(dir / "ACTIVITY.LOG", dos(a_long_line_then_max_read().text()));
    configure(dir, "GULL.CFG", {"x"});

    const Report one = explain_in(dir, "GULL.CFG");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("  \"x\" matches no record; 1 accepted header line holds it in another case, as \"04:03 Ned "
                           "Marlow [100] - XXXXX at 2400 bps 04/16/97\": exclusions match case-sensitively\n"),
              std::string::npos)
        << one.out;
    for_every_reading(dir / "ACTIVITY.LOG", [&](const Reading& r) {
        const Report many = explain_in(dir, "GULL.CFG", std::nullopt, r);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
    });
}

// An exclusion that rejects records and that other lines hold in another
// case: the count of those lines and the first of them are the same
// whatever the threads and wherever the log is cut.
TEST(ExplainOnThreads, TheLinesThatEscapeAnExclusionAreCountedOnce) {
    TempDir dir;
    ActivityLog log(Indent::board);
    for (int i = 0; i < 3000; ++i) {
        const char* name = i % 3 == 0 ? "NED MARLOW" : i % 3 == 1 ? "Ned Marlow" : "Ivy Tolland";
        log.call(at_gullhaven(name, "04:" + std::to_string(10 + i % 50))).line("Read mail").logoff("3 min");
    }
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    configure(dir, "GULL.CFG", {"NED MARLOW"});
    const Report one = explain_in(dir, "GULL.CFG");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("excluded name \"NED MARLOW\"    1000\n      1000 accepted header lines hold it in another "
                           "case, as \"04:11 Ned Marlow"),
              std::string::npos)
        << one.out;
    for_every_reading(dir / "ACTIVITY.LOG",
                      [&](const Reading& r) { EXPECT_EQ(explain_in(dir, "GULL.CFG", std::nullopt, r).out, one.out); });
}

// With more caller names than the search for the nearest ones looks at, it
// looks at the newest callers' names, whatever the threads: here the names
// of the newest 10,000 of 12,000 callers, each name once. A name only the
// oldest records hold is not among them.
TEST(ExplainOnThreads, TheNearestNamesAreAmongTheNewestCallers) {
    TempDir dir;
    ActivityLog log(Indent::board);
    auto name = [](int i) {
        const char* first[] = {"Abel", "Brin", "Cato", "Dara", "Elon", "Fern", "Gale", "Hugo", "Ines", "Jory"};
        std::string n = std::string(first[i % 10]) + " ";
        for (int k = i / 10; n.size() < 9 || k > 0; k /= 26) n += static_cast<char>('a' + k % 26);
        return n;
    };
    for (int i = 0; i < 12000; ++i) log.call(at_gullhaven(name(i))).line("Read mail").logoff("2 min");
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    configure(dir, "GULL.CFG", {});

    // Each a typo away from one name: an old one, and new ones in every part.
    const std::vector<std::pair<std::string, int>> asked = {
        {name(5) + "x", -1},      {name(10500) + "x", 10500}, {name(11999) + "x", 11999}, {name(7003) + "x", 7003},
        {name(2001) + "x", 2001}, {name(10050) + "x", 10050}, {name(10190) + "x", 10190}};
    for (const auto& [text, nearest] : asked) {
        SCOPED_TRACE(text);
        const Report one = explain_in(dir, "GULL.CFG", text);
        ASSERT_EQ(one.status, 0);
        const std::size_t at = one.out.find("Nearest caller names: ");
        ASSERT_NE(at, std::string::npos) << one.out;
        const std::string names = one.out.substr(at);
        if (nearest >= 0)
            EXPECT_TRUE(names.starts_with("Nearest caller names: " + name(nearest) + ", ")) << names;
        else
            EXPECT_EQ(names.find(name(5) + ","), std::string::npos) << names;
        for_every_reading(dir / "ACTIVITY.LOG", [&, &text = text](const Reading& r) {
            EXPECT_EQ(explain_in(dir, "GULL.CFG", text, r).out, one.out);
        });
    }
}

// The real program on every thread count, over a log of every kind of
// record, large enough to be read in parts of 256 KiB on each: the bulletin,
// the standard output and error and the exit status of a run, and the whole
// report and the reports on texts, are the same bytes as on one thread. The
// log begins with the shape whose exclusion example a later reading cut away.
TEST(ExplainOnThreads, TheProgramSaysTheSameOnEveryThreadCount) {
    std::mt19937 rng(20261226);
    const testing::RandomRecords kind{
        .headers = testing::every_kind_of_header("Pim Orley [20] - XANADU, QX at 2400 bps 04/11/95"),
        .own_names = 7,
        .long_lines = 200,
        .unended = 6};
    std::string log = a_long_line_then_max_read().text();
    for (int r = 0; log.size() < (3u << 20); ++r) testing::random_record(log, rng, kind, r);
    TempDir dir;
    write_file(dir / "ACTIVITY.LOG", dos(log) + "\x1A");
    std::string cfg = "Gullhaven Last Callers\nACTIVITY.LOG\nLASTCALL.BBS\nYES\nYES\n20\nx\nADA POMFREY\n";
    for (int i = 0; i < 13; ++i) cfg += "\n";
    cfg += "255\n\n";
    for (int i = 0; i < 13; ++i) cfg += "none\n";
    write_file(dir / "GULL.CFG", dos(cfg));
    write_file(dir / "trelko.ini", "GULL.CFG\r\n");

    struct Said {
        testing::Outcome run;
        std::string bulletin;
        std::vector<testing::Outcome> reports;
    };
    const std::vector<std::string> asked = {"--explain", "--explain=ada", "--explain=xanadu",
                                            "'--explain=Quill Zebedee'", "'--explain=" + std::string(200, 'y') + "'"};
    // A run and the reports with `option` (-j N) before the name, or with
    // `env` (KALLOBEE_JOBS=N) before the program.
    auto said = [&](const std::string& option, const std::string& env) {
        Said s;
        std::filesystem::remove(dir / "LASTCALL.BBS");
        s.run = testing::run(dir, option + " GULL.CFG", env);
        s.bulletin = testing::read_file(dir / "LASTCALL.BBS");
        for (const std::string& report : asked)
            s.reports.push_back(testing::run(dir, option + " " + report + " GULL.CFG", env));
        return s;
    };
    const Said one = said("-j1", "");
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    ASSERT_FALSE(one.bulletin.empty());
    EXPECT_NE(one.reports[0].out.find(", as \"04:03 Ned Marlow [100] - XXXXX at 2400 bps 04/16/97\""),
              std::string::npos);
    EXPECT_NE(one.reports[3].out.find("Nearest caller names: "), std::string::npos);
    for (const auto& [option, env] : std::vector<std::pair<std::string, std::string>>{
             {"-j2", ""}, {"-j5", ""}, {"-j15", ""}, {"", "KALLOBEE_JOBS=7"}}) {
        SCOPED_TRACE(option + env);
        const Said many = said(option, env);
        EXPECT_EQ(many.run.status, one.run.status);
        EXPECT_EQ(many.run.out, one.run.out);
        EXPECT_EQ(many.run.err, one.run.err);
        EXPECT_TRUE(many.bulletin == one.bulletin) << "another bulletin";
        for (std::size_t i = 0; i < asked.size(); ++i) {
            SCOPED_TRACE(asked[i].substr(0, 30));
            EXPECT_EQ(many.reports[i].status, one.reports[i].status);
            EXPECT_EQ(many.reports[i].out, one.reports[i].out);
            EXPECT_EQ(many.reports[i].err, one.reports[i].err);
        }
    }
}

struct NoSetup : SetupHost {
    bool begin(Console&) override { return false; }
    int run_setup(Console&, Config&) override { return 1; }
};

// The threads a whole program run starts: kallobee ARGS in the current directory.
int threads_of(const std::vector<const char*>& args, int* status) {
    std::vector<const char*> argv = {"kallobee"};
    argv.insert(argv.end(), args.begin(), args.end());
    Console con;
    NoSetup setup;
    testing::StringSink out, err;
    const int before = threads_started.load();
    *status = run_program(con, static_cast<int>(argv.size()), argv.data(), setup, TextOutput{out, err});
    return threads_started.load() - before;
}

// The threads that read are those -j asks for or the default, and no more
// than the cores the process may run on: for a run and for --explain alike.
// In a child held to one core, and to two where this process has them, over
// a log large enough to be read on every thread there is.
TEST(Jobs, TheRunAndTheReportReadOnNoMoreThreadsThanTheCores) {
    if (!KALLOBEE_COUNTS_THREADS) GTEST_SKIP() << "a sanitizer's runtime starts the threads: they are not counted here";
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<std::size_t> cpus;
    for (std::size_t c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &mine)) cpus.push_back(c);

    TempDir dir;
    ActivityLog log(Indent::board);
    for (int i = 0; log.text().size() < (3u << 20); ++i)
        log.call(at_gullhaven("Caller " + std::to_string(i))).line("Read mail").logoff("2 min");
    write_file(dir / "ACTIVITY.LOG", dos(log.text()));
    configure(dir, "GULL.CFG", {});
    write_file(dir / "trelko.ini", "GULL.CFG\r\n");

    for (std::size_t cores = 1; cores <= cpus.size(); ++cores) {
        SCOPED_TRACE(std::to_string(cores) + " cores");
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            std::string wrong;
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < cores; ++i) CPU_SET(cpus[i], &set);
            if (::sched_setaffinity(0, sizeof set, &set) != 0 || ::chdir(dir.path().c_str()) != 0) _exit(3);
            const int n = static_cast<int>(cores);
            struct Case {
                const char* jobs;  // KALLOBEE_JOBS, or null
                std::vector<const char*> args;
                int threads;  // reading_threads
            };
            const std::vector<Case> cases = {
                {nullptr, {"-j15"}, n}, {nullptr, {"-j1"}, 1}, {"32", {}, n}, {"32", {"-j1"}, 1}, {nullptr, {}, n}};
            for (const Case& c : cases) {
                if (c.jobs != nullptr)
                    ::setenv("KALLOBEE_JOBS", c.jobs, 1);
                else
                    ::unsetenv("KALLOBEE_JOBS");
                const int jobs = c.args.empty() ? 0 : std::atoi(c.args[0] + 2);
                const std::string what = std::string("KALLOBEE_JOBS=") + (c.jobs ? c.jobs : "(none)") +
                                         (c.args.empty() ? "" : std::string(" ") + c.args[0]) + ": ";
                if (reading_threads(jobs) != c.threads)
                    wrong += what + "reading_threads gives " + std::to_string(reading_threads(jobs)) + "\n";
                for (const bool report : {false, true}) {
                    std::vector<const char*> args = c.args;
                    if (report) args.push_back("--explain");
                    args.push_back("GULL.CFG");
                    int status = -1;
                    const int started = threads_of(args, &status);
                    // Read on the calling thread alone, or on a thread each.
                    const int expected = c.threads == 1 ? 0 : c.threads;
                    if (status != 0 || started != expected)
                        wrong += what + (report ? "--explain" : "the run") + " started " + std::to_string(started) +
                                 " threads, exit status " + std::to_string(status) + "\n";
                }
            }
            ssize_t ignored = ::write(pipe_fds[1], wrong.data(), wrong.size());
            (void)ignored;
            _exit(0);
        }
        ::close(pipe_fds[1]);
        std::string wrong;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            wrong.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(wrong, "");
    }
}

}  // namespace
}  // namespace trelko
