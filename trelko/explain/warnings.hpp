// The warnings of --explain on a configuration: each value that is read as
// something other than what its text suggests, and each file of the run that
// cannot be used as the configuration names it. They are made as a list, in
// the order the report gives them, and rendered once: the whole report
// shows them under the configuration, a report on a text alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/config/fields.hpp"

namespace trelko {

struct Warning {
    Setting what;      // the field it is about, as the report's rows of the configuration name them
    std::string text;  // without "warning: "
};

// What the warnings are made of.
struct ConfigReading {
    const Config& cfg;                // as read, `cfg.config` the name of its file
    const LineLengths& lengths;       // of the lines its file has (load_config)
    std::string log_error = {};       // why the activity log cannot be opened; empty when it can
    std::string bulletin_error = {};  // why the bulletin cannot be written; empty when it can
    // The records each security level rejected, when the log was read.
    const std::array<std::int64_t, kExclusions>* rejected_by_level = nullptr;
};

std::vector<Warning> configuration_warnings(const ConfigReading& reading);

// "warning: TEXT" a line, in the order given.
std::string rendered(const std::vector<Warning>& warnings);

}  // namespace trelko
