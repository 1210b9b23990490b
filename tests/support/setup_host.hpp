// The setup program as the program's entry starts it, on scripted keys and
// with the picker over a given list of files; it records how it was started.
#pragma once

#include <string>

#include "tests/support/scripted.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/kit.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko::testing {

// What the program wrote as its own text, kept.
struct StringSink : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

struct ScriptedSetup : SetupHost {
    ScriptedSetup(ScriptedKeys& k, DirSearch& f) : keys(k), files(f) {}

    bool begin(Console& con) override {
        ++begun;
        con.set_keys(&keys);
        return true;
    }
    int run_setup(Console& con, Config& cfg) override {
        ran_with = cfg.config;
        cleared = con.cell(1, 1).ch == ' ';
        Kit kit(con, clock);
        main_menu(kit, cfg, files);
        return 1;
    }

    ScriptedKeys& keys;
    DirSearch& files;
    FixedClock clock;
    int begun = 0;
    std::string ran_with;  // the configuration the setup program was started with
    bool cleared = false;  // whether the console was cleared for it
};

}  // namespace trelko::testing
