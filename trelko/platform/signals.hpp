// The signals that end the program: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
// Their handler does only what a handler may do: it removes the temporary
// file being written, writes the bytes that put the terminal back and sets
// the terminal's saved modes again; then it ends the program with the
// signal's own status (the default action, raised again).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace trelko {

// Installs the handler for the four signals; one that is ignored (as under
// nohup, or `trap '' HUP`) stays ignored.
void catch_ending_signals();

// The temporary file being written now, `name` in the directory held open
// on `dir`, removed by the handler; a null name when there is none. The
// text and the descriptor must stay as they are until it is set to null.
void signal_removes(int dir, const char* name);

// Holds the four signals back for its life; one that comes meanwhile is
// handled when it ends. Steps that must not be parted, such as making a
// temporary file and naming it to the handler, stand inside one.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// What the handler writes to `fd` (`length` bytes at `bytes`) and the modes
// it sets there, before it ends the program; `fd` -1 for nothing. Both must
// stay as they are until this is called again.
void signal_restores_terminal(int fd, const char* bytes, std::size_t length, const termios* modes);

}  // namespace trelko
