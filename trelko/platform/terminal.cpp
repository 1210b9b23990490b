#include "trelko/platform/terminal.hpp"

#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

// <term.h> defines macros named after capabilities; keep them out of our names.
#undef clear
#undef bell

namespace trelko {

namespace {

constexpr std::chrono::milliseconds kFrame{33};

std::string* g_out = nullptr;  // tputs writes one byte at a time through this

int put_byte(int c) {
    g_out->push_back(static_cast<char>(c));
    return c;
}

// What tigetstr answers for a name that is no string capability.
const char* not_a_string() {
    return reinterpret_cast<const char*>(-1);  // NOLINT(performance-no-int-to-ptr): terminfo's sentinel, only compared
}

void put_cap(std::string& out, const char* cap) {
    if (cap == nullptr || cap == not_a_string()) return;
    g_out = &out;
    tputs(cap, 1, put_byte);
}

const char* cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return (s == not_a_string()) ? nullptr : s;
}

// The capabilities named, one after another, as the terminal's current
// description gives them (those it lacks left out).
std::string caps(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) put_cap(out, cap(name));
    return out;
}

}  // namespace

int ansi_colour(int dos_colour) {
    static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[dos_colour & 7];
}

TerminalLook terminal_look(std::uint8_t attr, int colours) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x0F;
    TerminalLook look;
    if (colours < 8) {
        look.reverse = bg == 7 || bg == 3;
        look.bold = fg >= 8;
        return look;
    }
    const bool bright16 = colours >= 16;
    look.coloured = true;
    look.bold = fg >= 8 && !bright16;
    look.fg = ansi_colour(fg) + ((fg >= 8 && bright16) ? 8 : 0);
    look.bg = ansi_colour(bg) + ((bg >= 8 && bright16) ? 8 : 0);
    return look;
}

std::unique_ptr<RunPresenter> RunPresenter::open(int fd) {
    if (isatty(fd) == 0) return nullptr;
    int err = 0;
    if (setupterm(nullptr, fd, &err) != 0 || err != 1) return nullptr;
    if (cap("cup") == nullptr) return nullptr;
    int colours = tigetnum(const_cast<char*>("colors"));
    if (colours < 0) colours = 0;
    auto p = std::unique_ptr<RunPresenter>(new RunPresenter(fd, colours));
    p->shown_.fill(Cell{0, 0xFF});
    // The run screen leaves the terminal's modes alone; only its colours
    // may be set when a signal ends the run.
    p->restore_ = caps({"sgr0", "op"});
    signal_restores_terminal(fd, p->restore_.data(), p->restore_.size(), nullptr);
    return p;
}

RunPresenter::~RunPresenter() { signal_restores_terminal(-1, nullptr, 0, nullptr); }

void RunPresenter::emit_attr(std::uint8_t attr) {
    if (current_attr_ == attr) return;
    current_attr_ = attr;
    put_cap(out_, cap("sgr0"));
    const TerminalLook look = terminal_look(attr, colours_);
    if (look.reverse) put_cap(out_, cap("rev"));
    if (look.bold) put_cap(out_, cap("bold"));
    if (!look.coloured) return;
    if (const char* setaf = cap("setaf")) put_cap(out_, tparm(setaf, look.fg, 0, 0, 0, 0, 0, 0, 0, 0));
    if (const char* setab = cap("setab")) put_cap(out_, tparm(setab, look.bg, 0, 0, 0, 0, 0, 0, 0, 0));
}

void RunPresenter::changed(const Console& con) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= kFrame) flush(con);
}

void RunPresenter::flush(const Console& con) {
    last_ = std::chrono::steady_clock::now();
    if (first_) {
        first_ = false;
        put_cap(out_, cap("sgr0"));
        put_cap(out_, cap("clear"));
        current_attr_ = -1;
    }
    const char* cup = cap("cup");
    const auto& cells = con.cells();
    for (int y = 0; y < Console::height; ++y) {
        int next_x = -1;  // where the terminal's cursor stands after the last cell sent
        for (int x = 0; x < Console::width; ++x) {
            const auto i = static_cast<std::size_t>(y * Console::width + x);
            if (cells[i] == shown_[i]) continue;
            if (x != next_x) put_cap(out_, tparm(cup, y, x, 0, 0, 0, 0, 0, 0, 0));
            emit_attr(cells[i].attr);
            append_utf8(out_, cp437_to_unicode(cells[i].ch));
            shown_[i] = cells[i];
            next_x = x + 1;
            if (next_x == Console::width) next_x = -1;  // the terminal may wrap or not: place it anew
        }
    }
    send();
}

