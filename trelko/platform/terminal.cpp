#include "trelko/platform/terminal.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>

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
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x0F;
    if (colours_ < 8) {
        if (bg == 7 || bg == 3) put_cap(out_, cap("rev"));
        if (fg >= 8) put_cap(out_, cap("bold"));
        return;
    }
    const bool bright16 = colours_ >= 16;
    if (fg >= 8 && !bright16) put_cap(out_, cap("bold"));
    if (const char* setaf = cap("setaf"))
        put_cap(out_, tparm(setaf, ansi_colour(fg) + ((fg >= 8 && bright16) ? 8 : 0), 0, 0, 0, 0, 0, 0, 0, 0));
    if (const char* setab = cap("setab"))
        put_cap(out_, tparm(setab, ansi_colour(bg) + ((bg >= 8 && bright16) ? 8 : 0), 0, 0, 0, 0, 0, 0, 0, 0));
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
    std::size_t done = 0;
    while (done < out_.size()) {
        const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    out_.clear();
}

}  // namespace trelko
