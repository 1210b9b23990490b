// The report of --explain on a board in a scratch directory, made
// in-process as the program makes it, with what the program cannot ask for:
// small parts, and a word once the log is open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/readings.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/explain/explain.hpp"

namespace trelko::testing {

struct Report {
    int status;
    std::string out, err;
    bool operator==(const Report&) const = default;
};

// `part_bytes`: parts of this size however small the log (0: as a run cuts
// them); `opened`: told once the log is open.
inline Report explain_in(const TempDir& dir, const std::string& cfg, const std::optional<std::string>& text = {},
                         int threads = 1, std::uint64_t part_bytes = 0, const std::function<void()>& opened = {}) {
    InDir in(dir.path());
    StringSink out, err;
    ExplainRequest request;
    request.config_name = cfg;
    request.text = text;
    request.threads = threads;
    request.part_bytes = part_bytes;
    if (part_bytes != 0) request.one_thread_below = 0;
    request.opened = opened;
    const int status = explain(request, out, err);
    return {status, out.text, err.text};
}

// The report in one of the readings of the table (tests/support/readings.hpp).
inline Report explain_in(const TempDir& dir, const std::string& cfg, const std::optional<std::string>& text,
                         const Reading& reading, const std::function<void()>& opened = {}) {
    return explain_in(dir, cfg, text, reading.threads, reading.part_bytes, opened);
}

}  // namespace trelko::testing
