// Everything that knows the real terminal: showing the virtual console there
// with the code page 437 glyphs as Unicode and the 16 DOS colours mapped to the
// terminal's.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "trelko/platform/console.hpp"

namespace trelko {

// The terminal's colour number for a DOS colour 0 to 7 (1 blue is 4, 3 cyan
// is 6, 4 red is 1, 6 brown is 3).
int ansi_colour(int dos_colour);

// The run screen on the terminal itself, through terminfo: it stays there
// when the program ends, as on DOS. Changed cells are sent at most about 30
// times a second and whenever the program waits or ends.
class RunPresenter : public Presenter {
public:
    // Null when `fd` is not a terminal or its type is unknown to terminfo.
    static std::unique_ptr<RunPresenter> open(int fd);

    void changed(const Console& con) override;
    void flush(const Console& con) override;
    void bell() override;
    // The last picture, the cursor where the console's cursor is, colours reset.
    void finish(const Console& con);

private:
    explicit RunPresenter(int fd, int colours) : fd_(fd), colours_(colours) {}
    void emit_attr(std::uint8_t attr);
    void send();

    int fd_;
    int colours_;
    bool first_ = true;
    int current_attr_ = -1;
    std::array<Cell, Console::width * Console::height> shown_{};
    std::chrono::steady_clock::time_point last_{};
    std::string out_;
};

}  // namespace trelko
