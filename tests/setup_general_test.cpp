#include <gtest/gtest.h>

#include "tests/support/scripted.hpp"
#include "tests/support/setup_host.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {
namespace {

using testing::FixedClock;
using testing::KeysExhausted;
using testing::ScriptedKeys;
using testing::attrs;
using testing::rows;
using testing::StringSink;

// The text of `width` cells from (x, y).
std::string text_at(const Console& con, int x, int y, int width) {
    // Columns count from 1 and string positions from 0, hence x - 1. row_bytes gives one byte a
    // cell, so expected box characters are written as code page 437 bytes such as \xB3, whereas
    // rows() and row_text() are compared with UTF-8 text.
    return con.row_bytes(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(width));
}

// Where the five values stand, in focus order.
struct Place {
    // Column and row count from 1; width is in cells.
    int x, y, width;
};
// Entry f belongs to field f + 1. The paths fill columns 13 to 72, which leaves column 73 blank
// before the box's right border at 74.
constexpr Place kPlaces[5] = {{43, 7, 4}, {43, 8, 3}, {13, 10, 60}, {13, 12, 60}, {43, 13, 2}};

// Members are initialized in the order declared, so con and clock must stay above kit, whose
// initializer uses both.
struct FormRig {
    Console con;
    ScriptedKeys keys;
    FixedClock clock{1798545600};
    Kit kit{con, clock};
    Config cfg;

    FormRig() {
        // The console is given the address of the rig's own keys, so keys a test queues after
        // construction still reach the form.
        con.set_keys(&keys);
        cfg.showlocal = "YES";
        cfg.pause = "NO";
        cfg.actpath = "C:\\HARBOR\\LOGS\\ACTIVITY.LOG";
        cfg.outpath = "C:\\HARBOR\\DISPLAY\\LASTCALL.BBS";
        // The count is held twice: string is the line as read, newline included, and total is the
        // number. Enter on the count field works from string, while opening the form shows total,
        // so tests may set them apart.
        cfg.string = "25\n";
        cfg.total = 25;
        // The main menu's shaded field, as the form finds it.
        con.textattr(7);
        // Clearing fills the screen with the attribute in force, 7. The cells right of the help
        // text on row 24 are later expected to have it still.
        con.clrscr();
        con.textattr(8);
        for (int y = 2; y <= 23; ++y) {
            con.gotoxy(1, y);
            con.cputs(std::string(79, '\xB2'));
        }
    }

    // Runs the form on the scripted keys: true when it closed, false when it
    // was left waiting for another key.
    bool run() {
        // Only KeysExhausted means the form was waiting; any other exception escapes and fails the
        // test. The console belongs to the rig, so after the catch it still shows the form as it
        // stood when the next key was asked for.
        try {
            general_menu(kit, cfg);
            return true;
        } catch (const KeysExhausted&) {
            return false;
        }
    }

