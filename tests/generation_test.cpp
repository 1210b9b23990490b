// The generation run over logs that must come out the same however they are
// read: a Ctrl-Z inside the log, and any number of threads.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/config_file.hpp"
#include "tests/support/readings.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Call;
using testing::ConfigFile;
using testing::dos;
using testing::for_every_reading;
using testing::Indent;
using testing::kSep;
using testing::InDir;
using testing::read_file;
using testing::Reading;
using testing::TempDir;
using testing::write_file;

// The header line of the n-th caller, at the dockside on 03/04/93.
Call dockside(int n, const std::string& time) {
    return {.time = time, .name = "Caller" + std::to_string(n), .place = "Dockside", .date = "03/04/93"};
}

// The n-th caller's record: its header line, `body` as it stands, its log-off line.
std::string caller(int n, const std::string& body = "      Read the news\n") {
    return ActivityLog(Indent::board)
        .call(dockside(n, std::to_string(10 + n) + ":00"))
        .raw(body)
        .logoff(std::to_string(n) + " min")
        .text();
}

// The record that ends a log inside it: no body, no log-off line.
const std::string kLastCaller =
    ActivityLog()
        .call({.time = "23:59", .name = "Last Caller", .place = "Dockside", .speed = "300", .date = "03/04/93"})
        .text();

