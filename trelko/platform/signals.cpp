/*
 * Keeps what an ending signal must undo in lock-free atomics, which ordinary code fills and the
 * handler reads. Each setter first withdraws the value the handler tests, changes the rest, then
 * publishes it again, so a signal landing between the stores finds nothing to do rather than a
 * mismatched set.
 */
#include "trelko/platform/signals.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace trelko {

namespace {

// Read by the handler, so lock-free atomics only.
std::atomic<const char*> g_temp{nullptr};
std::atomic<int> g_temp_dir{-1};
std::atomic<int> g_terminal{-1};
std::atomic<const char*> g_bytes{nullptr};
std::atomic<std::size_t> g_length{0};
std::atomic<const termios*> g_modes{nullptr};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void on_ending_signal(int sig) {
    if (const char* temp = g_temp.load()) ::unlinkat(g_temp_dir.load(), temp, 0);
    if (const int fd = g_terminal.load(); fd >= 0) {
        if (const char* bytes = g_bytes.load()) {
            const std::size_t n = g_length.load();
            for (std::size_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, bytes + done, n - done);
                // A failed write ends the loop; the modes below are still set.
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
            }
        }
        if (const termios* modes = g_modes.load()) ::tcsetattr(fd, TCSANOW, modes);
    }
    // This signal is blocked while its handler runs, so the raised one stays pending and ends the
    // program by the default action once the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void catch_ending_signals() {
    static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
    for (int sig : kEndingSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = on_ending_signal;
        sigemptyset(&act.sa_mask);
        // The four mask one another, so a second ending signal cannot break into the cleanup begun
        // by the first.
        for (int other : kEndingSignals) sigaddset(&act.sa_mask, other);
        ::sigaction(sig, &act, nullptr);
    }
}

void signal_removes(int dir, const char* name) {
    g_temp.store(nullptr);  // not used by the handler while it changes
    g_temp_dir.store(dir);
    g_temp.store(name);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : kEndingSignals) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &old_);
}

// Puts back the mask found at construction, so holds may nest: an inner one's end releases nothing
// the outer holds.
EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void signal_restores_terminal(int fd, const char* bytes, std::size_t length, const termios* modes) {
    g_terminal.store(-1);  // not used by the handler while it changes
    g_bytes.store(bytes);
    g_length.store(length);
    g_modes.store(modes);
    g_terminal.store(fd);
}

}  // namespace trelko
