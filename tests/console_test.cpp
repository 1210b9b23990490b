#include "trelko/platform/console.hpp"

#include <gtest/gtest.h>

#include <array>

namespace trelko {
namespace {

// A screen that draws off the screen is caught by these counts (the setup
// fuzz target asks them after every key sequence), so they must see every
// case and nothing else.
TEST(Console, RefusesWhatIsOffTheScreenAndCountsItAndTheScrolls) {
    Console con;
    con.gotoxy(80, 25);
    con.gotoxy(81, 1);
    con.gotoxy(1, 0);
    EXPECT_EQ(con.wherex(), 80);
    EXPECT_EQ(con.wherey(), 25);
    EXPECT_EQ(con.refused(), 2);

    std::array<std::uint8_t, 2 * 80 * 25> cells{};
    cells.fill('#');
    EXPECT_TRUE(con.puttext(79, 24, 80, 25, cells.data()));
    EXPECT_EQ(con.cell(80, 25).ch, '#');
    struct Rect {
        int left, top, right, bottom;
    };
    for (const Rect r : {Rect{0, 1, 2, 2}, Rect{79, 1, 81, 1}, Rect{1, 25, 1, 26}, Rect{5, 5, 4, 5}}) {
        EXPECT_FALSE(con.puttext(r.left, r.top, r.right, r.bottom, cells.data()));
        EXPECT_FALSE(con.gettext(r.left, r.top, r.right, r.bottom, cells.data()));
    }
    EXPECT_EQ(con.refused(), 2 + 8);
    EXPECT_EQ(cells[0], '#');           // nothing read
    EXPECT_EQ(con.cell(1, 1).ch, ' ');  // nothing written
    EXPECT_EQ(con.cell(1, 25).ch, ' ');

    EXPECT_EQ(con.scrolled(), 0);
    con.gotoxy(80, 25);
    con.putch('x');  // the last cell: the cursor wraps and the screen scrolls
    EXPECT_EQ(con.scrolled(), 1);
    EXPECT_EQ(con.cell(80, 24).ch, 'x');
    con.cputs("\n\n");
    EXPECT_EQ(con.scrolled(), 3);
}

}  // namespace
}  // namespace trelko
