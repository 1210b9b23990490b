// The bulletin writer: the last-callers bulletin in the host's markup, ten
// callers a screen page, each later page drawn over the first.
#pragma once

#include <string>

#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/textfile.hpp"

namespace trelko {

// Writes the bulletin `cfg.outpath` from rows 1 to `cfg.total` of `table`,
// showing its progress on the run screen. Stops the run when the file cannot
// be opened or written; the old bulletin then stays as it was.
void writebull(Console& con, const Config& cfg, const CallerTable& table);

// The pieces, each appended to `out` (line ends as LF; the file turns them
// into CR LF).
void leftborder(std::string& out);
void rightborder(std::string& out);
void infobar(std::string& out, const CallerTable& table, long r);
std::string centred_title(const std::string& title);

}  // namespace trelko
