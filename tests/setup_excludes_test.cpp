#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/support/scripted.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::FixedClock;
using testing::KeysExhausted;
using testing::attrs;
using testing::paint_menu_screen;
using testing::rows;
using testing::ScriptedKeys;

// The order of the members matters: kit is built from con and clock, so both must come before it.
// The menu is painted in the constructor, so that an editor opens over a known screen and a test
// can check what the box covers and what it puts back.
struct Editor {
    Console con;
    FixedClock clock;
    Kit kit{con, clock};
    ScriptedKeys keys;
    Config cfg;

    Editor() {
        con.set_keys(&keys);
        paint_menu_screen(con, "NIGHTOWL.CFG");
    }
    // The entries as the editor shows them: column 17, rows 7 to 21.
    std::vector<std::string> shown(int width) const {
        std::vector<std::string> out;
        for (int y = 7; y <= 21; ++y) {
            // Offset 16 is column 17. Text beyond `width` is cut off here and the padding is
            // trimmed, so an empty entry comes back as an empty string and the result can be
            // compared directly with the configured list.
            std::string text = con.row_bytes(y).substr(16, static_cast<std::size_t>(width));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            out.push_back(text);
        }
        return out;
    }
    // The entries drawn in the highlight colour, by index.
    std::vector<int> highlighted() const {
        // Looks only at the first cell of each entry, which is enough because the highlight covers
        // an entry's full width even when its text is short or empty. A list is returned, not one
        // index, so that a highlight left behind on an old entry shows up as a second number.
        std::vector<int> out;
        for (int i = 0; i < kExclusions; ++i)
            if (con.cell(17, 7 + i).attr == 14) out.push_back(i);
        return out;
    }
};

TEST(NameExcludes, OpensOverTheMenuWithTheFirstEntrySelected) {
    Editor e;
    e.cfg.excname[0] = "MARTA VELLOSO";
    // Lower case stays as it was loaded: opening the editor changes no text, and only an edit or
    // Enter turns an entry into capitals.
    e.cfg.excname[1] = "sysop test";
    // Fills the whole width of 25, to show that the longest name still leaves blank columns before
    // the border.
    e.cfg.excname[14] = std::string(25, 'Q');
    EXPECT_THROW(name_excludes(e.kit, e.cfg), KeysExhausted);  // waiting for a key
    EXPECT_EQ(rows(e.con, 3, 24),
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓┌────────────────────────────────┐▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ Name Excludes                  │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ ────────────────────────────── │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ MARTA VELLOSO                  │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ sysop test                     │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ QQQQQQQQQQQQQQQQQQQQQQQQQ      │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓└────────────────────────────────┘░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "  ↑↓ to move. [ESC] to exit.                                      NIGHTOWL.CFG\n");
    // Border white on cyan, interior cyan, title yellow, rule light blue, the
    // entries black on cyan, the first one highlighted to its full width.
    EXPECT_EQ(attrs(e.con, 1, 3, 52, 24, {{8, '.'}, {63, 'B'}, {51, ' '}, {62, 'y'}, {57, 'r'}, {48, 'e'}, {14, 'H'}}),
              "....................................................\n"
              "..............BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
              "..............B yyyyyyyyyyyyy                  B....\n"
              "..............B rrrrrrrrrrrrrrrrrrrrrrrrrrrrrr B....\n"
              "..............B HHHHHHHHHHHHHHHHHHHHHHHHH      B....\n"
              "..............B eeeeeeeeee                     B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B                                B....\n"
              "..............B eeeeeeeeeeeeeeeeeeeeeeeee      B....\n"
              "..............BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
              "....................................................\n"
              "yeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeyyy\n");
}

// One script of keys on a list that starts as {"old name", "SECOND", ..., "last"}
// (as read from a file, in any case), and what the editor then holds and
// shows while it waits for the next key.
struct EditCase {
    const char* what;
    std::function<void(ScriptedKeys&)> keys;
    std::map<int, std::string> changed;  // entries that differ from the start
    // Index of the one entry highlighted once the keys are used up, counted from 0.
    int selected;
};

