// The bulletin writer: the last-callers bulletin, ten callers a screen page,
// each later page drawn over the first, in the host's markup or another style.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "trelko/bulletin/style.hpp"
#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/platform/sink.hpp"

namespace trelko {

// Told the number of each caller row before it is written (filler rows
// are not counted).
using WritingProgress = std::function<void(long n)>;

// What a run makes of its configuration, which stays as loaded: the
// callers the bulletin lists, the configured count lowered to the callers
// found, and the count as configured (`cfg.total`), which the run screen
// shows beside the caller being written.
struct RunState {
    long total = 0;
    long requested = 0;
};
// The run state of a run that accepted `available` records.
RunState run_state(const Config& cfg, std::int64_t available);

// The callers a screen page shows.
inline constexpr long kRowsPerPage = 10;

// Writes the bulletin of rows 1 to `run.total` of `table` to `out` in
// `style`, line ends as LF (a text-mode file turns them into CR LF), page by
// page.
void writebull(const Config& cfg, const RunState& run, const CallerTable& table, ByteSink& out,
               const WritingProgress& progress = {}, const Style& style = kHostStyle);

// The title in the middle of the box, blanks either side.
std::string centred_title(const std::string& title);

}  // namespace trelko
