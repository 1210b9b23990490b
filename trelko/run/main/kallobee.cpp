// kallobee: writes the last-callers bulletin of a BBS from its activity log
// (`kallobee NAME.CFG`), or, started without an argument, edits the
// configuration files full-screen.
#include <unistd.h>

#include <csignal>

#include "trelko/platform/stdsink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/setup.hpp"

int main(int argc, char** argv) {
    // A file size limit makes a write fail (and is reported) instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    trelko::Console con;
    trelko::FdSink out(STDOUT_FILENO);
    trelko::FdSink err(STDERR_FILENO);
    con.attach(static_cast<trelko::ByteSink*>(&out));
    con.attach_errors(&err);
    const bool setup_mode = argc < 2 || argv[1][0] == '\0';
    // The setup program presents the console full-screen itself; a
    // generation run draws its screen in place on the terminal.
    std::unique_ptr<trelko::RunPresenter> presenter;
    if (!setup_mode) {
        presenter = trelko::RunPresenter::open(STDOUT_FILENO);
        if (presenter) con.attach(static_cast<trelko::Presenter*>(presenter.get()));
    }
    trelko::TerminalSetup setup;
    const int status = trelko::run_program(con, argc, argv, setup);
    if (presenter) presenter->finish(con);
    return status;
}
