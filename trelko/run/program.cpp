#include "trelko/run/program.hpp"

#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

namespace trelko {

int run_program(Console& con, int argc, const char* const* argv, SetupHost& setup) {
    Config cfg;
    try {
        load_ini(con, cfg);
        const char* arg = argc > 1 ? argv[1] : nullptr;
        if (arg == nullptr || *arg == '\0') {
            if (!setup.begin(con)) return 1;
            con.clrscr();
            return setup.run_setup(con, cfg);
        }
        generate(con, cfg, arg);
        return 0;
    } catch (const FatalStop& stop) {
        return stop.status;
    }
}

}  // namespace trelko
