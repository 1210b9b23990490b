#include "trelko/platform/terminal.hpp"

#include "trelko/platform/pckeys.hpp"
#include "trelko/platform/sink.hpp"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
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

void put_cap(std::string& out, const char* cap) {
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
    g_out = &out;
    tputs(cap, 1, put_byte);
}

const char* cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return (s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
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
    return p;
}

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
constexpr const char* kTooSmall = "Please make the terminal at least 80 x 25.";

using namespace pckey;

// The code page 437 byte of a character typed beyond ASCII; 0 when it has none.
int cp437_of(unsigned int wc) {
    for (int c = 128; c < 256; ++c)
        if (cp437_to_unicode(static_cast<std::uint8_t>(c)) == wc) return c;
    return 0;
}

SCREEN* as_screen(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

std::unique_ptr<FullScreen> FullScreen::open(const Console& con) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
    std::setlocale(LC_ALL, "");
    // The glyphs go out as UTF-8, as the run screen sends them.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    tzset();

    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return nullptr;
    set_term(screen);
    if (cap("cup") == nullptr) {
        endwin();
        delscreen(screen);
        return nullptr;
    }
    return std::unique_ptr<FullScreen>(new FullScreen(con, screen));
}

FullScreen::FullScreen(const Console& con, void* screen) : con_(con), screen_(screen) {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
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
    set_term(as_screen(screen_));
    curs_set(1);
    endwin();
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
    if (LINES < Console::height || COLS < Console::width) {
        if (!notice_) {
            notice_ = true;
            werase(stdscr);
            mvwaddnstr(stdscr, 0, 0, kTooSmall, COLS);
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
    for (int y = 0; y < Console::height; ++y)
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
    if (!cursor_hidden_) {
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
    const int k = keys_.front();
    keys_.pop_front();
    return k;
}

void FullScreen::poll(int milliseconds) {
    if (screen_ == nullptr) return;
    wtimeout(stdscr, milliseconds);
    wint_t wc = 0;
    const int r = wget_wch(stdscr, &wc);
    if (r == KEY_CODE_YES)
        function_key(static_cast<unsigned int>(wc));
    else if (r != ERR)
        character(static_cast<unsigned int>(wc));
}

void FullScreen::character(unsigned int wc) {
    switch (wc) {
        case kEsc: escape(); return;
        case kBackspace:
        case 127: push(kBackspace); return;
        case '\n':
        case kEnter: push(kEnter); return;
        case 0: push_extended(kOtherKey); return;
        default: break;
    }
    if (wc < 128) {
        push(static_cast<int>(wc));
    } else if (const int c = cp437_of(wc); c != 0) {
        push(c);
    }
}

void FullScreen::function_key(unsigned int key) {
    const int k = static_cast<int>(key);
    switch (k) {
        case KEY_UP: push_extended(kUp); return;
        case KEY_DOWN: push_extended(kDown); return;
        case KEY_LEFT: push_extended(kLeft); return;
        case KEY_RIGHT: push_extended(kRight); return;
        case KEY_HOME: push_extended(kHome); return;
        case KEY_END: push_extended(kEnd); return;
        case KEY_PPAGE: push_extended(kPageUp); return;
        case KEY_NPAGE: push_extended(kPageDown); return;
        case KEY_IC: push_extended(kInsert); return;
        case KEY_DC: push_extended(kDelete); return;
        case KEY_B2: push_extended(kCentre); return;
        case KEY_BTAB: push_extended(kShiftTab); return;
        case KEY_BACKSPACE: push(kBackspace); return;
        case KEY_ENTER: push(kEnter); return;
        case KEY_RESIZE: resized(); return;
        case KEY_MOUSE: return;
        default: break;
    }
    if (k >= KEY_F(1) && k <= KEY_F(10)) return push_extended(kF1 + k - KEY_F(1));
    if (k == KEY_F(11) || k == KEY_F(12)) return push_extended(kF11 + k - KEY_F(11));
    if (k >= KEY_F(13) && k <= KEY_F(22)) return push_extended(kShiftF1 + k - KEY_F(13));  // shifted F1 to F10
    // The arrows with Shift, Ctrl or Alt, as terminfo names them.
    const char* name = keyname(k);
    if (name != nullptr && std::strncmp(name, "kUP", 3) == 0) return push_extended(kUp);
    if (name != nullptr && std::strncmp(name, "kDN", 3) == 0) return push_extended(kDown);
    if (name != nullptr && std::strncmp(name, "kLFT", 4) == 0) return push_extended(kLeft);
    if (name != nullptr && std::strncmp(name, "kRIT", 4) == 0) return push_extended(kRight);
    push_extended(kOtherKey);
}

// Esc: alone, it is the Esc key. What the terminal sends with it in the same
// burst is Alt and a key (Esc s is Alt-S) or a key sequence that terminfo does
// not know; curses has already waited the escape delay for it.
void FullScreen::escape() {
    wtimeout(stdscr, 0);
    wint_t wc = 0;
    const int r = wget_wch(stdscr, &wc);
    if (r == ERR) return push(kEsc);
    if (r == KEY_CODE_YES) {
        push(kEsc);
        return function_key(static_cast<unsigned int>(wc));
    }
    if (wc == 's' || wc == 'S') return push_extended(kAltS);
    if (wc == '[' || wc == 'O') return sequence(static_cast<int>(wc));
    if (wc == kEsc) {
        push(kEsc);
        return escape();
    }
    push_extended(kOtherKey);  // Alt with another key
}

// The rest of an escape sequence after Esc [ or Esc O: parameters, then one
// final byte, which names the key. A byte that cannot belong to it (a new
// Esc, a control code) ends it unnamed and is a key of its own.
void FullScreen::sequence(int introducer) {
    wtimeout(stdscr, 0);
    wint_t wc = 0;
    int r = wget_wch(stdscr, &wc);
    if (introducer == '[')
        while (r == OK && wc >= 0x20 && wc <= 0x3F) r = wget_wch(stdscr, &wc);
    if (r == ERR) return push_extended(kOtherKey);  // cut short, or Alt-[ or Alt-O alone
    if (r == KEY_CODE_YES || wc < 0x40 || wc > 0x7E) {
        push_extended(kOtherKey);
        if (r == KEY_CODE_YES) return function_key(static_cast<unsigned int>(wc));
        return character(static_cast<unsigned int>(wc));
    }
    switch (wc) {
        case 'A': return push_extended(kUp);
        case 'B': return push_extended(kDown);
        case 'C': return push_extended(kRight);
        case 'D': return push_extended(kLeft);
        default: return push_extended(kOtherKey);
    }
}

}  // namespace trelko
