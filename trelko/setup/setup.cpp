#include "trelko/setup/setup.hpp"

#include <unistd.h>

#include "trelko/platform/clock.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/setup/kit.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

void HeldOutput::write(std::string_view bytes) {
    if (bell_ == nullptr) {
        FdSink(fd_).write(bytes);
        return;
    }
    for (char c : bytes) {
        if (c == '\a')
            bell_->bell();
        else
            kept_.push_back(c);
    }
}

void HeldOutput::release() {
    bell_ = nullptr;
    if (kept_.empty()) return;
    if (kept_.back() != '\n') kept_.push_back('\n');
    FdSink(fd_).write(kept_);
    kept_.clear();
}

TerminalSetup::TerminalSetup() : out_(STDOUT_FILENO), err_(STDERR_FILENO) {}

TerminalSetup::~TerminalSetup() { leave(); }

bool TerminalSetup::begin(Console& con) {
    // The run screen's presenter would clear the normal screen: the setup
    // program has a screen of its own.
    con.set_presenter(nullptr);
    // The setup screens use rows 1 to 24 only: a terminal of 24 rows will do.
    constexpr int kSetupRows = 24;
    screen_ = FullScreen::open(con, kSetupRows);
    if (!screen_) {
        con.error_line(std::string(kProgramName) + ": The setup program needs a terminal");
        return false;
    }
    // The full screen is shown whenever a key is looked for; it is not the
    // console's presenter, so that what goes to standard output and the
    // fatal messages reach the byte sinks, which keep them for the normal
    // screen.
    out_.hold(screen_.get());
    err_.hold(screen_.get());
    con.set_stdout(&out_);
    con.set_stderr(&err_);
    con.set_keys(screen_.get());
    return true;
}

int TerminalSetup::run_setup(Console& con, Config& cfg) {
    Clock clock;
    Kit kit(con, clock);
    CurrentDirectory dir;
    try {
        main_menu(kit, cfg, dir);
    } catch (const TerminalGone&) {
        // No key can come any more: what was edited cannot be saved, and
        // the state file is left as it was.
        con.error_line(std::string(kProgramName) + ": The terminal hung up or its input ended");
        leave();
        return 1;
    } catch (...) {
        leave();
        throw;
    }
    leave();
    return 1;
}

void TerminalSetup::leave() {
    if (screen_) screen_->close();
    out_.release();
    err_.release();
}

}  // namespace trelko
