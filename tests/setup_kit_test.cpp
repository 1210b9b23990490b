#include "trelko/setup/kit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/scripted.hpp"
#include "tests/support/starts_with.hpp"

namespace trelko {
namespace {

using testing::FixedClock;
using testing::KeysExhausted;
using testing::ScriptedKeys;
using testing::attrs;
using testing::rows;

constexpr std::time_t kNoon = 1798545600;  // a fixed instant; the clock shows it in local time

struct KitRig {
    Console con;
    ScriptedKeys keys;
    FixedClock clock{kNoon};
    Kit kit{con, clock};
    KitRig() { con.set_keys(&keys); }

    // A cleared screen whose first nine rows hold `width` dots each.
    void dots(int width) {
        con.textattr(7);
        con.clrscr();
        for (int y = 1; y <= 9; ++y) {
            con.gotoxy(1, y);
            con.cputs(std::string(static_cast<std::size_t>(width), '.'));
        }
    }
};

TEST(Drawpanel, DrawsTheBoxWithItsShadowOverWhatWasThere) {
    KitRig r;
    r.dots(14);
    r.kit.drawpanel(3, 2, 10, 6, 15, 3);
    EXPECT_EQ(rows(r.con, 1, 9),
              "..............\n"
              "..┌──────┐....\n"
              "..│      │░...\n"
              "..│      │░...\n"
              "..│      │░...\n"
              "..└──────┘░...\n"
              "....░░░░░░░...\n"
              "..............\n"
              "..............\n");
    // Border white on cyan, interior cyan on cyan, the shadow dark grey.
    EXPECT_EQ(attrs(r.con, 1, 1, 14, 8, {{7, '.'}, {63, 'B'}, {51, 'i'}, {8, 's'}}),
              "..............\n"
              "..BBBBBBBB....\n"
              "..BiiiiiiBs...\n"
              "..BiiiiiiBs...\n"
              "..BiiiiiiBs...\n"
              "..BBBBBBBBs...\n"
              "....sssssss...\n"
              "..............\n");
    EXPECT_EQ(r.con.attr(), 8);
}

TEST(Drawpanel, TheExclusionEditorsBoxCoversItsSavedRectangleExactly) {
    KitRig r;
    r.con.textattr(0x77);
    r.con.clrscr();
    r.kit.drawpanel(15, 4, 48, 22, 15, 3);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            const bool box = x >= 15 && x <= 48 && y >= 4 && y <= 22;
            const bool shadow = (x == 49 && y >= 5 && y <= 23) || (y == 23 && x >= 17 && x <= 48);
            const bool interior = box && x > 15 && x < 48 && y > 4 && y < 22;
            const int want = interior ? 51 : box ? 63 : shadow ? 8 : 0x77;
            ASSERT_EQ(r.con.cell(x, y).attr, want) << "at (" << x << ", " << y << ")";
            if (shadow) {
                ASSERT_EQ(r.con.cell(x, y).ch, 176) << "at (" << x << ", " << y << ")";
            }
        }
}

TEST(Showtime, WritesTheClockOnlyWhenItsTextChanges) {
    KitRig r;
    r.con.clrscr();
    r.kit.showtime();
    const std::string first = ctime_text(kNoon);
    EXPECT_EQ(r.con.row_text(1).substr(54, 24), first.substr(0, 24));
    EXPECT_EQ(r.con.cell(55, 1).attr, 48);
    EXPECT_EQ(r.con.cell(78, 1).attr, 48);
    EXPECT_EQ(r.con.cell(79, 1).attr, 7);
    // The newline only moves the cursor: one row down, the column kept.
    EXPECT_EQ(r.con.wherex(), 79);
    EXPECT_EQ(r.con.wherey(), 2);
    EXPECT_EQ(r.kit.clock_text(), first);

    // The same second again: the title bar is left alone.
    r.con.gotoxy(55, 1);
    r.con.textattr(7);
    r.con.cputs("#");
    r.kit.showtime();
    EXPECT_EQ(r.con.cell(55, 1).ch, '#');

    r.clock.set(kNoon + 1);
    r.kit.showtime();
    EXPECT_EQ(r.con.row_text(1).substr(54, 24), ctime_text(kNoon + 1).substr(0, 24));
}

TEST(Hidecursor, ParksTheCursorInTheCyanCorner) {
    KitRig r;
    r.con.gotoxy(40, 12);
    r.con.textattr(14);
    r.kit.hidecursor();
    EXPECT_EQ(r.con.attr(), 51);
    EXPECT_EQ(r.con.wherex(), 1);
    EXPECT_EQ(r.con.wherey(), 1);
}

TEST(GetCh, TellsOrdinaryKeysFromExtendedOnesAndRunsTheClockWhileWaiting) {
    KitRig r;
    r.keys.idle_polls = 3;
    r.keys.type("a").ext(72).key(0xC8).alt_s().key(13);
    std::vector<Key> got;
    got.reserve(5);
    for (int i = 0; i < 5; ++i) got.push_back(r.kit.get_ch());
    const std::vector<Key> want = {{'a', false}, {72, true}, {-56, false}, {31, true}, {13, false}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << "key " << i;
        EXPECT_EQ(got[i].extended, want[i].extended) << "key " << i;
    }
    // The waits ran the clock and parked the cursor.
    EXPECT_GT(r.keys.idle_polls_seen(), 0);
    EXPECT_EQ(r.con.row_text(1).substr(54, 24), ctime_text(kNoon).substr(0, 24));
    EXPECT_EQ(r.con.attr(), 51);
}

// The line editor, fed `keys` after the starting key has been read with
// get_ch, editing `text` at (17, 7) in yellow on black, where the old text
// stood before the edit.
struct Edit {
    std::string before;
    std::string keys;  // '\x01' stands for the Up arrow (a 0, then 72), '\x02' for a character without a byte
    int maxchar;
    std::string after;
    std::string field;  // row 7 from column 17 afterwards, right-trimmed
    int bells = 0;      // how often the bell rang
    Kit::Typing takes = Kit::any_printable;
};

void feed(ScriptedKeys& keys, const std::string& script) {
    for (char c : script) {
        if (c == '\x01')
            keys.up();
        else if (c == '\x02')
            keys.ext(pckey::kNoGlyph);
        else
            keys.key(static_cast<unsigned char>(c));
    }
}

std::string field_row(const Console& con) {
    std::string row = con.row_bytes(7).substr(16);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

struct BellCount : ByteSink {
    void write(std::string_view bytes) override {
        rung += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
    }
    int rung = 0;
};

TEST(Getstr, FollowsTheEditorsRules) {
    const std::vector<Edit> cases = {
        // Enter first keeps the text; the field is blanked for the caller's redraw.
        {"OLD NAME", "\r", 25, "OLD NAME", ""},
        // The first printable key replaces the whole old value.
        {"OLD NAME", "new\r", 25, "new", "new_"},
        // Backspace, Tab or an arrow first: an empty field, no first character.
        {"OLD NAME", "\b\r", 25, "", ""},
        {"OLD NAME", "\tab\r", 25, "ab", "ab_"},
        // Backspace steps back over the last character; at the start it does nothing.
        {"", "ab\bc\r", 25, "ac", "ac_"},
        {"", "a\b\b\bxy\r", 25, "xy", "xy_"},
        {"", "abc\b\b\b\r", 25, "", "_"},
        // Tab, arrows and DEL are ignored during the edit, without the bell.
        {"",
         "a\t\x01\x7f"
         "b\r",
         25, "ab", "ab_"},
        // Esc ends the edit and puts the old text back, on the field too.
        {"OLD NAME", "ab\x1b", 25, "OLD NAME", "OLD NAME"},
        {"OLD NAME", "\b\x1b", 25, "OLD NAME", "OLD NAME"},
        {"25\n", "9\x1b", 2, "25\n", "25"},
        // A full field ends only with Enter: a key more rings the bell and is
        // not stored, and no mark stands past the field.
        {"25\n", "953\r", 2, "95", "95", 1},
        {"25\n", "7\r", 2, "7", "7_"},
        {"", "abcd\r", 5, "abcd", "abcd_"},
        {"", "abcdefX\r", 6, "abcdef", "abcdef", 1},
        {"", "abcdeXY\b\r", 5, "abcd", "abcd_", 2},
        {"", "abcde\bx\r", 5, "abcdx", "abcdx"},
        // A character beyond ASCII: a field of ASCII rings the bell and
        // stores none; a field of code page 437 text stores its byte. One
        // that code page 437 lacks rings in either.
        {"",
         "a\x8f\xe9"
         "b\r",
         25, "ab", "ab_", 2},
        {"",
         "a\x8f\xe9"
         "b\r",
         25,
         "a\x8f\xe9"
         "b",
         "a\x8f\xe9"
         "b_",
         0, Kit::cp437_text},
        {"",
         "a\x02"
         "b\r",
         25, "ab", "ab_", 1, Kit::cp437_text},
        {"", "\x8f\r", 25, "", "", 1},
    };
    for (const Edit& c : cases) {
        SCOPED_TRACE("keys \"" + c.keys + "\" on \"" + c.before + "\"");
        KitRig r;
        BellCount bells;
        r.con.set_stdout(&bells);
        r.con.textattr(0x1F);
        r.con.clrscr();
        r.con.gotoxy(17, 7);
        r.con.cputs(c.before);
        feed(r.keys, c.keys);
        std::string text = c.before;
        const Key last = r.kit.getstr(text, 14, 0, 17, 7, c.maxchar, r.kit.get_ch(), c.takes);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(field_row(r.con), c.field);
        EXPECT_EQ(bells.rung, c.bells);
        EXPECT_TRUE(r.keys.empty());
        EXPECT_EQ(last, (Key{c.keys.back() == '\x1b' ? 27 : 13, false}));
    }
}

TEST(Getstr, EscPutsBackTheCellsOfTheFieldAsTheyStood) {
    KitRig r;
    r.con.textattr(0x1F);
    r.con.clrscr();
    r.con.gotoxy(17, 7);
    r.con.textattr(14);
    r.con.cputs("OLD|");
    const auto before = r.con.cells();
    r.keys.type("abcdef").esc();
    std::string text = "OLD";
    r.kit.getstr(text, 14, 0, 17, 7, 5, r.kit.get_ch());
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(r.con.cell(x, 7), before[static_cast<std::size_t>(6 * 80 + x - 1)]) << x;
}

// Row 24 says how an edit ends while it runs; the screen's help text comes
// back after it, blanked to the name field.
TEST(Getstr, Row24SaysHowTheEditEndsWhileItRuns) {
    const std::string edit_help = " Enter ends the edit.  [ESC] puts the old text back.";
    for (const char* end : {"\r", "\x1b"}) {
        SCOPED_TRACE(end[0] == '\r' ? "Enter" : "Esc");
        KitRig r;
        r.con.textattr(62);
        r.con.clrscr();
        r.kit.help_line({" help ", "text"});
        r.keys.type("ab");
        std::string text;
        const Key first = r.kit.get_ch();
        EXPECT_THROW(r.kit.getstr(text, 14, 0, 17, 7, 25, first), KeysExhausted);
        EXPECT_STARTS_WITH(r.con.row_text(24), " " + edit_help + std::string(13, ' '));
        EXPECT_EQ(attrs(r.con, 1, 24, 67, 24, {{62, 'y'}, {48, 'e'}}), "y" + std::string(65, 'e') + "y\n");

        r.keys.type("ab").type(end);
        r.kit.getstr(text, 14, 0, 17, 7, 25, r.kit.get_ch());
        EXPECT_STARTS_WITH(r.con.row_text(24), "  help text" + std::string(56, ' '));
        EXPECT_EQ(attrs(r.con, 1, 24, 67, 24, {{62, 'y'}, {48, 'e'}}),
                  "y" + std::string(10, 'e') + std::string(56, 'y') + "\n");
    }
    // Enter as the first key edits nothing, and row 24 is left alone.
    KitRig r;
    r.con.textattr(62);
    r.con.clrscr();
    r.kit.help_line({" help"});
    r.keys.enter();
    std::string text = "kept";
    r.kit.getstr(text, 14, 0, 17, 7, 25, r.kit.get_ch());
    EXPECT_EQ(attrs(r.con, 1, 24, 8, 24, {{62, 'y'}, {48, 'e'}}), "yeeeeeyy\n");
}

TEST(Getstr, BlanksOneCellForEveryCharacterOfTheOldTextInTheFieldsColours) {
    KitRig r;
    r.con.textattr(0x1F);
    r.con.clrscr();
    r.con.gotoxy(17, 7);
    r.con.cputs("OLD NAME|");
    r.keys.enter();
    std::string text = "OLD NAME";
    r.kit.getstr(text, 14, 0, 17, 7, 25, r.kit.get_ch());
    EXPECT_EQ(field_row(r.con), "        |");
    EXPECT_EQ(attrs(r.con, 16, 7, 26, 7, {{0x1F, '.'}, {14, 'f'}}), ".ffffffff..\n");
}

TEST(Getstr, EchoesInTheFieldsColoursAndMovesTheMarkBackOnBackspace) {
    KitRig r;
    r.con.textattr(0x1F);
    r.con.clrscr();
    r.keys.type("abc").backspace().backspace().enter();
    std::string text;
    r.kit.getstr(text, 11, 0, 13, 10, 60, r.kit.get_ch());
    EXPECT_EQ(text, "a");
    EXPECT_EQ(r.con.row_text(10).substr(12, 4), "a_  ");
    EXPECT_EQ(attrs(r.con, 12, 10, 17, 10, {{0x1F, '.'}, {11, 'f'}}), ".ffff.\n");
}

TEST(Getstr, TheClockKeepsRunningWhileAnEditWaits) {
    KitRig r;
    r.keys.idle_polls = 2;
    r.keys.type("ab").enter();
    std::string text;
    const Key first = r.kit.get_ch();
    r.clock.set(kNoon + 61);
    r.kit.getstr(text, 14, 0, 17, 7, 25, first);
    EXPECT_EQ(r.con.row_text(1).substr(54, 24), ctime_text(kNoon + 61).substr(0, 24));
    // The echo after the idle loop is in the field's colours, not the parked cursor's.
    EXPECT_EQ(r.con.cell(18, 7).attr, 14);
}

TEST(ScreenBuffer, PutsBackTheCellsUnderABox) {
    KitRig r;
    r.con.textattr(8);
    r.con.clrscr();
    for (int y = 2; y <= 23; ++y) {
        r.con.gotoxy(1, y);
        r.con.cputs(std::string(79, '\xB2'));
    }
    r.con.gotoxy(20, 9);
    r.con.textattr(0x70);
    r.con.cputs("under the box");
    const auto before = r.con.cells();
    r.kit.save_screen(10, 4, 75, 16);
    r.kit.drawpanel(10, 4, 74, 14, 15, 1);
    EXPECT_NE(r.con.cells(), before);
    r.kit.restore_screen(10, 4, 75, 16);
    EXPECT_EQ(r.con.cells(), before);
}

TEST(ScreenBuffer, HoldsTheLargestBoxAndRefusesMore) {
    KitRig r;
    EXPECT_NO_THROW(r.kit.save_screen(1, 1, 80, 21));  // 1680 cells
    EXPECT_THROW(r.kit.save_screen(1, 1, 80, 22), std::length_error);
    EXPECT_THROW(r.kit.restore_screen(1, 1, 80, 25), std::length_error);
}

// A screen's box over a field of dots: the heading two columns in on the
// first inner row, the rule on the row under it from its own column to two
// short of the right edge.
TEST(Box, DrawsTheHeadingAndTheRuleUnderTheTopEdge) {
    KitRig r;
    r.dots(18);
    const Box box = {.left = 3,
                     .top = 2,
                     .right = 16,
                     .bottom = 7,
                     .border_fg = 15,
                     .border_bg = 1,
                     .heading = "Head",
                     .heading_attr = 30,
                     .rule_left = 4,
                     .rule_attr = 25};
    r.kit.draw_box(box);
    EXPECT_EQ(rows(r.con, 1, 9),
              "..................\n"
              "..┌────────────┐..\n"
              "..│ Head       │░.\n"
              "..│─────────── │░.\n"
              "..│            │░.\n"
              "..│            │░.\n"
              "..└────────────┘░.\n"
              "....░░░░░░░░░░░░░.\n"
              "..................\n");
    EXPECT_EQ(attrs(r.con, 3, 3, 16, 4, {{31, 'B'}, {17, ' '}, {30, 'h'}, {25, 'r'}}),
              "B hhhh       B\n"
              "Brrrrrrrrrrr B\n");
    EXPECT_EQ(box.content_left(), 5);
    EXPECT_EQ(box.content_top(), 5);
}

// What open_box keeps is what close_box puts back: the box, its shadow and
// the rows asked for under it, and not one cell more.
TEST(Box, ClosingPutsBackEveryCellItKeptAndNoOther) {
    for (const int rows_below : {0, 1, 2}) {
        SCOPED_TRACE("rows kept below the shadow: " + std::to_string(rows_below));
        KitRig r;
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                r.con.gotoxy(x, y);
                r.con.textattr((x + y) % 7 + 1);
                r.con.putch(static_cast<std::uint8_t>('a' + (x * 3 + y) % 26));
            }
        const auto before = r.con.cells();
        const Box box = {.left = 10,
                         .top = 4,
                         .right = 30,
                         .bottom = 12,
                         .border_fg = 15,
                         .border_bg = 1,
                         .heading = "Title",
                         .heading_attr = 30,
                         .rule_left = 11,
                         .rule_attr = 25,
                         .rows_kept_below_shadow = rows_below};
        r.kit.open_box(box);
        // Every cell written over while the box is open.
        r.con.textattr(0x4F);
        for (int y = 1; y <= 25; ++y) {
            r.con.gotoxy(1, y);
            r.con.cputs(std::string(79, '#'));
        }
        r.kit.close_box(box);
        for (int y = 1; y <= 24; ++y)
            for (int x = 1; x <= 79; ++x) {
                const bool kept = x >= 10 && x <= 31 && y >= 4 && y <= 13 + rows_below;
                const Cell want = kept ? before[static_cast<std::size_t>((y - 1) * 80 + x - 1)] : Cell{'#', 0x4F};
                ASSERT_EQ(r.con.cell(x, y), want) << "at (" << x << ", " << y << ")";
            }
    }
}

TEST(GetCh, StopsATestWhenTheScriptRunsOut) {
    KitRig r;
    EXPECT_THROW(r.kit.get_ch(), KeysExhausted);
}

}  // namespace
}  // namespace trelko