    // The field shown focused, 1 to 5; 0 for none. Fails on more than one.
    int focused() const {
        int found = 0;
        for (int f = 0; f < 5; ++f) {
            const Place& p = kPlaces[f];
            // Attribute 14, yellow on black, marks the focus. Looking at the first cell is enough,
            // because a field being edited has the same colours there.
            if (con.cell(p.x, p.y).attr != 14) continue;
            EXPECT_EQ(found, 0) << "fields " << found << " and " << f + 1 << " both focused";
            found = f + 1;
        }
        return found;
    }
};

TEST(GeneralMenu, OpensWithTheFiveValuesAndTheFirstFocused) {
    FormRig r;
    // string stays "25\n", so the 7 expected on the screen can only come from total.
    r.cfg.total = 7;
    EXPECT_FALSE(r.run());
    std::string shade;
    // The block is several bytes long in UTF-8, so the row is built by appending and not with the
    // fill constructor.
    for (int i = 0; i < 79; ++i) shade += "▓";
    // Sixteen rows: two of shade, the box on rows 4 to 14, its shadow on row 15, and two more of
    // shade.
    EXPECT_EQ(rows(r.con, 2, 17),
              shade + "\n" + shade + "\n" +
                  "▓▓▓▓▓▓▓▓▓┌───────────────────────────────────────────────────────────────┐▓▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ General Setup Information                                     │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│────────────────────────────────────────────────────────────── │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ Include Local Logins.........? YES                            │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ Pause at end of bulletin.....? NO                             │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ FULL Path to ACTIVITY.LOG....:                                │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│  C:\\HARBOR\\LOGS\\ACTIVITY.LOG                                  │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ FULL Path for output BULLETIN:                                │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│  C:\\HARBOR\\DISPLAY\\LASTCALL.BBS                               │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓│ Number of Callers............: 7                              │░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓└───────────────────────────────────────────────────────────────┘░▓▓▓▓\n"
                  "▓▓▓▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓▓▓\n" +
                  shade + "\n" + shade + "\n");
    // The help text takes 49 columns and the 31 blanks complete the 80.
    EXPECT_EQ(r.con.row_text(24), "  ↑↓ to move.  [SPACE] to Toggle.  [ESC] to exit." + std::string(31, ' '));
    EXPECT_EQ(r.con.cell(2, 24).attr, 48);
    EXPECT_EQ(r.con.cell(49, 24).attr, 48);
    EXPECT_EQ(r.con.cell(50, 24).attr, 7);
    // Border and labels white on blue, title yellow, rule light blue,
    // leaders light grey, values light cyan; the focused value yellow on black.
    const std::map<int, char> legend = {{31, 'w'}, {17, ' '}, {30, 'y'}, {25, 'r'}, {23, 'd'}, {27, 'v'}, {14, 'F'}};
    auto n = [](int count, char c) { return std::string(static_cast<std::size_t>(count), c); };
    // Each string covers the 38 columns from 10 to 47. The focused YES is coloured over the four
    // cells of its field, one blank included, while the unfocused NO colours just its two letters.
    EXPECT_EQ(attrs(r.con, 10, 5, 47, 13, legend), "w " + n(25, 'y') + n(11, ' ') + "\n" +            // title
                                                       "w" + n(37, 'r') + "\n" +                      // rule
                                                       "w " + n(20, 'w') + n(9, 'd') + "w FFFF \n" +  // local logins
                                                       "w " + n(24, 'w') + n(5, 'd') + "w vv   \n" +  // pause
                                                       "w " + n(25, 'w') + n(4, 'd') + "w" + n(6, ' ') +
                                                       "\n" +                                          // log label
                                                       "w  " + n(27, 'v') + n(8, ' ') + "\n" +         // log path
                                                       "w " + n(30, 'w') + n(6, ' ') + "\n" +          // bulletin label
                                                       "w  " + n(30, 'v') + n(5, ' ') + "\n" +         // bulletin path
                                                       "w " + n(17, 'w') + n(12, 'd') + "w v    \n");  // count
    EXPECT_EQ(r.focused(), 1);
}

TEST(GeneralMenu, EscPutsBackTheCellsUnderTheFormAndKeepsTheChanges) {
    FormRig r;
    const auto before = r.con.cells();
    // Space turns YES to NO on field 1 and NO to YES on field 2. The carriage return ends the path
    // edit and moves on to field 4, so Esc arrives there.
    r.keys.type(" ").down().type(" ").down().type("d:\\new\\act.log\r").esc();
    EXPECT_TRUE(r.run());
    for (int y = 1; y <= 25; ++y) {
        if (y == 1 || y == 24) continue;  // the running clock; the help text, which the menu writes over
        // Cells are stored row by row, 80 to a row: column 13 of row 10 is before[9 * 80 + 12], or
        // 732.
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(r.con.cell(x, y), before[static_cast<std::size_t>((y - 1) * 80 + (x - 1))])
                << "at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(r.cfg.showlocal, "NO");
    EXPECT_EQ(r.cfg.pause, "YES");
    EXPECT_EQ(r.cfg.actpath, "d:\\new\\act.log");
    EXPECT_TRUE(r.keys.empty());  // the form closed on the Esc, the last key
}

TEST(GeneralMenu, EscClosesTheFormFromEveryField) {
    for (int field = 1; field <= 5; ++field) {
        FormRig r;
        // The form opens on field 1, so reaching a field takes field - 1 Downs: none for field 1,
        // four for field 5.
        for (int i = 1; i < field; ++i) r.keys.down();
        r.keys.esc();
        EXPECT_TRUE(r.run()) << "field " << field;
    }
}

// The focus after a script of keys, with the wraps at both ends.
TEST(GeneralMenu, TheArrowsAndTheOtherKeysMoveTheFocus) {
    struct Case {
        const char* what;
        void (*script)(ScriptedKeys&);
        int focus;
    };
    const Case cases[] = {
        {"Up on the first field wraps to the number", [](ScriptedKeys& k) { k.up(); }, 5},
        {"Down on the number wraps to the first field", [](ScriptedKeys& k) { k.up().down(); }, 1},
        {"Down walks the fields", [](ScriptedKeys& k) { k.down().down().down(); }, 4},
        {"Up walks back", [](ScriptedKeys& k) { k.up().up().up(); }, 3},
        {"Enter on the first field moves on", [](ScriptedKeys& k) { k.enter(); }, 2},
        {"Enter on the second field moves on", [](ScriptedKeys& k) { k.enter().enter(); }, 3},
        {"a letter of no word keeps the focus", [](ScriptedKeys& k) { k.type("P"); }, 1},
        {"a word's letter keeps the focus", [](ScriptedKeys& k) { k.down().type("y"); }, 2},
        {"Tab on a choice field moves on", [](ScriptedKeys& k) { k.key(9); }, 2},
        {"Left on a choice field moves on", [](ScriptedKeys& k) { k.ext(75); }, 2},
        {"Space keeps the focus", [](ScriptedKeys& k) { k.type(" "); }, 1},
        {"Enter on a path moves on", [](ScriptedKeys& k) { k.down().down().enter(); }, 4},
        {"an extended key on a path moves on", [](ScriptedKeys& k) { k.down().down().ext(73); }, 4},
        {"a finished path edit moves on", [](ScriptedKeys& k) { k.down().down().down().type("x\r"); }, 5},
        {"a valid number goes back to the first field", [](ScriptedKeys& k) { k.up().type("7\r"); }, 1},
        {"Esc in a path edit keeps the focus", [](ScriptedKeys& k) { k.down().down().type("x").esc(); }, 3},
        {"Esc in the count's edit keeps the focus", [](ScriptedKeys& k) { k.up().type("7").esc(); }, 5},
        {"an invalid number keeps the focus", [](ScriptedKeys& k) { k.up().type("0\r"); }, 5},
    };
    for (const Case& c : cases) {
        FormRig r;
        c.script(r.keys);
        EXPECT_FALSE(r.run()) << c.what;
        EXPECT_EQ(r.focused(), c.focus) << c.what;
    }
}

TEST(GeneralMenu, SpaceAndLettersChooseTheWords) {
    struct Case {
        std::string showlocal, pause;
        int field;
        std::string typed;
        std::string want;
        int bells;
    };
    const Case cases[] = {
        {"YES", "NO", 1, " ", "NO", 0},
        {"YES", "NO", 1, "  ", "ONLY", 0},
        {"YES", "NO", 1, "   ", "YES", 0},
        // A word read from a file that is none of the list's: Space sets the first.
        {"MAYBE", "NO", 1, " ", "YES", 0},
        {"no", "NO", 1, " ", "YES", 0},
        {"YES", "YES", 2, " ", "NO", 0},
        {"YES", "YES", 2, "  ", "YES", 0},
        {"YES", "yes", 2, " ", "YES", 0},
        // A word's first letter, in either case, chooses it; any other
        // character rings the bell and changes nothing.
        {"YES", "NO", 1, "o", "ONLY", 0},
        {"YES", "NO", 1, "N", "NO", 0},
        {"NO", "NO", 1, "y", "YES", 0},
        {"ONLY", "NO", 1, "ya", "YES", 1},
        {"YES", "NO", 1, "naQ", "NO", 2},
        {"YES", "NO", 2, "Y", "YES", 0},
        {"YES", "YES", 2, "n", "NO", 0},
        {"YES", "NO", 2, "o", "NO", 1},
        {"YES", "NO", 2, "\x8f", "NO", 1},
        {"MAYBE", "NO", 1, "x", "MAYBE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showlocal + "/" + c.pause + " with \"" + c.typed + "\"");
        FormRig r;
        StringSink out;
        r.con.set_stdout(&out);
        r.cfg.showlocal = c.showlocal;
        r.cfg.pause = c.pause;
        if (c.field == 2) r.keys.down();
        r.keys.type(c.typed);
        EXPECT_FALSE(r.run());
        const std::string& got = c.field == 1 ? r.cfg.showlocal : r.cfg.pause;
        EXPECT_EQ(got, c.want);
        const Place& p = kPlaces[c.field - 1];
        std::string shown = c.want;
        shown.resize(static_cast<std::size_t>(p.width), ' ');
        EXPECT_EQ(text_at(r.con, p.x, p.y, p.width), shown);
        EXPECT_EQ(r.focused(), c.field);
        EXPECT_EQ(out.text, std::string(static_cast<std::size_t>(c.bells), '\a'));
        // No key reached another field.
        EXPECT_EQ(r.cfg.actpath, "C:\\HARBOR\\LOGS\\ACTIVITY.LOG");
        EXPECT_EQ(c.field == 1 ? r.cfg.pause : r.cfg.showlocal, c.field == 1 ? c.pause : c.showlocal);
    }
}

// Keys typed past the end of a field never reach the next one: the field
// rings the bell and waits for Enter.
TEST(GeneralMenu, KeysPastAFullFieldStayInIt) {
    {
        FormRig r;
        StringSink out;
        r.con.set_stdout(&out);
        const std::string path = "d:\\" + std::string(56, 'a') + "\\logs\\today.log";  // 71 characters
        r.keys.down().down().type(path).enter();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.actpath, path.substr(0, 60));
        EXPECT_EQ(r.cfg.outpath, "C:\\HARBOR\\DISPLAY\\LASTCALL.BBS");
        EXPECT_EQ(out.text, std::string(path.size() - 60, '\a'));
        EXPECT_EQ(r.focused(), 4);
    }
    {
        FormRig r;  // 100 callers: the third digit rings, Enter takes 10
        StringSink out;
        r.con.set_stdout(&out);
        r.keys.up().type("100\r");
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.total, 10);
        EXPECT_EQ(r.cfg.actpath, "C:\\HARBOR\\LOGS\\ACTIVITY.LOG");
        EXPECT_EQ(r.cfg.showlocal, "YES");
        EXPECT_EQ(out.text, "\a");
        EXPECT_EQ(r.focused(), 1);
    }
    {
        FormRig r;  // a path takes ASCII only
        StringSink out;
        r.con.set_stdout(&out);
        r.keys.down().down().type("c:\\caf\x82\r");
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.actpath, "c:\\caf");
        EXPECT_EQ(out.text, "\a");
    }
}

