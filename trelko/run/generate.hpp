// The generation run: from the activity log to the bulletin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

// How a run goes about its work; the bulletin is the same whatever is set.
struct RunOptions {
    // Threads that read the activity log; 0: default_jobs(). A run uses no
    // more threads than the cores it may run on (usable_cores()).
    int jobs = 0;
    // The size of the parts the log is read in on several threads; 0: chosen
    // by the log's size. Small parts and no lower bound on the log's size
    // serve tests that make small logs take the same way as large ones.
    std::uint64_t part_bytes = 0;
    std::optional<std::uint64_t> one_thread_below;
    // The state file the program read, which the bulletin must not be written over.
    std::optional<FileId> state_file;
    // The program as run here, in the commands a message suggests ("kallobee -C DIR").
    std::string program = "kallobee";
};

struct RunResult {
    std::int64_t read = 0;       // records whose header line was read
    std::int64_t available = 0;  // records accepted
    long listed = 0;             // callers in the bulletin
    std::string log;             // the activity log as found on disk
    std::string bulletin;        // where it went: the file written, as found on disk
    // A run as root that made a new bulletin in a board user's directory:
    // "USER:GROUP" when the bulletin was given to the directory's owner, or
    // the reason the owner was left as root.
    std::string owner;
    std::string owner_left;
    int threads = 1;      // threads that read the log
    std::string as_user;  // the board's owner that a run as root became, if it did
};

// The thread count of `-j N`, `--jobs=N` and KALLOBEE_JOBS: a decimal number
// from 1 on (larger ones are taken as the most that read). Anything else,
// 0 and a sign too, is not one.
std::optional<int> parse_jobs(std::string_view text);

// The threads a run uses unless told: KALLOBEE_JOBS when it is a thread
// count, else the cores, at most kDefaultJobs (on 15 cores a 1 GiB log read
// 9.6 times as fast as on one, and 1.5 times as fast as on 8: the gain of a
// thread is falling, and each costs about 230 KB).
inline constexpr int kDefaultJobs = 16;
int default_jobs();
// The cores this process may run on: those of its affinity mask, else the
// online ones.
int usable_cores();
// The threads that read the log, for a run and for --explain alike: `jobs`
// (-j; 0 when not given) or else default_jobs(), and no more than the usable
// cores, beyond which threads only wait for one another.
int reading_threads(int jobs);

// Draws the run screen, loads `config_name` into `cfg` (which the run then
// only reads), reads the activity log and writes the bulletin. Throws
// FatalStop after showing a fatal error.
RunResult generate(Console& con, Config& cfg, const std::string& config_name, const RunOptions& options = {});

}  // namespace trelko
