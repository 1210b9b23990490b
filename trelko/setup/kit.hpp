// The console kit of the setup screens: boxes with shadows, the clock, the
// cursor parking, the key reader and the line editor, and the one save area
// for the cells under an open box.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "trelko/platform/clock.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

class Kit {
public:
    Kit(Console& console, const Clock& time_source) : con(console), clock(time_source) {}

    // A box from (topx, topy) to (botx, boty), border in fg on bg, with its
    // shadow; leaves the attribute at 8.
    void drawpanel(int topx, int topy, int botx, int boty, int fg, int bg);
    // Attribute 51 and the cursor to (1, 1), where it cannot be seen.
    void hidecursor();
    // Brings the clock at (55, 1) up to date; writes only when it changed.
    void showtime();
    // Waits for a key, keeping the clock current; an extended key gives its
    // second code with `control` set. Stores the code in `ch` and returns it.
    int get_ch();
    // The line editor: edits `text` in place on row y from column x in
    // attribute fg + bg * 16, at most `maxchar` characters; the first key is
    // the one already in `ch`.
    void getstr(std::string& text, int fg, int bg, int x, int y, int maxchar);

    // The cells under a box, kept in `screen_buffer` and put back.
    void save_screen(int left, int top, int right, int bottom);
    void restore_screen(int left, int top, int right, int bottom);

    Console& con;
    const Clock& clock;
    signed char ch = 0;  // the last key code read
    int control = 0;     // 1 when that key was an extended key
    int charnum = 0;     // the line editor's cursor index
    std::string oldtime;
    std::string newtime;
    std::array<std::uint8_t, 3360> screen_buffer{};
};

}  // namespace trelko
