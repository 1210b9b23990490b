// kallobee-view: shows a bulletin as a caller's 80 x 25 ANSI terminal shows
// it when the BBS plays it, page by page; or writes the screens a caller
// stops at as text (--dump) or as one HTML page (--html FILE).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "trelko/platform/pckeys.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/view/player.hpp"
#include "trelko/view/screens.hpp"

#ifndef KALLOBEE_VERSION
#define KALLOBEE_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kName = "kallobee-view";

constexpr std::string_view kHelp =
    "Usage: kallobee-view [OPTION]... BULLETIN\n"
    "Show a BBS bulletin as a caller's 80 x 25 ANSI terminal shows it when the\n"
    "BBS plays it: its colour codes, screen macros and code page 437 characters,\n"
    "page by page. In the terminal any key goes on at a pause, and q or Esc ends;\n"
    "at the end of the bulletin a key ends.\n"
    "\n"
    "  --dump         write each screen as it stands at a pause and at the end of\n"
    "                 the bulletin to standard output as UTF-8 text with ANSI\n"
    "                 colours, each followed by a separator line; no terminal needed\n"
    "  --plain        the same without colours (implies --dump)\n"
    "  --html FILE    write those screens as one standalone HTML page to FILE\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when the bulletin was shown or written, 1 when it cannot be\n"
    "read or the output cannot be written (or, without --dump and --html, there\n"
    "is no terminal), 2 for a wrong command line.\n";

using trelko::write_all;

int fail(int status, const std::string& message) {
    write_all(STDERR_FILENO, std::string(kName) + ": " + message + "\n");
    return status;
}

int usage_error(const std::string& message) {
    return fail(2, message + "\nTry 'kallobee-view --help' for more information.");
}

// The whole file; false with the reason in `why` when it cannot be read.
bool read_whole(const std::string& path, std::string& bytes, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool write_whole(const std::string& path, std::string_view text, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool written = write_all(fd, text);
    const int write_errno = errno;
    if (::close(fd) != 0 || !written) {
        why = std::strerror(written ? errno : write_errno);
        return false;
    }
    return true;
}

// Full screen: the player stops at each screen and waits for a key.
int show(const std::string& bytes) {
    trelko::Console con;
    auto screen = trelko::FullScreen::open(con);
    if (!screen) return fail(1, "showing a bulletin needs a terminal; use --dump or --html FILE");
    con.set_keys(screen.get());
    try {
        trelko::view::play_screens(con, bytes, [&](const trelko::Console&, trelko::view::Stop) {
            const int key = con.getch();
            if (key == 0) {  // an extended key: its second code, and on
                con.getch();
                return true;
            }
            return key != 'q' && key != 'Q' && key != trelko::pckey::kEsc;
        });
    } catch (const trelko::TerminalGone&) {
        screen->close();
        return fail(1, "the terminal hung up or its input ended");
    }
    screen->close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C and the other ending signals put the terminal back before the
    // program ends with them; a closed pipe makes a write fail, reported as such.
    trelko::catch_ending_signals();
    std::signal(SIGPIPE, SIG_IGN);

    bool dump = false, plain = false;
    std::string html, path;
    bool have_path = false, options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                options_done = true;
            } else if (arg == "--help") {
                return write_all(STDOUT_FILENO, kHelp) ? 0 : 1;
            } else if (arg == "--version") {
                return write_all(STDOUT_FILENO, "kallobee-view (Kallobee) " KALLOBEE_VERSION "\n") ? 0 : 1;
            } else if (arg == "--dump") {
                dump = true;
            } else if (arg == "--plain") {
                dump = plain = true;
            } else if (arg == "--html" || arg.starts_with("--html=")) {
                if (arg == "--html") {
                    if (i + 1 >= argc) return usage_error("--html needs the name of the page to write");
                    html = argv[++i];
                } else {
                    html = arg.substr(7);
                }
                if (html.empty()) return usage_error("--html needs the name of the page to write");
            } else {
                return usage_error("unknown option '" + arg + "'");
            }
            continue;
        }
        if (have_path) return usage_error("one bulletin at a time");
        path = arg;
        have_path = true;
    }
    if (!have_path) return usage_error("no bulletin named");

    std::string bytes, why;
    if (!read_whole(path, bytes, why)) return fail(1, "cannot read " + path + ": " + why);

    if (!dump && html.empty()) return show(bytes);

    const auto screens = trelko::view::collect_screens(bytes);
    if (!html.empty() && !write_whole(html, trelko::view::html_page(screens, std::filesystem::path(path).filename().string()), why))
        return fail(1, "cannot write " + html + ": " + why);
    if (dump && !write_all(STDOUT_FILENO, trelko::view::dump(screens, !plain)))
        return fail(1, std::string("cannot write standard output: ") + std::strerror(errno));
    return 0;
}