// Esc in an edit puts the value back as it was when the edit began, skips
// what the field does after an edit, and keeps the focus; a second Esc
// closes the form.
TEST(GeneralMenu, EscInAnEditPutsTheOldValueBack) {
    {
        FormRig r;
        r.keys.down().down().type("d:\\new.log").esc();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.actpath, "C:\\HARBOR\\LOGS\\ACTIVITY.LOG");  // not lower-cased either
        EXPECT_EQ(text_at(r.con, 13, 10, 61), "C:\\HARBOR\\LOGS\\ACTIVITY.LOG" + std::string(34, ' '));
        EXPECT_EQ(r.focused(), 3);
        r.keys.esc();
        EXPECT_TRUE(r.run() && r.run() == false);  // the form closed, then opened again
    }
    {
        FormRig r;
        r.cfg.string = "150\n";
        r.cfg.total = 90;
        r.keys.up().type("95").esc();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.string, "150\n");
        EXPECT_EQ(r.cfg.total, 90);
        EXPECT_NE(text_at(r.con, 46, 13, 13), "(Maximum: 90)");
        EXPECT_EQ(text_at(r.con, 43, 13, 4), "90  ");
        EXPECT_EQ(r.focused(), 5);
    }
}

TEST(GeneralMenu, APathIsLowerCasedWhenItsFieldIsLeftOtherThanByAnArrow) {
    {
        FormRig r;  // Enter keeps the path and lower-cases it
        // Two Downs reach the log path. The first Enter lower-cases it and moves to the bulletin
        // path, where the second does the same.
        r.keys.down().down().enter().enter();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.actpath, "c:\\harbor\\logs\\activity.log");
        EXPECT_EQ(r.cfg.outpath, "c:\\harbor\\display\\lastcall.bbs");
        EXPECT_EQ(text_at(r.con, 13, 10, 60), "c:\\harbor\\logs\\activity.log" + std::string(33, ' '));
        EXPECT_EQ(r.con.cell(13, 10).attr, 27);
    }
    {
        FormRig r;  // the arrows leave the case alone
        // Four Downs run from field 1 to field 5, so both paths gain and lose the focus by arrow
        // alone.
        r.keys.down().down().down().down();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.actpath, "C:\\HARBOR\\LOGS\\ACTIVITY.LOG");
        EXPECT_EQ(r.cfg.outpath, "C:\\HARBOR\\DISPLAY\\LASTCALL.BBS");
    }
    {
        FormRig r;  // a typed path replaces the old one
        r.keys.down().down().down().type("E:\\Doors\\Last.ANS").enter();
        EXPECT_FALSE(r.run());
        EXPECT_EQ(r.cfg.outpath, "e:\\doors\\last.ans");
        // The 17 characters typed and 44 blanks make 61 cells, one more than the field, so nothing
        // of the longer old path may remain.
        EXPECT_EQ(text_at(r.con, 13, 12, 61), "e:\\doors\\last.ans" + std::string(44, ' '));
    }
}

