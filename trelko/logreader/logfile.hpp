// The activity log opened as a generation run reads it, and the options of
// its reading: one way for the run and for --explain, so that --explain
// reads the log the run reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trelko/logreader/parallel.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// What the command line and the tests ask of a reading (see LogReadOptions):
// the threads, and the parts the log is read in.
struct LogReading {
    int threads = 1;  // fewer than 1: one
    std::uint64_t part_bytes = 0;
    std::optional<std::uint64_t> one_thread_below = {};
    std::vector<std::uint64_t> cuts = {};
};

struct OpenedLog {
    // Why the log cannot be opened: the program's refusal, else the errno's
    // reason. Empty when it is open.
    std::string error;
    LogReadOptions read;  // how to read it, as asked
};

// Opens the activity log `path` into `fp`, as a run reads it, and says how
// to read it.
OpenedLog open_log(TextReader& fp, const std::string& path, const LogReading& asked);

}  // namespace trelko
