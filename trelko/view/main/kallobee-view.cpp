// kallobee-view: shows a bulletin as a caller's 80 x 25 ANSI terminal shows
// it when the BBS plays it, page by page; or writes the screens a caller
// stops at as text (--dump) or as one HTML page (--html FILE). The bulletin
// is read a piece at a time and each screen written as it stands, so that
// any size of bulletin takes the same memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/messages.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/platform/textwriter.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/view/ansi.hpp"
#include "trelko/view/ascii.hpp"
#include "trelko/view/cmdline.hpp"
#include "trelko/view/player.hpp"
#include "trelko/view/screens.hpp"

#ifndef KALLOBEE_VERSION
#define KALLOBEE_VERSION "unknown"
#endif

namespace {

// The viewer's words: "kallobee-view: cannot read NAME: REASON".
constexpr trelko::Voice kViewer{"kallobee-view", "cannot ", false};

using trelko::reason_of;
using trelko::write_all;

int fail(const std::string& message) {
    write_all(STDERR_FILENO, kViewer.line(message) + "\n");
    return 1;
}

// A file that cannot be used, its name as given shown printably.
int cannot(const char* what, const std::string& name, const std::string& why) {
    write_all(STDERR_FILENO, kViewer.unable(what, name, why) + "\n");
    return 1;
}

// A wrong command line: what is wrong, and where to read what is right.
int usage_error(const std::string& message) {
    write_all(STDERR_FILENO, kViewer.usage_error(message));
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

// Standard output that could not be written: a reader that closed the pipe
// (| head -1) wants no more, and no word of it.
int stdout_failed(int err) { return err == EPIPE ? 1 : cannot("write", "standard output", reason_of(err)); }

int write_stdout(std::string_view text) {
    Output out;
    out.write(text);
    return out.failed() ? stdout_failed(out.error()) : 0;
}

// The bulletin, read a piece at a time: a file found by its name as DOS
// found it (without regard to case), reached as walk.hpp tells, or
// standard input for "-".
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
        trelko::Opened opened = trelko::open_for_reading(name);
        if (opened.err != 0) {
            refused_ = trelko::refusal_reason(opened.refusal);
            return refuse(opened.err);
        }
        found_ = std::move(opened.found);
        fd_ = opened.fd.release();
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
    // Why the open failed: the walk's refusal, else the errno's reason.
    std::string reason() const { return refused_.empty() ? reason_of(error_) : std::string(refused_); }
    // The name as found on disk, and the descriptor read.
    const std::string& found() const { return found_; }
    int fd() const { return fd_; }

    // The file being read (standard input too), which a page must never be
    // written over: a hard link of it is the same file.
    std::vector<trelko::KeptFile> kept() const {
        struct stat in {};
        if (::fstat(fd_, &in) != 0) return {};
        return {{trelko::file_id(in), "the bulletin"}};
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    bool refuse(int err) {
        error_ = err;
        return false;
    }
    int fd_ = -1;
    int error_ = 0;
    std::string_view refused_;
    std::string found_;
};

// Full screen: the player stops at each screen and waits for a key.
int show(const trelko::view::Source& source) {
    trelko::Console con;
    auto screen = trelko::FullScreen::open(con);
    if (!screen) return fail("showing a bulletin needs a terminal; use --dump or --html FILE");
    con.set_keys(screen.get());
    try {
        trelko::view::page_through(con, source);
    } catch (const trelko::TerminalGone&) {
        screen->close();
        return fail("the terminal hung up or its input ended");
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

    const trelko::view::ParsedViewLine parsed =
        trelko::view::parse_view_line(std::vector<std::string>(argv, argv + argc));
    if (parsed.error) return usage_error(*parsed.error);
    const trelko::view::ViewLine& o = parsed.line;
    if (o.help) return write_stdout(trelko::view::kViewHelp);
    if (o.version) return write_stdout("kallobee-view (Kallobee) " KALLOBEE_VERSION "\n");

    Input input;
    const auto read_failed = [&] { return cannot("read", o.bulletin, input.reason()); };
    if (!input.open(o.bulletin)) return read_failed();
    const trelko::view::Source source = [&](std::string& piece) { return input.next(piece); };
    const std::optional<std::string>& file_name = o.file();  // --html, --ansi or --ascii FILE

    if (!o.dump && !file_name) {
        const int status = show(source);
        return status == 0 && input.error() != 0 ? read_failed() : status;
    }

    // The page is written through a temporary file that takes the old
    // page's place only when all of it was written.
    Output out;
    std::unique_ptr<trelko::TextWriter> file;
    trelko::ByteSink* page_out = nullptr;
    if (file_name == "-") {
        page_out = &out;
    } else if (file_name) {
        file = std::make_unique<trelko::TextWriter>();
        // A page written over the bulletin would lose it before it is read.
        if (!file->open(*file_name, "wb", input.kept()))
            return cannot("write", *file_name, file->refused().empty() ? reason_of(file->error()) : file->refused());
        page_out = file.get();
    }
    std::string title;
    if (o.title)
        title = trelko::view::title_text(*o.title);
    else if (o.bulletin == "-")
        title = "standard input";
    else
        title = trelko::cp437_to_utf8(trelko::split_path(input.found()).second);

    std::optional<trelko::view::TextDump> text;
    if (o.dump) text.emplace(out, !o.plain, o.captions);
    std::optional<trelko::view::HtmlPage> page;
    if (o.html) page.emplace(*page_out, title, o.captions);
    std::optional<trelko::view::SauceInfo> sauce;
    if (o.ansi && o.sauce) sauce = {trelko::view::sauce_title(title), trelko::view::sauce_date_of(input.fd())};
    std::optional<trelko::view::AnsiFile> ansi;
    if (o.ansi) ansi.emplace(*page_out, sauce);
    std::optional<trelko::view::AsciiText> ascii;
    if (o.ascii) ascii.emplace(*page_out);

    trelko::Console con;
    trelko::view::play_screens(
        con, source,
        [&](const trelko::Console& c, trelko::view::Stop stop) {
            const trelko::view::Screen screen{c.cells(), stop};
            if (text) text->add(screen);
            if (page) page->add(screen);
            if (ansi) ansi->add(screen);
            if (ascii) ascii->add(screen);
            return !out.failed();
        },
        o.captions);
    if (input.error() != 0) return read_failed();  // the page is not put in place
    if (page) page->finish();
    if (ansi) ansi->finish();
    if (out.failed()) return stdout_failed(out.error());
    if (file && file->close() != trelko::FileError::none) return cannot("write", *file_name, reason_of(file->error()));
    return 0;
}
