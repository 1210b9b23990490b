// The program's entry: the state file, then the mode by the first argument.
#pragma once

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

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

// Returns the exit status: 0 after a bulletin, 1 otherwise.
int run_program(Console& con, int argc, const char* const* argv, SetupHost& setup);

}  // namespace trelko