TEST(GeneralMenu, APathLongerThanItsFieldIsShownCutToSixtyColumns) {
    const std::string longpath = "C:\\HARBOR\\" + std::string(60, 'X') + "\\ACTIVITY.LOG";  // 82 characters
    FormRig r;
    r.cfg.actpath = longpath.substr(0, 79);
    r.cfg.outpath = longpath.substr(0, 79);
    // This leaves the log path focused and the bulletin path not, so the loop below checks the cut
    // in both states.
    r.keys.down().down();
    EXPECT_FALSE(r.run());
    for (int row : {10, 12}) {
        EXPECT_EQ(text_at(r.con, 13, row, 60), longpath.substr(0, 60)) << "row " << row;
        // Past the field come the blank column 73, the border at 74, the shadow at 75 and the
        // shaded background at 76. Attribute 0x11 shows that column 73 is still plain interior.
        EXPECT_EQ(text_at(r.con, 73, row, 4), std::string(" \xB3\xB0\xB2")) << "row " << row;
        EXPECT_EQ(r.con.cell(73, row).attr, 0x11) << "row " << row;
    }
    // Enter keeps the whole path; only its case changes.
    FormRig e;
    e.cfg.actpath = longpath.substr(0, 79);
    e.keys.down().down().enter();
    EXPECT_FALSE(e.run());
    std::string lower = longpath.substr(0, 79);
    // tolower is defined only for EOF and values an unsigned char can hold, hence the cast before
    // the call.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(e.cfg.actpath, lower);
    // The field was blanked within the box, not past its edge onto the next row.
    EXPECT_EQ(text_at(e.con, 1, 11, 13), std::string(9, '\xB2') + "\xB3 FU");
    EXPECT_EQ(e.con.cell(12, 11).attr, 31);

    // Typing replaces it; the old text is blanked within the field.
    FormRig t;
    t.cfg.actpath = longpath.substr(0, 79);
    t.keys.down().down().type("a");
    EXPECT_FALSE(t.run());
    // The script ends in the middle of the edit, so the mark still stands after the typed letter.
    // Border, two blanks, "a_", 59 blanks and border make the 65 cells.
    EXPECT_EQ(text_at(t.con, 10, 10, 65), std::string("\xB3  a_") + std::string(59, ' ') + "\xB3");
    EXPECT_EQ(text_at(t.con, 1, 11, 11), std::string(9, '\xB2') + "\xB3 ");
}

