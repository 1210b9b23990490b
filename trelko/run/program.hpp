// The program's entry: the command line, then the state file and the mode.
#pragma once

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/sink.hpp"

namespace trelko {

// What the setup program needs of the world outside the console; the
// generation run needs nothing of it.
class SetupHost {
public:
    virtual ~SetupHost() = default;
    // Takes over the terminal for the setup program, before anything of it is
    // drawn. Returns false when it cannot (no terminal); the host has then
    // said why, and the program ends with exit status 1.
    virtual bool begin(Console& con) = 0;
    // Runs the setup program over the cleared console; returns the exit status.
    virtual int run_setup(Console& con, Config& cfg) = 0;
};

// Where the program's own texts go (--help, --version, --init, --explain
// on `out`; command-line errors and the --verbose line on `err`), apart from
// the console and its standard output of DOS days.
struct TextOutput {
    ByteSink& out;
    ByteSink& err;
};

// Returns the exit status: 0 after a bulletin (and for --help, --version,
// --init), 1 after a fatal error or the setup program, 2 for a wrong command
// line.
int run_program(Console& con, int argc, const char* const* argv, SetupHost& setup, TextOutput text);

}  // namespace trelko