void RunPresenter::bell() {
    const char* b = cap("bel");
    if (b != nullptr)
        put_cap(out_, b);
    else
        out_.push_back('\a');
    send();
}

void RunPresenter::finish(const Console& con) {
    flush(con);
    put_cap(out_, cap("sgr0"));
    put_cap(out_, tparm(cap("cup"), con.wherey() - 1, con.wherex() - 1, 0, 0, 0, 0, 0, 0, 0));
    current_attr_ = -1;
    send();
}

void RunPresenter::send() {
    write_all(fd_, out_);
    out_.clear();
}

// ---------------------------------------------------------------------------
// The setup program's full screen.

namespace {

constexpr int kPollMs = 20;      // how long one look at the keyboard waits
constexpr int kEscDelayMs = 25;  // how long a lone Esc waits for what may follow

using namespace pckey;

// The code page 437 byte of a character typed beyond ASCII; 0 when it has none.
int cp437_of(unsigned int wc) {
    for (int c = 128; c < 256; ++c)
        if (cp437_to_unicode(static_cast<std::uint8_t>(c)) == wc) return c;
    return 0;
}

SCREEN* as_screen(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

std::unique_ptr<FullScreen> FullScreen::open(const Console& con, int rows) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
    std::setlocale(LC_ALL, "");
    // The glyphs go out as UTF-8, as the run screen sends them.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    tzset();

    termios modes{};
    if (::tcgetattr(STDOUT_FILENO, &modes) != 0) return nullptr;
    // curses switches to the alternate screen as it starts: no ending
    // signal may come between that and the registration of what undoes it.
    EndingSignalsHeld held;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return nullptr;
    set_term(screen);
    if (cap("cup") == nullptr) {
        endwin();
        delscreen(screen);
        return nullptr;
    }
    return std::unique_ptr<FullScreen>(new FullScreen(con, screen, modes, rows));
}

FullScreen::FullScreen(const Console& con, void* screen, const termios& modes, int rows)
    : con_(con), screen_(screen), modes_(modes), rows_(rows) {
    // What endwin would send, as far as a signal handler can: colours and
    // attributes off, the cursor shown, the keypad and the normal screen back.
    restore_ = caps({"sgr0", "op", "cnorm", "rmkx", "rmcup"});
    signal_restores_terminal(STDOUT_FILENO, restore_.data(), restore_.size(), &modes_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // No flow control: Ctrl-S would freeze the screen until Ctrl-Q. The
    // interrupt keys stay, so that Ctrl-C ends the program; curses keeps
    // these modes as its own from here on.
    if (termios flow{}; ::tcgetattr(STDOUT_FILENO, &flow) == 0) {
        flow.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        if (::tcsetattr(STDOUT_FILENO, TCSANOW, &flow) == 0) def_prog_mode();
    }
    set_escdelay(kEscDelayMs);
    cursor_hidden_ = curs_set(0) != ERR;
    leaveok(stdscr, cursor_hidden_ ? TRUE : FALSE);
    if (has_colors() && start_color() == OK) {
        use_default_colors();
        colours_ = COLORS;
    }
    shown_.fill(Cell{0, 0xFF});
    werase(stdscr);
}

FullScreen::~FullScreen() { close(); }

void FullScreen::close() {
    if (screen_ == nullptr) return;
    {
        EndingSignalsHeld held;
        set_term(as_screen(screen_));
        curs_set(1);
        endwin();
        signal_restores_terminal(-1, nullptr, 0, nullptr);
    }
    delscreen(as_screen(screen_));
    screen_ = nullptr;
}

short FullScreen::pair_for(int fg, int bg) {
    short& pair = pairs_[static_cast<std::size_t>(fg * 16 + bg)];
    if (pair == 0 && next_pair_ < COLOR_PAIRS && next_pair_ <= 256) {
        if (init_pair(static_cast<short>(next_pair_), static_cast<short>(fg), static_cast<short>(bg)) == OK)
            pair = static_cast<short>(next_pair_++);
    }
    return pair;
}

const FullScreen::Look& FullScreen::look(std::uint8_t attr) {
    Look& l = looks_[attr];
    if (l.known) return l;
    l.known = true;
    const TerminalLook look = terminal_look(attr, colours_);
    if (look.reverse) l.attrs |= A_REVERSE;
    if (look.bold) l.attrs |= A_BOLD;
    if (look.coloured) l.pair = pair_for(look.fg, look.bg);
    return l;
}

void FullScreen::changed(const Console&) {}

void FullScreen::flush(const Console& con) {
    if (screen_ == nullptr) return;
    if (too_small()) {
        if (!notice_) {
            notice_ = true;
            werase(stdscr);
            char text[64];
            std::snprintf(text, sizeof text, "Need %d x %d; this is %d x %d.", Console::width, rows_, COLS, LINES);
            mvwaddnstr(stdscr, 0, 0, text, COLS);
            wrefresh(stdscr);
            shown_.fill(Cell{0, 0xFF});
        }
        return;
    }
    if (notice_) {
        notice_ = false;
        werase(stdscr);
        clearok(stdscr, TRUE);
    }
    bool dirty = false;
    const auto& cells = con.cells();
    // A terminal of fewer rows than the console shows the rows it has.
    const int shown_rows = std::min(LINES, static_cast<int>(Console::height));
    for (int y = 0; y < shown_rows; ++y)
        for (int x = 0; x < Console::width; ++x) {
            const auto i = static_cast<std::size_t>(y * Console::width + x);
            if (cells[i] == shown_[i]) continue;
            const Look& l = look(cells[i].attr);
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cells[i].ch)), L'\0'};
            cchar_t cc;
            setcchar(&cc, glyph, l.attrs, l.pair, nullptr);
            mvwadd_wch(stdscr, y, x, &cc);  // the last cell cannot move the cursor on: ERR, but drawn
            shown_[i] = cells[i];
            dirty = true;
        }
    if (!cursor_hidden_ && con.wherey() <= shown_rows) {
        wmove(stdscr, con.wherey() - 1, con.wherex() - 1);
        dirty = true;
    }
    if (dirty) wrefresh(stdscr);
}

