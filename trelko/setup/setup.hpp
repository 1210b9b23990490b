// The setup program: the full-screen editor of configuration files.
#pragma once

#include "trelko/run/program.hpp"

namespace trelko {

class TerminalSetup : public SetupHost {
public:
    bool begin(Console& con) override;
    int run_setup(Console& con, Config& cfg) override;
};

}  // namespace trelko