TEST(NameExcludes, KeysEditAndMoveTheSelection) {
    const std::string typed25 = "abcdefghijklmnopqrstuvwxy";
    const std::vector<EditCase> cases = {
        {"typing replaces the entry, in its own case, and steps down",
         [](ScriptedKeys& k) { k.type("Tobin Marsh").enter(); },
         {{0, "Tobin Marsh"}},
         1},
        {"Enter keeps the text as it stands and steps down", [](ScriptedKeys& k) { k.enter(); }, {}, 1},
        {"a letter beyond ASCII is stored as its code page 437 byte",
         [](ScriptedKeys& k) { k.type("H\x86kan \x99lund").enter(); },
         {{0, "H\x86kan \x99lund"}},
         1},
        {"\u00C5 as byte 143", [](ScriptedKeys& k) { k.type("\x8Fsa Lind").enter(); }, {{0, "\x8Fsa Lind"}}, 1},
        {"Backspace then Enter empties the entry", [](ScriptedKeys& k) { k.backspace().enter(); }, {{0, ""}}, 1},
        {"a full entry waits for Enter: the keys past it reach no other entry",
         [&](ScriptedKeys& k) { k.type(typed25 + "zQ").enter(); },
         {{0, typed25}},
         1},
        {"the letters H and P are typed, not arrows",
         [](ScriptedKeys& k) { k.type("H").enter().type("P").enter(); },
         {{0, "H"}, {1, "P"}},
         2},
        {"arrows during an edit are ignored",
         [](ScriptedKeys& k) { k.type("ab").down().up().type("c").enter(); },
         {{0, "abc"}},
         1},
        {"Esc in an edit puts the entry back and keeps the selection on it",
         [](ScriptedKeys& k) { k.type("ab").esc(); },
         {},
         0},
        {"Esc in an edit after a move keeps the selection there",
         [](ScriptedKeys& k) { k.down().type("x").esc(); },
         {},
         1},
        {"Down moves on and leaves the entry alone", [](ScriptedKeys& k) { k.down().down(); }, {}, 2},
        {"Up on the first entry goes to the last", [](ScriptedKeys& k) { k.up(); }, {}, 14},
        {"Down on the last entry goes to the first", [](ScriptedKeys& k) { k.up().down(); }, {}, 0},
        {"an edit of the last entry steps to the first",
         [](ScriptedKeys& k) { k.up().type("z").enter(); },
         {{14, "z"}},
         0},
        {"Left, Right and F1 do nothing", [](ScriptedKeys& k) { k.ext(75).ext(77).ext(59); }, {}, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.cfg.excname[0] = "old name";
        e.cfg.excname[1] = "SECOND";
        e.cfg.excname[14] = "last";
        std::array<std::string, kExclusions> expected = e.cfg.excname;
        for (const auto& [i, text] : c.changed) expected[static_cast<std::size_t>(i)] = text;
        c.keys(e.keys);
        EXPECT_THROW(name_excludes(e.kit, e.cfg), KeysExhausted);  // still open
        EXPECT_EQ(e.cfg.excname, expected);
        EXPECT_EQ(e.shown(25), std::vector<std::string>(expected.begin(), expected.end()));
        EXPECT_EQ(e.highlighted(), std::vector<int>{c.selected});
        EXPECT_EQ(e.cfg.excsec, (std::array<std::string, kExclusions>{}));
    }
}

TEST(NameExcludes, EscKeepsTheChangesAndPutsBackTheScreenUnderTheBox) {
    Editor e;
    e.cfg.excname[3] = "someone";
    const auto before = e.con.cells();
    e.keys.down().down().down().enter().type("vic ferro").enter().esc();
    name_excludes(e.kit, e.cfg);
    EXPECT_TRUE(e.keys.empty());
    EXPECT_EQ(e.cfg.excname[3], "someone");
    EXPECT_EQ(e.cfg.excname[4], "vic ferro");
    // Rows 2 to 23 are as they were; row 1 has the clock, row 24 the help text.
    for (int y = 2; y <= 23; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(e.con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + x - 1)]) << x << "," << y;
    EXPECT_EQ(rows(e.con, 24, 24), "  ↑↓ to move. [ESC] to exit.                                      NIGHTOWL.CFG\n");
}

TEST(SecExcludes, EditsTheSecurityLevelsTenCharactersWide) {
    Editor e;
    e.cfg.excsec[0] = "10";
    e.cfg.excsec[2] = "255";
    e.cfg.excname[0] = "UNTOUCHED";
    // Ten characters fill the field, an eleventh is not stored; the case
    // stays as typed.
    e.keys.down().type("0123456789X").enter().down().type("Staff").enter();
    EXPECT_THROW(sec_excludes(e.kit, e.cfg), KeysExhausted);
    EXPECT_EQ(e.cfg.excsec[1], "0123456789");
    EXPECT_EQ(e.cfg.excsec[3], "Staff");
    EXPECT_EQ(e.cfg.excname[0], "UNTOUCHED");
    EXPECT_EQ(rows(e.con, 3, 24),
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓┌────────────────────────────────┐▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ Exclude Security Profiles      │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ ────────────────────────────── │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ 10                             │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ 0123456789                     │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ 255                            │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│ Staff                          │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                │░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓└────────────────────────────────┘░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓\n"
              "  ↑↓ to move. [ESC] to exit.                                      NIGHTOWL.CFG\n");
    // Every entry the selection has left is redrawn ten wide, and the
    // highlight, now on entry 4, is ten wide too.
    EXPECT_EQ(attrs(e.con, 16, 7, 28, 12, {{51, ' '}, {48, 'e'}, {14, 'H'}}),
              " eeeeeeeeee  \n"
              " eeeeeeeeee  \n"
              " eeeeeeeeee  \n"
              " eeeeeeeeee  \n"
              " HHHHHHHHHH  \n"
              "             \n");
}

}  // namespace
}  // namespace trelko