void FullScreen::bell() {
    if (screen_ != nullptr) beep();
}

void FullScreen::resized() {
    // curses has taken the new size already; the next picture is drawn whole.
    notice_ = false;
    shown_.fill(Cell{0, 0xFF});
    werase(stdscr);
    clearok(stdscr, TRUE);
}

bool FullScreen::key_waiting() {
    flush(con_);
    if (keys_.empty()) poll(kPollMs);
    return !keys_.empty();
}

int FullScreen::read_key() {
    while (keys_.empty()) {
        flush(con_);
        poll(kPollMs);
    }
    return keys_.pop();
}

void FullScreen::poll(int milliseconds) {
    if (screen_ == nullptr) return;
    keys_.poll([this](int wait_ms) { return look_at_terminal(wait_ms); }, milliseconds);
    // While the screen cannot be seen, no key may answer a question or edit
    // a field there: keys are dropped.
    if (too_small())
        while (!keys_.empty()) keys_.pop();
}

bool FullScreen::too_small() const { return LINES < rows_ || COLS < Console::width; }

namespace {

// A key that the terminal's description names, as the PC keyboard gives it;
// kOtherKey for one the PC keyboard has no code for.
Key pc_key(int k) {
    switch (k) {
        case KEY_UP: return {kUp, true};
        case KEY_DOWN: return {kDown, true};
        case KEY_LEFT: return {kLeft, true};
        case KEY_RIGHT: return {kRight, true};
        case KEY_HOME: return {kHome, true};
        case KEY_END: return {kEnd, true};
        case KEY_PPAGE: return {kPageUp, true};
        case KEY_NPAGE: return {kPageDown, true};
        case KEY_IC: return {kInsert, true};
        case KEY_DC: return {kDelete, true};
        case KEY_B2: return {kCentre, true};
        case KEY_BTAB: return {kShiftTab, true};
        case KEY_BACKSPACE: return {kBackspace, false};
        case KEY_ENTER: return {kEnter, false};
        default: break;
    }
    if (k >= KEY_F(1) && k <= KEY_F(10)) return {kF1 + k - KEY_F(1), true};
    if (k == KEY_F(11) || k == KEY_F(12)) return {kF11 + k - KEY_F(11), true};
    if (k >= KEY_F(13) && k <= KEY_F(22)) return {kShiftF1 + k - KEY_F(13), true};  // shifted F1 to F10
    // The arrows with Shift, Ctrl or Alt, as terminfo names them.
    const char* name = keyname(k);
    if (name != nullptr && std::strncmp(name, "kUP", 3) == 0) return {kUp, true};
    if (name != nullptr && std::strncmp(name, "kDN", 3) == 0) return {kDown, true};
    if (name != nullptr && std::strncmp(name, "kLFT", 4) == 0) return {kLeft, true};
    if (name != nullptr && std::strncmp(name, "kRIT", 4) == 0) return {kRight, true};
    return {kOtherKey, true};
}

}  // namespace

