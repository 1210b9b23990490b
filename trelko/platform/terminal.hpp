// Everything that knows the real terminal: showing the virtual console there
// with the code page 437 glyphs as Unicode and the 16 DOS colours mapped to the
// terminal's, and reading its keys as the PC keyboard gave them.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "trelko/platform/console.hpp"
#include "trelko/platform/pckeys.hpp"

namespace trelko {

// The terminal's colour number for a DOS colour 0 to 7 (1 blue is 4, 3 cyan
// is 6, 4 red is 1, 6 brown is 3).
int ansi_colour(int dos_colour);

// How a terminal of `colours` colours shows a DOS attribute. With 16 colours
// or more, the bright DOS colours are the terminal's 8 to 15; with 8, a
// bright foreground is bold instead; with fewer, there is no colour at all:
// the light backgrounds (grey and cyan) are reverse video, a bright
// foreground bold.
struct TerminalLook {
    bool coloured = false;
    int fg = 0, bg = 0;  // terminal colour numbers, when coloured
    bool bold = false;
    bool reverse = false;
};
TerminalLook terminal_look(std::uint8_t attr, int colours);

// The run screen on the terminal itself, through terminfo: it stays there
// when the program ends, as on DOS. Changed cells are sent at most about 30
// times a second and whenever the program waits or ends. From its opening
// to its end, a signal that ends the program resets the terminal's colours
// first (see signals.hpp).
class RunPresenter : public Presenter {
public:
    // Null when `fd` is not a terminal or its type is unknown to terminfo.
    static std::unique_ptr<RunPresenter> open(int fd);
    ~RunPresenter() override;
    RunPresenter(const RunPresenter&) = delete;
    RunPresenter& operator=(const RunPresenter&) = delete;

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
    std::string restore_;  // what a signal handler writes before the program ends
    bool first_ = true;
    int current_attr_ = -1;
    std::array<Cell, Console::width * Console::height> shown_{};
    std::chrono::steady_clock::time_point last_{};
    std::string out_;
};

// What one look at the terminal found: nothing (in the time it waited), a
// character typed, or a key that the terminal's description names, already
// as the PC keyboard gives it.
struct TerminalInput {
    enum class Kind { nothing, character, key };
    Kind kind = Kind::nothing;
    char32_t ch = 0;
    Key key{};

    static TerminalInput none() { return {}; }
    static TerminalInput typed(char32_t c) { return {Kind::character, c, {}}; }
    static TerminalInput named(Key k) { return {Kind::key, 0, k}; }
};

// Turns what a terminal sends into the codes of the PC keyboard: Enter 13,
// Backspace 8 (whether the terminal sends 8 or 127), a lone Esc 27, the
// characters beyond ASCII as their code page 437 bytes (one it lacks as the
// extended key kNoGlyph); the arrows, Alt-S (Esc s) and the other keys as a
// 0 and then their second code. Esc and
// what follows it in the same burst is Alt and a key, or a key sequence the
// terminal's description does not name: Esc [ with parameters and a final
// byte (the arrows named by it, any other as a key no screen acts on), or
// Esc O and a final byte.
//
// It works one input at a time, without calling itself, and holds at most
// kMaxHeld codes: whatever the terminal sends (a pasted flood of Esc bytes,
// a sequence of endless parameters), neither the stack nor the memory grows.
class KeyDecoder {
public:
    static constexpr std::size_t kMaxHeld = 4;

    // Looks at the terminal through `look` (given how long it may wait, in
    // milliseconds) until there is a code to give or a look found nothing,
    // which also ends a sequence begun. The first look waits `wait_ms`
    // (none inside a sequence); the looks after it, for the rest of a burst,
    // do not wait. Does nothing while codes are held.
    void poll(const std::function<TerminalInput(int wait_ms)>& look, int wait_ms);

    bool empty() const { return count_ == 0; }
    std::size_t held() const { return count_; }
    // The oldest code held; only when not empty.
    int pop();
    // Inside an escape sequence: what comes next may belong to it.
    bool in_sequence() const { return state_ != State::ground; }

private:
    enum class State { ground, esc, csi, ss3 };
    void take(const TerminalInput& in);
    void character(char32_t wc);
    void final_byte(char32_t wc);
    void push(int code);
    void push_key(Key k);
    void push_extended(int second) { push_key(Key{second, true}); }

    State state_ = State::ground;
    std::array<int, kMaxHeld> codes_{};
    std::size_t first_ = 0, count_ = 0;
};

// Thrown by FullScreen when the terminal can give no more keys: it hung up,
// its input ended or cannot be read. Whoever took the terminal over puts back
// what can be put back and ends the program with status 1.
struct TerminalGone {};

// The setup program's terminal, full-screen through curses on the alternate
// screen (the normal screen comes back when it is left). The console is shown
// at the terminal's top left, as many of its rows as the terminal has; a
// terminal of fewer columns than 80 or fewer rows than the program needs
// shows a notice instead until it is large enough again, and the keys typed
// meanwhile are dropped. Flow control (Ctrl-S, Ctrl-Q) is off while it is
// open.
//
// As a key source it gives the codes of the PC keyboard as KeyDecoder makes
// them (Up 72, Down 80, Alt-S 31 as the second codes of extended keys). The
// console is shown before every look at the keyboard, and the look waits
// about 20 ms for a key, so that a screen that polls for keys does not keep a
// processor busy. When the terminal hangs up or its input ends, key_waiting
// and read_key throw TerminalGone.
//
// From its opening to its closing, a signal that ends the program first puts
// the terminal back as it was (normal screen, cursor, colours, modes; see
// signals.hpp).
class FullScreen : public Presenter, public KeySource {
public:
    // Null when standard input and output are not both a terminal, or curses
    // cannot drive it. `con` is the console shown before every key look;
    // `rows` the rows the program needs of it, 24 to 25.
    static std::unique_ptr<FullScreen> open(const Console& con, int rows = Console::height);
    ~FullScreen() override;
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;

    // Presenter: the picture is sent when a key is looked for, or by flush.
    void changed(const Console& con) override;
    void flush(const Console& con) override;
    void bell() override;

    // KeySource
    bool key_waiting() override;
    int read_key() override;

    // Leaves full-screen mode: the terminal's modes and its normal screen
    // as they were before. Later calls do nothing.
    void close();
    bool is_open() const { return screen_ != nullptr; }

private:
    struct Look {
        bool known = false;
        unsigned int attrs = 0;
        short pair = 0;
    };

    FullScreen(const Console& con, void* screen, const termios& modes, int rows);
    bool too_small() const;
    const Look& look(std::uint8_t attr);
    short pair_for(int fg, int bg);
    void resized();
    void poll(int milliseconds);
    TerminalInput look_at_terminal(int milliseconds);
    bool input_gone(int read_errno) const;

    const Console& con_;
    void* screen_;         // the curses SCREEN
    termios modes_;        // the terminal's modes before curses took it
    int rows_;             // the rows needed
    std::string restore_;  // what puts it back, for a signal handler
    int colours_ = 0;
    bool cursor_hidden_ = false;
    bool notice_ = false;  // the too-small notice is shown
    int next_pair_ = 1;
    std::array<short, 256> pairs_{};  // terminal fg * 16 + bg to its colour pair
    std::array<Look, 256> looks_{};
    std::array<Cell, Console::width * Console::height> shown_{};
    KeyDecoder keys_;
};

}  // namespace trelko