TEST(GeneralMenu, TheNumberOfCallers) {
    struct Case {
        const char* what;
        std::string string;  // the count line as last read
        std::string typed;
        long total;
        int focus;
        bool note;
    };
    const Case cases[] = {
        {"seven and Enter", "25\n", "7\r", 7, 1, false},
        {"two digits and Enter", "25\n", "42\r", 42, 1, false},
        {"above 90", "25\n", "95\r", 90, 5, true},
        {"zero", "25\n", "0\r", 90, 5, true},
        {"empty", "25\n", "\b\r", 90, 5, true},
        // Digits only: any other key neither starts the editor nor ends it.
        {"a letter is ignored", "25\n", "ab", 25, 5, false},
        {"a sign is ignored, the digit after it is typed", "25\n", "-5\r", 5, 1, false},
        {"a blank is ignored", "25\n", " 7\r", 7, 1, false},
        {"keys other than digits inside the edit", "25\n", "3a -\t.4\r", 34, 1, false},
        {"Backspace inside the edit", "25\n", "3\b6\r", 6, 1, false},
        {"an extended key is ignored", "150\n", std::string("\0;", 2), 25, 5, false},
        {"Enter keeps the text last read", "25\n", "\r", 25, 1, false},
        {"Enter on an out-of-range count read from the file", "150\n", "\r", 90, 5, true},
        {"a count read with leading blanks", " 12 callers\n", "\r", 12, 1, false},
    };
    for (const Case& c : cases) {
        FormRig r;
        r.cfg.string = c.string;
        r.keys.up().type(c.typed);
        EXPECT_FALSE(r.run()) << c.what;
        EXPECT_EQ(r.cfg.total, c.total) << c.what;
        EXPECT_EQ(r.focused(), c.focus) << c.what;
        EXPECT_EQ(text_at(r.con, 46, 13, 13) == "(Maximum: 90)", c.note) << c.what;
        if (c.note) {
            EXPECT_EQ(r.con.cell(46, 13).attr, 30);
            EXPECT_EQ(text_at(r.con, 43, 13, 2), "90") << c.what;
        } else if (c.focus == 5) {
            // Still focused, the count as it was, no editor begun.
            EXPECT_EQ(text_at(r.con, 43, 13, 3), (std::to_string(c.total) + "  ").substr(0, 3)) << c.what;
            EXPECT_EQ(r.con.cell(43, 13).attr, 14) << c.what;
            EXPECT_EQ(r.cfg.string, c.string) << c.what;
        } else {
            EXPECT_EQ(text_at(r.con, 43, 13, 3), (std::to_string(c.total) + "  ").substr(0, 3)) << c.what;
            EXPECT_EQ(r.con.cell(43, 13).attr, 27) << c.what;
            EXPECT_EQ(r.con.cell(45, 13).attr, 27) << c.what;
        }
    }
}