// The log is written as given, so a test converts its line ends itself and can append raw bytes
// after them. `total` limits the callers listed, not those counted as available.
void board(const TempDir& dir, const std::string& log, long total = 90) {
    write_file(dir / "ACTIVITY.LOG", log);
    const ConfigFile cfg{
        .title_bar = "The Harbour Lamp", .pause = "YES", .count = std::to_string(total), .excsec = {"none"}};
    write_file(dir / "BOARD.CFG", cfg.text());
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// A Ctrl-Z in the log (a caller put one in a file name) is an ordinary byte
// of its line; the log ends at one only where nothing but Ctrl-Z follows.
TEST(ActivityLog, ACtrlZEndsItOnlyWhereNothingElseFollows) {
    struct Case {
        std::string what, log;
        std::int64_t callers;  // accepted
        std::string newest;    // the newest caller's name, in the bulletin
    };
    // The literals are split after \x1A because a following B would be read as another hex digit.
    // In the last case the first 60 bytes of the third record reach past its separator to the end
    // of "Caller3 [20]", so the cut record still counts and its name is whole.
    const std::vector<Case> cases = {
        {"inside an activity line",
         dos(caller(1,
                    "      Downloaded A\x1A"
                    "B.ZIP\n") +
             caller(2) + caller(3)),
         3, "Caller3"},
        {"inside a header line",
         dos(caller(1) + kSep + "11:30 Pip\x1A [20] - Dockside at 2400 bps 03/04/93\nx\nLogged: 4\n" + caller(3)), 3,
         "Caller3"},
        {"before the last line end", dos(caller(1) + caller(2) + "\x1A\n"), 2, "Caller2"},
        {"a run of them inside", dos(caller(1) + std::string(700, '\x1A') + "\n" + caller(2)), 2, "Caller2"},
        {"ending the log", dos(caller(1) + caller(2)) + std::string(3, '\x1A'), 2, "Caller2"},
        {"ending the log in a record", dos(caller(1) + caller(2)) + dos(caller(3)).substr(0, 60) + "\x1A\x1A", 3,
         "Caller3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.log);
        // The file names used from here on are relative to this directory. Declared after `dir`,
        // it is destroyed before it.
        InDir in(dir.path());
        Console con;
        Config cfg;
        RunResult r;
        ASSERT_NO_THROW(r = generate(con, cfg, "BOARD.CFG"));
        EXPECT_EQ(r.available, c.callers);
        const std::string bulletin = read_file("LASTCALL.BBS");
        // The blank after the name makes the whole name match, not just the beginning of a longer
        // one.
        const std::size_t newest = bulletin.find(c.newest + " ");
        EXPECT_NE(newest, std::string::npos) << c.newest << " is missing";
        if (newest != std::string::npos) {
            // The title set by board() does not hold "Caller", so the first match in the bulletin
            // is the name in the top row.
            EXPECT_EQ(newest, bulletin.find("Caller")) << "the newest caller is listed first";
        }
    }
}

// The options of a run in `reading`: small parts are cut whatever the log's size.
RunOptions run_options(const Reading& reading) {
    RunOptions options;
    options.jobs = reading.threads;
    options.part_bytes = reading.part_bytes;
    if (reading.part_bytes != 0) options.one_thread_below = 0;
    return options;
}

// The same run on every thread count, with parts small enough that even
// the fixture's log is read on all of them: the same bulletin, byte for
// byte, and the same run screen.
TEST(GenerationRun, TheSameOnEveryThreadCount) {
    const std::string fixtures = KALLOBEE_FIXTURES "/run";
    const std::uint64_t log_bytes = std::filesystem::file_size(fixtures + "/ACTIVITY.LOG");
    struct Case {
        long total;
        std::string showlocal, expected;
    };
    const std::vector<Case> cases = {
        {1, "NO", "T1.BBS"}, {10, "YES", "T10.BBS"}, {11, "ONLY", "T11.BBS"}, {90, "YES", "T90.BBS"}};
    for (const Case& c : cases) {
        const std::string pause = c.expected == "T1.BBS" ? "NO" : "YES";
        const std::string title = c.expected == "T1.BBS"    ? "Harbor Light"
                                  : c.expected == "T10.BBS" ? "Harbor Light Last Callers"
                                  : c.expected == "T11.BBS" ? "Local Logins Only"
                                                            : std::string(56, '=');
        SCOPED_TRACE(c.expected);
        // The run in `reading`; the screen it leaves.
        auto run_in = [&](const Reading& reading) {
            TempDir dir;
            std::filesystem::copy_file(fixtures + "/ACTIVITY.LOG", dir / "ACTIVITY.LOG");
            const ConfigFile cfg{.title_bar = title,
                                 .showlocal = c.showlocal,
                                 .pause = pause,
                                 .count = std::to_string(c.total),
                                 .excsec = {"none"}};
            write_file(dir / "HARBOR.CFG", cfg.text());
            InDir in(dir.path());
            Console con;
            Config config;
            const RunResult r = generate(con, config, "HARBOR.CFG", run_options(reading));
            EXPECT_TRUE(read_file("LASTCALL.BBS") == read_file(fixtures + "/expected/" + c.expected));
            EXPECT_LE(r.threads, std::min(reading.threads, usable_cores()));
            // More than one part, read on threads where there are cores.
            if (reading.threads > 1 && reading.part_bytes != 0 && reading.part_bytes < log_bytes &&
                usable_cores() > 1) {
                EXPECT_GT(r.threads, 1) << "read on threads";
            }
            EXPECT_EQ(con.wherex(), 1);
            EXPECT_EQ(con.wherey(), 14);
            return con.cells();
        };
        const auto one_screen = run_in(Reading{});
        for_every_reading(fixtures + "/ACTIVITY.LOG", [&](const Reading& r) { EXPECT_TRUE(run_in(r) == one_screen); });
    }
}

// A log cut short inside its last record: the "End of Log" texts stand
// where they stand on one thread.
TEST(GenerationRun, TheEndOfTheLogInsideARecordOnEveryThreadCount) {
    std::string log;
    for (int i = 1; i <= 300; ++i) log += caller(i);
    log += kLastCaller;
    // The run in `reading`: the screen it leaves, and the bytes of its row 9.
    auto run_in = [&](const Reading& reading) {
        TempDir dir;
        board(dir, dos(log));
        InDir in(dir.path());
        Console con;
        Config cfg;
        EXPECT_EQ(generate(con, cfg, "BOARD.CFG", run_options(reading)).available, 301);
        return std::make_pair(con.cells(), con.row_bytes(9));
    };
    const auto one = run_in(Reading{});
    EXPECT_NE(one.second.find("End of LogEnd of Log"), std::string::npos);
    for_every_reading(dos(log).size(), [&](const Reading& r) { EXPECT_TRUE(run_in(r).first == one.first); });
}

// Only digits are taken, without sign, blank or prefix, and the value must not be zero. Counts
// above the limit are lowered to kMostThreads, even the twenty-digit one, which does not fit in 64
// bits.
TEST(Jobs, ParsedAsADecimalCountFromOne) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {{"1", 1},
                                                                           {"4", 4},
                                                                           {"007", 7},
                                                                           {"64", kMostThreads},
                                                                           {"65", kMostThreads},
                                                                           {"99999999999999999999", kMostThreads},
                                                                           {"0", std::nullopt},
                                                                           {"00", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {"-2", std::nullopt},
                                                                           {"+2", std::nullopt},
                                                                           {" 2", std::nullopt},
                                                                           {"2 ", std::nullopt},
                                                                           {"two", std::nullopt},
                                                                           {"2x", std::nullopt},
                                                                           {"0x10", std::nullopt}};
    for (const auto& [text, jobs] : cases) EXPECT_EQ(parse_jobs(text), jobs) << "'" << text << "'";
}

TEST(Jobs, KallobeeJobsIsTakenWhenItIsACount) {
    const char* old = std::getenv("KALLOBEE_JOBS");
    // Copied because changing the environment may invalidate the pointer from getenv. Afterwards
    // `old` is only compared with null, never read through.
    const std::string kept = old != nullptr ? old : "";
    ::unsetenv("KALLOBEE_JOBS");
    // The count with the variable unset, which is what every refused value below must fall back
    // to.
    const int cores = default_jobs();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, kDefaultJobs);
    // A valid count is taken as it stands, up to kMostThreads, whatever the number of cores; zero,
    // words, the empty string and negative numbers give the default.
    for (const auto& [value, jobs] : std::vector<std::pair<std::string, int>>{{"3", 3},
                                                                              {"1", 1},
                                                                              {"20", 20},
                                                                              {"99", kMostThreads},
                                                                              {"0", cores},
                                                                              {"many", cores},
                                                                              {"", cores},
                                                                              {"-1", cores}}) {
        ::setenv("KALLOBEE_JOBS", value.c_str(), 1);
        EXPECT_EQ(default_jobs(), jobs) << "'" << value << "'";
    }
    // A variable that was set but empty is put back as empty, one that was absent is removed
    // again.
    if (old != nullptr)
        ::setenv("KALLOBEE_JOBS", kept.c_str(), 1);
    else
        ::unsetenv("KALLOBEE_JOBS");
}

// A process held to one core (taskset, a container's share) reads on one.
TEST(Jobs, NoMoreThreadsThanTheCoresOfTheProcess) {
    // The affinity is changed in a child, so the tests that follow in this process keep all their
    // cores.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::unsetenv("KALLOBEE_JOBS");
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        // The child leaves through _exit, so it neither goes on with the remaining tests nor
        // flushes output buffers copied from the parent. Status 3 means the affinity could not be
        // set, for instance where core 0 is not allowed; 1 means a wrong count.
        if (::sched_setaffinity(0, sizeof one, &one) != 0) _exit(3);
        _exit(usable_cores() == 1 && default_jobs() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited normally, not for one ended by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The real program over a log large enough to be read on several threads:
// everything it does is the same for every KALLOBEE_JOBS, good or bad.
TEST(GenerationRun, TheProgramDoesTheSameForEveryKallobeeJobs) {
    TempDir dir;
    std::string log = dos("Activity log of the Harbour Lamp\n");
    std::string body;
    for (int i = 0; log.size() < 6u * 1024 * 1024; ++i) {
        body.clear();
        for (int k = 0; k < i % 5; ++k) body += "      Scanned area " + std::to_string(k) + "\n";
        if (i % 97 == 0)
            body +=
                "      Downloaded R\x1A"
                "DME.TXT\n";
        if (i % 13 == 0)
            log += dos(ActivityLog().record("10:00 EVENT mail").text());
        else if (i % 101 == 0)
            log += dos(ActivityLog().call(dockside(i, "11:00")).line("x").text());  // no log-off line
        else
            log += dos(caller(i, body));
    }
    log += dos(caller(99) + kLastCaller);
    board(dir, log, 90);
    std::optional<testing::Outcome> first;
    std::string first_bulletin;
    for (const std::string jobs : {"1", "2", "7", "16", "0", "lots", ""}) {
        SCOPED_TRACE("KALLOBEE_JOBS=" + jobs);
        std::filesystem::remove(dir / "LASTCALL.BBS");
        const testing::Outcome o = testing::run(dir, "BOARD.CFG", "KALLOBEE_JOBS='" + jobs + "'");
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string bulletin = read_file(dir / "LASTCALL.BBS");
        EXPECT_NE(bulletin.find("Last Caller"), std::string::npos);
        if (!first) {
            first = o;
            first_bulletin = bulletin;
        } else {
            EXPECT_EQ(o.out, first->out);
            EXPECT_EQ(o.err, first->err);
            EXPECT_TRUE(bulletin == first_bulletin);
        }
    }
}

}  // namespace
}  // namespace trelko
