// kallobee: writes the last-callers bulletin of a BBS from its activity log
// (`kallobee [OPTION]... NAME.CFG`), or, started without a configuration,
// edits the configuration files full-screen.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/run/cmdline.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/program.hpp"
#include "trelko/setup/setup.hpp"

namespace {

// The setup program as the program's entry starts it: on the terminal.
class SetupOnTerminal final : public trelko::SetupHost {
public:
    bool begin(trelko::Console& con) override { return terminal_.begin(con); }
    int run_setup(trelko::Console& con, trelko::Config& cfg) override { return terminal_.run_setup(con, cfg); }

private:
    trelko::TerminalSetup terminal_;
};

// Whether the command line asks for -v, as its parser reads it.
bool verbose(int argc, char** argv) {
    const trelko::ParsedCommandLine parsed = trelko::parse_command_line(std::vector<std::string>(argv, argv + argc));
    return !parsed.error && parsed.line.verbose;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C and the other ending signals put the terminal back before the
    // program ends with them. A closed pipe or a file size limit makes a
    // write fail (and is reported) instead of ending the program.
    trelko::catch_ending_signals();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    trelko::Console con;
    trelko::FdSink out(STDOUT_FILENO);
    trelko::FdSink err(STDERR_FILENO);
    // Standard output that is not a terminal gets nothing: the bell and "End
    // of Log" belong to the console, which no one sees there, and a nightly
    // run that went well is silent.
    if (isatty(STDOUT_FILENO) != 0) con.set_stdout(&out);
    con.set_stderr(&err);
    // The run screen is drawn in place on the terminal; the setup program
    // takes the terminal over full-screen when it begins.
    auto presenter = trelko::RunPresenter::open(STDOUT_FILENO);
    if (presenter) con.set_presenter(presenter.get());
    SetupOnTerminal setup;
    int status = trelko::run_program(con, argc, argv, setup, trelko::TextOutput{out, err});
    if (presenter && con.presenter() == presenter.get()) {
        presenter->finish(con);
        // Asked to say it (-v), a run's fatal line follows under the run
        // screen, where the cursor was left.
        if (verbose(argc, argv)) err.write(con.kept_fatal_line());
    }
    // What was to be said on standard output (--help, --init, the report of
    // --explain) and could not be is a failure, not a success.
    // A reader that closed the pipe (| head -1) wants no more, and no word of it.
    if (out.error() != 0 && status == 0) {
        if (out.error() != EPIPE)
            err.write(trelko::kKallobee.unable("write", "standard output", trelko::reason_of(out.error())) + "\n");
        status = 1;
    }
    return status;
}
