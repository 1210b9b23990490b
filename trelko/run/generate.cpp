#include "trelko/run/generate.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logfile.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/platform/dosname.hpp"
#include "trelko/platform/owner.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/control/runscreen.hpp"
#include "trelko/run/init.hpp"

namespace trelko {

std::optional<int> parse_jobs(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = std::min(n * 10 + (c - '0'), kMostThreads + 1);  // no overflow, whatever its length
    }
    if (n < 1) return std::nullopt;
    return std::min(n, kMostThreads);
}

int usable_cores() {
    // The cores this process may run on (taskset, a container's share), else
    // the online ones.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int default_jobs() {
    if (const char* env = std::getenv("KALLOBEE_JOBS"))
        if (const std::optional<int> n = parse_jobs(env)) return *n;
    return std::min(usable_cores(), kDefaultJobs);
}

int reading_threads(int jobs) { return std::min(jobs > 0 ? jobs : default_jobs(), usable_cores()); }

RunResult generate(Console& con, Config& cfg, const std::string& config_name, const RunOptions& options) {
    showmenu(con);
    cfg.config = config_name;
    const FileFailure loaded = load_config(cfg);
    if (loaded.failed()) {
        // A name mistyped: the configurations of that directory that are near it.
        FileTold told{.role = "the configuration"};
        if (loaded.err == ENOENT) {
            const std::vector<std::string> near = configs_near(cfg.config);
            if (near.size() == 1) told.hint = printable(near[0]) + " is there";
            if (near.size() == 2) told.hint = printable(near[0]) + " and " + printable(near[1]) + " are there";
        }
        stop_if_failed(con, loaded, {}, told);
    }
    // A path given as DOS gave it means nothing here.
    const auto told_of = [&](std::string_view role, const std::string& path, std::size_t line) {
        FileTold told{.role = role, .origin = config_line(cfg, line)};
        if (has_drive_letter(path)) told.hint = "a DOS drive letter means nothing here: give its path on this system";
        return told;
    };

    RunResult result;
    // The files the run reads, which the bulletin must never be written over.
    std::vector<KeptFile> kept = {{loaded.id, "the configuration file"}};
    if (options.state_file) kept.push_back({*options.state_file, "the state file"});
    CallerTable table(cfg.total);
    {
        TextReader fp;
        OpenedLog log = open_log(fp, cfg.actpath,
                                 {.threads = reading_threads(options.jobs),
                                  .part_bytes = options.part_bytes,
                                  .one_thread_below = options.one_thread_below});
        if (!log.error.empty())
            fail_open(con, cfg.actpath, log.error, {}, told_of("the activity log", cfg.actpath, kActpathLine));
        result.log = fp.found();  // the name it was opened by
        kept.insert(kept.begin(), {fp.id(), "the activity log"});
        ReadingProgress progress;
        // The count while reading, at most 30 times a second.
        using Clock = std::chrono::steady_clock;
        Clock::time_point shown{};
        log.read.progress = [&](std::int64_t accepted) {
            progress.add(accepted - progress.available());
            if (const Clock::time_point now = Clock::now(); now - shown >= std::chrono::milliseconds(33)) {
                progress.draw(con);
                shown = now;
            }
        };
        const LogReadResult got = read_log(cfg, fp, table, log.read);
        progress.add(got.accepted - progress.available());
        // A record cut short by the end of the log says so at the cursor,
        // after its count and its bar cell.
        progress.draw(con);
        for (int i = 0; i < got.ends_of_log; ++i) con.stdout_write("End of Log");
        result.available = progress.available();
        result.threads = got.threads;
        result.read = got.headers;
    }  // the log is closed here
    if (result.available == 0)
        fail_no_data(con, {result.read, result.log, options.program + " --explain " + shell_quoted(cfg.config)});
    const RunState run = run_state(cfg, result.available);

    // The bulletin written over a file the run reads would lose it: told
    // apart by the descriptors the run read them through.
    TextWriter out;
    FileTold bulletin = told_of("the bulletin", cfg.outpath, kOutpathLine);
    bulletin.action = "write";
    opn_file(con, out, cfg.outpath, "wt", kept, bulletin);
    writebull(cfg, run, table, out, [&](long n) { show_writing(con, n, run.requested); });
    close_written(con, out, cfg.outpath, bulletin);
    if (const NewOwner& owner = out.new_owner(); owner.outcome == NewOwner::Outcome::given)
        result.owner = owner_names(owner.uid, owner.gid);
    else if (owner.outcome == NewOwner::Outcome::left)
        result.owner_left = reason_of(owner.err);
    result.listed = run.total;
    result.bulletin = found_name(cfg.outpath);  // made now, so found as it is on disk
    con.gotoxy(1, 14);
    return result;
}

}  // namespace trelko
