// The setup program: the full-screen editor of configuration files.
#pragma once

#include <memory>
#include <string>

#include "trelko/run/program.hpp"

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

class TerminalSetup : public SetupHost {
public:
    TerminalSetup();
    ~TerminalSetup() override;
    TerminalSetup(const TerminalSetup&) = delete;
    TerminalSetup& operator=(const TerminalSetup&) = delete;

    bool begin(Console& con) override;
    int run_setup(Console& con, Config& cfg) override;

private:
    // Gives the terminal back and writes the output held meanwhile.
    void leave();

    std::unique_ptr<FullScreen> screen_;
    HeldOutput out_;
    HeldOutput err_;
};

}  // namespace trelko
