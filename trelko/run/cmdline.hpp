// The command line of kallobee: [OPTION]... [NAME.CFG], read in GNU order
// (platform/options.hpp): options may stand before or after NAME.CFG, and
// "--" ends them. The first operand names the configuration; any further
// ones are ignored, as a host's event script may pass more (a node number).
// --init and --explain take their argument only after "=", so an operand
// that would otherwise be taken for it silently is a wrong command line:
// --init with any operand, and --explain with two.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trelko/run/generate.hpp"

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
    std::vector<std::string> ignored;      // the operands after the first
};

// What parsing gave: the command line, or the message of a wrong one
// (without the program's name and the "Try" line), with every word of the
// command line in it shown through printable().
struct ParsedCommandLine {
    CommandLine line;
    std::optional<std::string> error;
};

// `args` as main has them: the program's name first.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The text of --help and of --version.
std::string usage_text();
std::string version_text();

// The line of --verbose after a run, without its line end: "kallobee: N
// records read from 'LOG', M accepted, L listed in 'BULLETIN'", then
// "; owner USER:GROUP" when a run as root gave the new bulletin away,
// "; owner left as root: REASON" when it could not, "; as USER" when a run
// as root became the board's owner, and "; ignored: 'ARG' 'ARG'" for the
// operands ignored. Names shown through printable().
std::string verbose_line(const RunResult& result, const std::vector<std::string>& ignored);

}  // namespace trelko
