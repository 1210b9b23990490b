// The screens a caller stops at, written out as each one stands: as UTF-8
// text for a terminal or a test (with ANSI colours or plain), and as one HTML
// page. Nothing is kept but the screen being written, so that a bulletin of
// any length is written in the same memory.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/console.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/view/player.hpp"

namespace trelko::view {

struct Screen {
    std::array<Cell, Console::width * Console::height> cells;
    Stop stop;

    const Cell& cell(int x, int y) const { return cells[static_cast<std::size_t>((y - 1) * Console::width + (x - 1))]; }
};

// Every screen of a bulletin (play_screens), on a fresh console: for tests
// and small bulletins, since it keeps them all.
std::vector<Screen> collect_screens(std::string_view bytes, bool prompt = true);

// One screen as 25 lines of UTF-8 text, each ending in a newline. Plain: the
// glyphs alone, each row without the spaces at its end. Coloured: all 80
// cells of a row with the terminal's 16 colours (as the full-screen
// presenter maps the DOS colours), the colours reset at the end of the row.
std::string screen_text(const Screen& screen, bool colours);

// The line written after screen `number` (from 1) of a dump: which screen it
// was and why it stopped, "-- screen 2: pause --" or "-- screen 3: end --".
std::string separator(long number, Stop stop);

// The dump: each screen as it comes, followed by its separator line unless
// the captions are left out.
class TextDump {
public:
    TextDump(ByteSink& out, bool colours, bool captions = true) : out_(out), colours_(colours), captions_(captions) {}
    void add(const Screen& screen);

private:
    ByteSink& out_;
    bool colours_;
    bool captions_;
    long count_ = 0;
};

// A standalone HTML page (no scripts, no other files) with `title` (UTF-8)
// as its title and heading and each screen as a grid of 80 x 25 cells in a
// monospace font, in the 16 DOS colours, under it its caption ("Screen 2: at
// a pause") unless the captions are left out. The page holds the first
// `max_screens` screens; the screens after them are counted, and the page
// ends with a line that says how many were left out.
class HtmlPage {
public:
    static constexpr long kMaxScreens = 1000;

    HtmlPage(ByteSink& out, std::string title, bool captions = true, long max_screens = kMaxScreens)
        : out_(out), title_(std::move(title)), captions_(captions), max_(max_screens) {}
    // The page's head is written before its first screen.
    void add(const Screen& screen);
    // The end of the page, after the last screen.
    void finish();

    long shown() const { return shown_; }
    long left_out() const { return left_out_; }

private:
    void head();

    ByteSink& out_;
    std::string title_;
    bool captions_;
    long max_;
    bool begun_ = false;
    long shown_ = 0;
    long left_out_ = 0;
};

// All the screens at once, through the writers above.
std::string dump(const std::vector<Screen>& screens, bool colours, bool captions = true);
std::string html_page(const std::vector<Screen>& screens, std::string_view title, bool captions = true,
                      long max_screens = HtmlPage::kMaxScreens);

// A title for the page from text that should be UTF-8: its valid UTF-8 as it
// is, every other byte (and every control character) as its code page 437
// glyph, so that the page never holds a byte that is not its own text.
std::string title_text(std::string_view bytes);

// The 16 DOS text colours as "#rrggbb", as the colour display showed them.
std::string_view dos_rgb(int colour);

}  // namespace trelko::view
