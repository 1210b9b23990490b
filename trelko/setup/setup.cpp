#include "trelko/setup/setup.hpp"

namespace trelko {

bool TerminalSetup::begin(Console& con) {
    (void)con;
    return true;
}

// The setup screens are not there yet: the program ends as a setup run does.
int TerminalSetup::run_setup(Console& con, Config& cfg) {
    (void)con;
    (void)cfg;
    return 1;
}

}  // namespace trelko
