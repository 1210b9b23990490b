// The setup program: the full-screen editor of configuration files.
#pragma once

#include <memory>
#include <string>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

class FullScreen;

// Standard output or standard error while the setup program holds the
// terminal: the bell rings at once, the text is kept until the terminal is
// left and then written, so that it stands on the normal screen after the
// program ends. Once released, bytes go straight to the file descriptor.
class HeldOutput : public ByteSink {
public:
    explicit HeldOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    void hold(Presenter* bell) { bell_ = bell; }
    // Writes what was kept, ending it with a line end, and stops holding.
    void release();

private:
    int fd_;
    Presenter* bell_ = nullptr;  // set while holding
    std::string kept_;
};

// The setup program on the real terminal.
class TerminalSetup {
public:
    TerminalSetup();
    ~TerminalSetup();
    TerminalSetup(const TerminalSetup&) = delete;
    TerminalSetup& operator=(const TerminalSetup&) = delete;

    // Takes the terminal over full-screen, before anything of the setup
    // program is drawn. False when there is none; the reason is then on
    // standard error.
    bool begin(Console& con);
    // Runs the setup program over the cleared console; returns the exit
    // status, 1 also when the terminal hangs up or its input ends.
    int run_setup(Console& con, Config& cfg);

private:
    // Gives the terminal back and writes the output held meanwhile.
    void leave();

    std::unique_ptr<FullScreen> screen_;
    HeldOutput out_;
    HeldOutput err_;
};

}  // namespace trelko
