// The generation run: from the activity log to the bulletin.
#pragma once

#include <cstdint>
#include <string>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

struct RunResult {
    std::int64_t read = 0;       // records whose header line was read
    std::int64_t available = 0;  // records accepted
    long listed = 0;             // callers in the bulletin
    std::string bulletin;        // where it went: the file written
};

// Draws the run screen, loads `config_name`, reads the activity log and
// writes the bulletin. Throws FatalStop after showing a fatal error.
RunResult generate(Console& con, Config& cfg, const std::string& config_name);

}  // namespace trelko
