// The command line of kallobee: [OPTION]... [NAME.CFG]. Options come first
// (the parsing stops at the first argument that is not one, and "--" ends
// them); the first other argument names the configuration, and any further
// ones are ignored, as a host's event script may pass more.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trelko {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool verbose = false;
    std::optional<std::string> directory;  // -C DIR
    std::optional<std::string> init;       // --init[=NAME]: the name as given, "" for the default
    std::optional<std::string> explain;    // --explain[=TEXT]: "" without TEXT
    int jobs = 0;                          // -j N; 0 when not given
    std::string config;                    // empty: the setup program
};

// What parsing gave: the command line, or the message of a wrong one
// (without the program's name and the "Try" line).
struct ParsedCommandLine {
    CommandLine line;
    std::optional<std::string> error;
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The text of --help and of --version.
std::string usage_text();
std::string version_text();

}  // namespace trelko
