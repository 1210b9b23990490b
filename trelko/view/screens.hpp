// The screens a caller stops at, kept and written out: as UTF-8 text for a
// terminal or a test (with ANSI colours or plain), and as one HTML page.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/console.hpp"
#include "trelko/view/player.hpp"

namespace trelko::view {

struct Screen {
    std::array<Cell, Console::width * Console::height> cells;
    Stop stop;

    const Cell& cell(int x, int y) const {
        return cells[static_cast<std::size_t>((y - 1) * Console::width + (x - 1))];
    }
};

// Every screen of a bulletin (play_screens), on a fresh console.
std::vector<Screen> collect_screens(std::string_view bytes);

// One screen as 25 lines of UTF-8 text, each ending in a newline. Plain: the
// glyphs alone, each row without the spaces at its end. Coloured: all 80
// cells of a row with the terminal's 16 colours (as the full-screen
// presenter maps the DOS colours), the colours reset at the end of the row.
std::string screen_text(const Screen& screen, bool colours);

// The line written after screen `number` (from 1) of a dump: which screen it
// was and why it stopped, "-- screen 2: pause --" or "-- screen 3: end --".
std::string separator(int number, Stop stop);

// All the screens, one after another, each followed by its separator line.
std::string dump(const std::vector<Screen>& screens, bool colours);

// A standalone HTML page (no scripts, no other files) with `title` as its
// heading and each screen as a grid of 80 x 25 cells in a monospace font, in
// the 16 DOS colours.
std::string html_page(const std::vector<Screen>& screens, std::string_view title);

// The 16 DOS text colours as "#rrggbb", as the colour display showed them.
std::string_view dos_rgb(int colour);

}  // namespace trelko::view
