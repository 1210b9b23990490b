// kallobee-view: shows a bulletin as a caller's 80 x 25 ANSI terminal shows
// it when the BBS plays it, page by page; or writes the screens a caller
// stops at as text (--dump) or as one HTML page (--html FILE). The bulletin
// is read a piece at a time and each screen written as it stands, so that
// any size of bulletin takes the same memory.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/pckeys.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/platform/textfile.hpp"
#include "trelko/view/player.hpp"
#include "trelko/view/screens.hpp"

#ifndef KALLOBEE_VERSION
#define KALLOBEE_VERSION "unknown"
#endif

namespace {

constexpr const char* kName = "kallobee-view";

constexpr std::string_view kHelp =
    "Usage: kallobee-view [OPTION]... BULLETIN\n"
    "Show a BBS bulletin as a caller's 80 x 25 ANSI terminal shows it when the\n"
    "BBS plays it: its colour codes, screen macros and code page 437 characters,\n"
    "page by page. In the terminal any key goes on at a pause, and q or Esc ends;\n"
    "at the end of the bulletin a key ends. A BULLETIN of - is standard input.\n"
    "\n"
    "  --dump         write each screen as it stands at a pause and at the end of\n"
    "                 the bulletin to standard output as UTF-8 text with ANSI\n"
    "                 colours, each followed by a separator line; no terminal needed\n"
    "  --plain        the same without colours (implies --dump)\n"
    "  --html FILE    write those screens as one standalone HTML page to FILE\n"
    "                 (- for standard output); a page holds at most 1000 screens\n"
    "  --title TEXT   the page's title (else the bulletin's file name)\n"
    "  --no-prompt    leave the pause prompt and the screen captions out of the\n"
    "                 dump and the page, for a web page\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when the bulletin was shown or written, 1 when it cannot be\n"
    "read, the output cannot be written or the terminal hung up (or, without\n"
    "--dump and --html, there is no terminal), 2 for a wrong command line.\n";

using trelko::write_all;

std::string reason(int err) { return std::strerror(err != 0 ? err : EIO); }

int fail(int status, const std::string& message) {
    write_all(STDERR_FILENO, std::string(kName) + ": " + message + "\n");
    return status;
}

// A wrong command line: what is wrong (unless said already), and where to
// read what is right.
int usage_error(const std::string& message) {
    if (!message.empty()) fail(2, message);
    write_all(STDERR_FILENO, "Try 'kallobee-view --help' for more information.\n");
    return 2;
}

// Standard output; a write it refuses (a closed pipe, a full disk) is kept,
// and nothing more is written after it.
class Output final : public trelko::ByteSink {
public:
    void write(std::string_view bytes) override {
        if (error_ == 0 && !write_all(STDOUT_FILENO, bytes)) error_ = errno != 0 ? errno : EIO;
    }
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    int error_ = 0;
};

int write_stdout(std::string_view text) {
    Output out;
    out.write(text);
    return out.failed() ? fail(1, "cannot write standard output: " + reason(out.error())) : 0;
}

// The bulletin, read a piece at a time: a file found by its name as DOS
// found it (without regard to case), or standard input for "-".
class Input {
public:
    Input() = default;
    ~Input() {
        if (fd_ > STDIN_FILENO) ::close(fd_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    bool open(const std::string& name) {
        if (name == "-") {
            fd_ = STDIN_FILENO;
            return true;
        }
        fd_ = ::open(trelko::resolve_name(name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return refuse(errno);
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) return refuse(EISDIR);
        return true;
    }

    // The next piece; false at the end or when the reading failed (error()).
    bool next(std::string& piece) {
        piece.resize(kPiece);
        for (;;) {
            const ssize_t n = ::read(fd_, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            if (n <= 0) return false;
            piece.resize(static_cast<std::size_t>(n));
            return true;
        }
    }
    int error() const { return error_; }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    bool refuse(int err) {
        error_ = err;
        return false;
    }
    int fd_ = -1;
    int error_ = 0;
};

struct Options {
    bool dump = false, plain = false, captions = true;
    bool html_given = false;
    std::string html;
    std::optional<std::string> title;
    std::string bulletin;
};

enum Option { kDump = 256, kPlain, kHtml, kTitle, kNoPrompt, kHelpOption, kVersion };

// Reads the command line into `o`; returns the exit status when the program
// ends here (help, version, a wrong command line), else -1. Options come
// before the bulletin's name; "--" ends them.
int parse(int argc, char** argv, Options& o) {
    static const option kLong[] = {
        {"dump", no_argument, nullptr, kDump},          {"plain", no_argument, nullptr, kPlain},
        {"html", required_argument, nullptr, kHtml},    {"title", required_argument, nullptr, kTitle},
        {"no-prompt", no_argument, nullptr, kNoPrompt}, {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersion},    {nullptr, 0, nullptr, 0},
    };
    // getopt_long says what is wrong under the program's own name, not the
    // path it was started by.
    static char name[] = "kallobee-view";
    argv[0] = name;
    for (int c; (c = getopt_long(argc, argv, "+", kLong, nullptr)) != -1;) {
        switch (c) {
            case kDump: o.dump = true; break;
            case kPlain: o.dump = o.plain = true; break;
            case kHtml:
                o.html_given = true;
                o.html = optarg;
                break;
            case kTitle: o.title = optarg; break;
            case kNoPrompt: o.captions = false; break;
            case kHelpOption: return write_stdout(kHelp);
            case kVersion: return write_stdout("kallobee-view (Kallobee) " KALLOBEE_VERSION "\n");
            default: return usage_error("");  // getopt_long has said what
        }
    }
    if (optind >= argc) return usage_error("no bulletin named");
    if (optind + 1 < argc) return usage_error("extra operand '" + std::string(argv[optind + 1]) + "'");
    o.bulletin = argv[optind];
    if (o.html_given && o.html.empty())
        return usage_error("--html needs the name of the page to write");
    if (o.dump && o.html == "-")
        return usage_error("--dump and --html - cannot both write standard output");
    return -1;
}

// Full screen: the player stops at each screen and waits for a key.
int show(const trelko::view::Source& source) {
    trelko::Console con;
    auto screen = trelko::FullScreen::open(con);
    if (!screen) return fail(1, "showing a bulletin needs a terminal; use --dump or --html FILE");
    con.set_keys(screen.get());
    try {
        trelko::view::play_screens(con, source, [&](const trelko::Console&, trelko::view::Stop) {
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
    // program ends with them; a closed pipe or a file size limit makes a
    // write fail, reported as such.
    trelko::catch_ending_signals();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    Options o;
    if (const int status = parse(argc, argv, o); status >= 0) return status;

    Input input;
    if (!input.open(o.bulletin)) return fail(1, "cannot read " + o.bulletin + ": " + reason(input.error()));
    const trelko::view::Source source = [&](std::string& piece) { return input.next(piece); };
    const auto read_failed = [&] { return fail(1, "cannot read " + o.bulletin + ": " + reason(input.error())); };

    if (!o.dump && !o.html_given) {
        const int status = show(source);
        return status == 0 && input.error() != 0 ? read_failed() : status;
    }

    // The page is written through a temporary file that takes the old
    // page's place only when all of it was written.
    Output out;
    std::unique_ptr<trelko::TextFile> file;
    trelko::ByteSink* page_out = nullptr;
    if (o.html == "-") {
        page_out = &out;
    } else if (o.html_given) {
        file = std::make_unique<trelko::TextFile>();
        if (!file->open(o.html, "wb")) return fail(1, "cannot write " + o.html + ": " + reason(file->error()));
        page_out = file.get();
    }
    std::string title;
    if (o.title)
        title = trelko::view::title_text(*o.title);
    else if (o.bulletin == "-")
        title = "standard input";
    else
        title = trelko::cp437_to_utf8(trelko::split_path(trelko::resolve_name(o.bulletin)).second);

    std::optional<trelko::view::TextDump> text;
    if (o.dump) text.emplace(out, !o.plain, o.captions);
    std::optional<trelko::view::HtmlPage> page;
    if (page_out != nullptr) page.emplace(*page_out, title, o.captions);

    trelko::Console con;
    trelko::view::play_screens(
        con, source,
        [&](const trelko::Console& c, trelko::view::Stop stop) {
            const trelko::view::Screen screen{c.cells(), stop};
            if (text) text->add(screen);
            if (page) page->add(screen);
            return !out.failed();
        },
        o.captions);
    if (input.error() != 0) return read_failed();  // the page is not put in place
    if (page) page->finish();
    if (out.failed()) return fail(1, "cannot write standard output: " + reason(out.error()));
    if (file && file->close() != trelko::FileError::none)
        return fail(1, "cannot write " + o.html + ": " + reason(file->error()));
    return 0;
}