TerminalInput FullScreen::look_at_terminal(int milliseconds) {
    wtimeout(stdscr, milliseconds);
    wint_t wc = 0;
    errno = 0;
    const int r = wget_wch(stdscr, &wc);
    if (r == KEY_CODE_YES) {
        const int k = static_cast<int>(wc);
        if (k == KEY_RESIZE) {
            resized();
            return TerminalInput::none();
        }
        if (k == KEY_MOUSE) return TerminalInput::none();
        return TerminalInput::named(pc_key(k));
    }
    if (r != ERR) return TerminalInput::typed(static_cast<char32_t>(wc));
    if (input_gone(errno)) throw TerminalGone{};
    return TerminalInput::none();
}

// curses says the same "no key" for a wait that passed and for input that
// has ended; the terminal itself tells them apart. Hung up, it says so; at
// the end of its input it is readable with nothing to read; a read refused
// (a job cut off from its terminal) leaves EIO.
bool FullScreen::input_gone(int read_errno) const {
    if (read_errno == EIO) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return errno != EINTR;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    if ((p.revents & POLLIN) == 0) return false;
    int waiting = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting == 0;
}

// ---------------------------------------------------------------------------
// The key decoder.

void KeyDecoder::poll(const std::function<TerminalInput(int)>& look, int wait_ms) {
    if (!empty()) return;
    int wait = in_sequence() ? 0 : wait_ms;
    do {
        const TerminalInput in = look(wait);
        take(in);
        if (in.kind == TerminalInput::Kind::nothing) return;
        wait = 0;
    } while (empty());
}

int KeyDecoder::pop() {
    const int code = codes_[first_];
    first_ = (first_ + 1) % kMaxHeld;
    --count_;
    return code;
}

void KeyDecoder::push(int code) {
    // Only one input's codes are ever held (poll takes an input only when
    // none are): at most a key left unnamed and then a key of its own.
    codes_[(first_ + count_) % kMaxHeld] = code;
    ++count_;
}

void KeyDecoder::push_key(Key k) {
    if (k.extended) push(0);
    push(k.code);
}

void KeyDecoder::take(const TerminalInput& in) {
    using Kind = TerminalInput::Kind;
    if (state_ == State::esc) {
        // What came with the Esc in the same burst.
        if (in.kind == Kind::character && in.ch == kEsc) return push(kEsc);  // the second may begin something
        state_ = State::ground;
        if (in.kind == Kind::nothing) return push(kEsc);
        if (in.kind == Kind::key) {
            push(kEsc);
            return push_key(in.key);
        }
        if (in.ch == 's' || in.ch == 'S') return push_extended(kAltS);
        if (in.ch == '[') {
            state_ = State::csi;
            return;
        }
        if (in.ch == 'O') {
            state_ = State::ss3;
            return;
        }
        return push_extended(kOtherKey);  // Alt with another key
    }
    if (state_ == State::csi || state_ == State::ss3) {
        // Parameters, then one final byte, which names the key. A byte that
        // cannot belong to it (a new Esc, a control code) ends it unnamed
        // and is a key of its own, below.
        if (state_ == State::csi && in.kind == Kind::character && in.ch >= 0x20 && in.ch <= 0x3F) return;
        state_ = State::ground;
        if (in.kind == Kind::character && in.ch >= 0x40 && in.ch <= 0x7E) return final_byte(in.ch);
        push_extended(kOtherKey);  // cut short, or Alt-[ or Alt-O alone
    }
    if (in.kind == Kind::character) character(in.ch);
    if (in.kind == Kind::key) push_key(in.key);
}

void KeyDecoder::final_byte(char32_t wc) {
    switch (wc) {
        case 'A': return push_extended(kUp);
        case 'B': return push_extended(kDown);
        case 'C': return push_extended(kRight);
        case 'D': return push_extended(kLeft);
        default: return push_extended(kOtherKey);
    }
}

void KeyDecoder::character(char32_t wc) {
    switch (wc) {
        case kEsc: state_ = State::esc; return;
        case kBackspace:
        case 127: return push(kBackspace);
        case '\n':
        case kEnter: return push(kEnter);
        case 0: return push_extended(kOtherKey);
        default: break;
    }
    if (wc < 128) return push(static_cast<int>(wc));
    if (const int c = cp437_of(static_cast<unsigned int>(wc)); c != 0) return push(c);
    push_extended(kNoGlyph);
}

}  // namespace trelko
