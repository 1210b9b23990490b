// The generation run: from the activity log to the bulletin.
#pragma once

#include <cstdint>
#include <string>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

// The progress bar under the caller count: a cell for every second record,
// passes of 36 cells in changing colours.
struct ProgressBar {
    int bar_x = 8;
    int bar_color = 10;
    int bar_counter = 1;
    void advance(Console& con);
};

// The caller count on the run screen, kept as decimal digits and counted
// up in place, so that each record rewrites only the digits that changed.
class CallerCount {
public:
    void advance(Console& con);
    std::int64_t value() const { return value_; }

private:
    std::int64_t value_ = 0;
    char digits_[24] = {'0'};
    int length_ = 1;
};

struct RunResult {
    std::int64_t available = 0;  // records accepted
};

// Draws the run screen, loads `config_name`, reads the activity log and
// writes the bulletin. Throws FatalStop after showing a fatal error.
RunResult generate(Console& con, Config& cfg, const std::string& config_name);

}  // namespace trelko