TEST(GeneralMenu, ALongCountLineIsBlankedWithinTheBox) {
    FormRig r;
    r.cfg.string = "12 callers, newest first, as the board has listed them since it opened\n";  // 72
    r.keys.up().enter();
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.cfg.total, 12);
    EXPECT_EQ(r.cfg.string, "12 callers, newest first, as the board has listed them since it opened\n");
    // From the field's start at 43 to the border at 74 there are 31 cells, fewer than the line has
    // characters, so the blanking has to stop at column 73.
    EXPECT_EQ(text_at(r.con, 73, 13, 2), " \xB3");
    EXPECT_EQ(r.con.cell(73, 13).attr, 11);  // blanked up to the border, not over it
    EXPECT_EQ(r.con.cell(74, 13).attr, 31);
    // Blanking that ran on past column 80 would continue on row 14 and wipe out this corner of the
    // box.
    EXPECT_EQ(text_at(r.con, 10, 14, 3), "\xC0\xC4\xC4");

    FormRig t;  // typing replaces the whole text
    t.cfg.string = r.cfg.string;
    t.keys.up().type("8\r");
    EXPECT_FALSE(t.run());
    // What is typed is stored without the newline that a line read from the file carries.
    EXPECT_EQ(t.cfg.string, "8");
    EXPECT_EQ(t.cfg.total, 8);
}

TEST(GeneralMenu, AfterTheNoteANewNumberReplacesNinetyAndTheNoteStays) {
    FormRig r;
    r.keys.up().type("95\r").type("20\r");
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.cfg.total, 20);
    EXPECT_EQ(r.cfg.string, "20");
    EXPECT_EQ(r.focused(), 1);
    EXPECT_EQ(text_at(r.con, 43, 13, 16), "20 (Maximum: 90)");

    // Leaving the field with an arrow after the note keeps 90.
    FormRig a;
    a.keys.up().type("95\r").down();
    EXPECT_FALSE(a.run());
    EXPECT_EQ(a.cfg.total, 90);
    EXPECT_EQ(a.focused(), 1);
    EXPECT_EQ(text_at(a.con, 43, 13, 16), "90 (Maximum: 90)");
}

TEST(GeneralMenu, OpeningAgainShowsTheCurrentRecord) {
    FormRig r;
    r.keys.type(" ").up().type("33\r").esc();
    EXPECT_TRUE(r.run());
    EXPECT_FALSE(r.run());
    EXPECT_EQ(text_at(r.con, 43, 7, 4), "NO  ");
    EXPECT_EQ(text_at(r.con, 43, 13, 3), "33 ");
    EXPECT_EQ(r.focused(), 1);
}

}  // namespace
}  // namespace trelko
