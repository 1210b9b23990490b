// The bulletin viewer: the player's rules on small byte strings, the screens
// a caller stops at, the bulletins Kallobee writes as a caller sees them, and
// the text and HTML writers; then the kallobee-view binary itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>

#include "tests/support/binary.hpp"
#include "tests/support/scripted.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/view/cmdline.hpp"
#include "trelko/view/player.hpp"
#include "trelko/view/screens.hpp"

namespace trelko {
namespace {

using testing::Outcome;
using testing::read_file;
using testing::rows;
using testing::TempDir;
using testing::view_run;
using view::Screen;
using view::Stop;

const std::string kGoldens = KALLOBEE_FIXTURES "/run/expected";
const std::string kPrompt(view::kPausePrompt);

std::string golden(const std::string& name) { return read_file(kGoldens + "/" + name); }

// Plays `bytes` to their end (through any pause) on a fresh console.
std::string played(const std::string& bytes, int from = 1, int to = 2, Console* out = nullptr) {
    Console con;
    view::Player player(con, bytes);
    while (player.play() == Stop::pause) {
    }
    if (out != nullptr) *out = con;
    return rows(con, from, to);
}

TEST(ViewPlayer, RulesOnSmallByteStrings) {
    struct Case {
        std::string name, bytes, rows;             // rows 1 and 2 as the dump shows them
        std::map<std::pair<int, int>, int> attrs;  // (x, y) to the attribute of that cell
    };
    const std::vector<Case> cases = {
        {"a colour code", "A@1E@B", "AB\n\n", {{{1, 1}, 0x07}, {{2, 1}, 0x1E}}},
        {"digits above 9", "@9F@x@C0@y", "xy\n\n", {{{1, 1}, 0x9F}, {{2, 1}, 0xC0}}},
        {"a code holds across line ends", "@3A@a\r\nb", "a\nb\n", {{{1, 2}, 0x3A}}},
        {"lower-case digits are text", "@1e@B", "@1e@B\n\n", {{{1, 1}, 0x07}, {{5, 1}, 0x07}}},
        {"an unknown word", "@WORD@X", "@WORD@X\n\n", {}},
        {"a lone @", "a@b", "a@b\n\n", {}},
        {"a stray @ at the end", "ab@", "ab@\n\n", {}},
        {"an @ before a code", "@@1A@X", "@X\n\n", {{{1, 1}, 0x07}, {{2, 1}, 0x1A}}},
        {"a code cut short by the end", "x@1A", "x@1A\n\n", {}},
        {"a screen macro cut short", "@CLS", "@CLS\n\n", {}},
        {"no pause shows nothing", "A@NOPAUSE@B", "AB\n\n", {}},
        {"a misspelt macro", "@NOPAUS@", "@NOPAUS@\n\n", {}},
        {"clear screen homes, in the attribute in force",
         "XYZ\r\nQ@1F@@CLS@A",
         "A\n\n",
         {{{1, 1}, 0x1F}, {{80, 25}, 0x1F}}},
        {"cursor home keeps the screen", "AB\r\nCD\x1B[HX", "XB\nCD\n", {}},
        {"an unknown escape sequence", "\x1B[2J", "\xE2\x86\x90[2J\n\n", {}},
        {"an escape cut short", "A\x1B[", "A\xE2\x86\x90[\n\n", {}},
        {"a lone escape at the end", "A\x1B", "A\xE2\x86\x90\n\n", {}},
        {"CR returns to column 1", "ABC\rX", "XBC\n\n", {}},
        {"LF moves down in the same column", "AB\nC", "AB\n  C\n", {}},
        {"code page 437 glyphs", "\xB0\xDA\x01\xFB", "\xE2\x96\x91\xE2\x94\x8C\xE2\x98\xBA\xE2\x88\x9A\n\n", {}},
    };
    for (const Case& c : cases) {
        Console con;
        EXPECT_EQ(played(c.bytes, 1, 2, &con), c.rows) << c.name;
        for (const auto& [at, attr] : c.attrs)
            EXPECT_EQ(con.cell(at.first, at.second).attr, attr) << c.name << " at " << at.first << "," << at.second;
    }
}

TEST(ViewPlayer, WrapsAfterColumn80AndScrollsAtRow25) {
    // The 81st character goes to the next row; after column 80 the cursor
    // is already there, so a line end after 80 characters leaves a row empty.
    EXPECT_EQ(played(std::string(81, 'a') + "b"), std::string(80, 'a') + "\nab\n");
    EXPECT_EQ(played(std::string(80, 'a') + "\r\nb", 1, 3), std::string(80, 'a') + "\n\nb\n");

    // 25 numbered lines and one more: the first scrolls off the top.
    std::string lines;
    for (int n = 1; n <= 25; ++n) lines += "L" + std::to_string(n) + "\r\n";
    EXPECT_EQ(played(lines + "end", 1, 1), "L2\n");
    EXPECT_EQ(played(lines + "end", 24, 25), "L25\nend\n");
    // A character in the last cell scrolls as well.
    EXPECT_EQ(played(std::string(24, '\n') + std::string(80, 'z') + "y", 23, 25),
              "\n" + std::string(80, 'z') + "\ny\n");
}

TEST(ViewPlayer, APauseShowsThePromptOnTheLastRowAndTakesItAwayAfter) {
    const std::string row25 = "the last row of this bulletin, longer than the prompt";
    const std::string bytes = std::string(24, '\n') + "@1E@" + row25 + "@PAUSE@!";
    Console con;
    view::Player player(con, bytes);
    EXPECT_EQ(player.play(), Stop::pause);
    EXPECT_FALSE(player.finished());
    EXPECT_EQ(rows(con, 25, 25), kPrompt + "\n");
    // The prompt has the row to itself, and the cursor is not moved.
    for (int x : {1, 26, 80}) EXPECT_EQ(con.cell(x, 25).attr, view::kPromptAttr) << x;
    EXPECT_EQ(con.wherex(), static_cast<int>(row25.size()) + 1);
    EXPECT_EQ(con.wherey(), 25);

    EXPECT_EQ(player.play(), Stop::end);
    EXPECT_TRUE(player.finished());
    EXPECT_EQ(rows(con, 25, 25), row25 + "!\n");
    EXPECT_EQ(con.cell(1, 25).attr, 0x1E);
    // The cursor and the attribute came back: the "!" stands after the row, in yellow on blue.
    EXPECT_EQ(con.cell(static_cast<int>(row25.size()) + 1, 25).attr, 0x1E);
}

TEST(ViewPlayer, TheScreensACallerStopsAt) {
    struct Case {
        std::string bytes;
        std::vector<std::pair<Stop, std::string>> screens;  // why each stopped, and its row 1
    };
    const std::vector<Case> cases = {
        {"", {{Stop::end, ""}}},
        {"A", {{Stop::end, "A"}}},
        {"A@PAUSE@", {{Stop::pause, "A"}}},  // the caller saw the end at the pause
        {"A@PAUSE@B", {{Stop::pause, "A"}, {Stop::end, "AB"}}},
        {"A@PAUSE@@NOPAUSE@\r\n", {{Stop::pause, "A"}, {Stop::end, "A"}}},
        {"@PAUSE@x@PAUSE@y", {{Stop::pause, ""}, {Stop::pause, "x"}, {Stop::end, "xy"}}},
        {"A@PAUSE@@PAUSE@", {{Stop::pause, "A"}, {Stop::pause, "A"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<Stop, std::string>> seen;
        Console con;
        view::play_screens(con, c.bytes, [&](const Console& shown, Stop stop) {
            const std::string row1 = rows(shown, 1, 1);
            seen.emplace_back(stop, row1.substr(0, row1.size() - 1));
            if (stop == Stop::pause) {
                EXPECT_EQ(rows(shown, 25, 25), kPrompt + "\n") << c.bytes;
            }
            return true;
        });
        EXPECT_EQ(seen, c.screens) << c.bytes;
    }
    // Asked to end at the first screen, it plays no further.
    int calls = 0;
    Console con;
    view::play_screens(con, "A@PAUSE@B@PAUSE@C", [&](const Console&, Stop) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rows(con, 1, 1), "A\n");
}

// The screens of `bytes` played from pieces of `size` bytes, or whole.
std::vector<Screen> screens_in_pieces(const std::string& bytes, std::size_t size, bool prompt = true) {
    std::vector<Screen> screens;
    std::size_t at = 0;
    Console con;
    view::play_screens(
        con,
        [&](std::string& piece) {
            if (at >= bytes.size()) return false;
            piece = bytes.substr(at, size);
            at += size;
            return true;
        },
        [&](const Console& c, Stop stop) {
            screens.push_back(Screen{c.cells(), stop});
            return true;
        },
        prompt);
    return screens;
}

TEST(ViewPlayer, HowTheBytesComeInPiecesChangesNothing) {
    // Every code cut at every place, codes that are none, and a bulletin.
    const std::vector<std::string> bulletins = {
        "A@1E@B@CLS@C@NOPAUSE@D\x1B[HE@PAUSE@F@PAUSE@",
        "@1e@ @@1A@X @CL@ @NOPAUS@ \x1B[2J \x1B[ \x1B @PAUSE@@PAUSE@x@",
        "x@",
        "@PAUSE",
        "A@PAUSE@",
        std::string(24, '\n') + std::string(160, 'z'),
        golden("T15.BBS"),
    };
    for (const std::string& bytes : bulletins) {
        const auto whole = view::collect_screens(bytes);
        for (const std::size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 64u}) {
            const auto pieces = screens_in_pieces(bytes, size);
            ASSERT_EQ(pieces.size(), whole.size()) << bytes.substr(0, 40) << " in pieces of " << size;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(pieces[i].stop, whole[i].stop) << bytes.substr(0, 40) << " in pieces of " << size;
                EXPECT_TRUE(pieces[i].cells == whole[i].cells) << bytes.substr(0, 40) << " in pieces of " << size;
            }
        }
    }
}

TEST(ViewPlayer, AScreenIsHandedOnBeforeTheBytesAfterItAreAskedFor) {
    const std::vector<std::string> pieces = {"A@PAUSE@", "B@PAUSE@", ""};
    std::vector<std::string> events;
    std::size_t next = 0;
    Console con;
    view::play_screens(
        con,
        [&](std::string& piece) {
            if (next >= pieces.size() || pieces[next].empty()) {
                events.push_back("end of bytes");
                return false;
            }
            piece = pieces[next++];
            events.push_back("piece " + piece);
            return true;
        },
        [&](const Console& c, Stop stop) {
            events.push_back((stop == Stop::pause ? "pause at " : "end at ") + rows(c, 1, 1).substr(0, 2));
            return true;
        });
    // The bytes end right at the second pause: no screen of its own for the end.
    EXPECT_EQ(events, (std::vector<std::string>{"piece A@PAUSE@", "pause at A\n", "piece B@PAUSE@", "pause at AB",
                                                "end of bytes"}));
    // Without the prompt, a pause stops there as well and shows nothing.
    const auto bare = view::collect_screens(std::string(24, '\n') + "x@PAUSE@y", false);
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].stop, Stop::pause);
    EXPECT_EQ(bare[0].cell(1, 25).ch, 'x');
    EXPECT_EQ(bare[1].cell(2, 25).ch, 'y');
}

// Keys for the viewer on a terminal that note the last row, its glyphs and
// attributes, each time a key is read.
struct WatchedKeys : testing::ScriptedKeys {
    explicit WatchedKeys(const Console& c) : con(c) {}
    int read_key() override {
        std::string attrs;
        for (int x = 1; x <= Console::width; ++x) attrs += "0123456789ABCDEF"[con.cell(x, Console::height).attr >> 4];
        seen.push_back(con.row_text(Console::height) + "|" + attrs);
        return ScriptedKeys::read_key();
    }
    const Console& con;
    std::vector<std::string> seen;
};

// The last row as WatchedKeys notes it, from glyphs and backgrounds.
std::string last_row(const std::string& text, const std::string& backgrounds) {
    return text + std::string(80 - text.size(), ' ') + "|" + backgrounds + std::string(80 - backgrounds.size(), '0');
}

// On a terminal the viewer waits at each pause with the host's prompt, and at
// the end of a bulletin that does not end at a pause with its own notice over
// the last row; a key there ends, an extended key being one key.
TEST(ViewPlayer, PagingThroughEndsWithTheNoticeOnlyWhereNoPauseEndsIt) {
    const std::string prompt = last_row(kPrompt, "");
    const std::string notice = last_row(std::string(view::kEndNotice), std::string(30, '7'));
    struct Case {
        std::string bytes;
        std::vector<int> keys;  // 0 stands before an extended key's second code
        std::vector<std::string> seen;
        std::size_t left;  // keys not read
    };
    const std::vector<Case> cases = {
        {"Harbor Light", {'x', 'y'}, {notice}, 1},
        {"Harbor Light", {0, 80, 'y'}, {notice, notice}, 1},
        {"Harbor Light", {'q'}, {notice}, 0},
        {"", {27}, {notice}, 0},
        {"one@PAUSE@", {'x', 'y'}, {prompt}, 1},  // the pause's key ends it
        {"one@PAUSE@two", {' ', 'x', 'y'}, {prompt, notice}, 1},
        {"one@PAUSE@two", {0, 81, 0, 72, 'y'}, {prompt, prompt, notice, notice}, 1},
        {"one@PAUSE@two@PAUSE@three", {'q', 'y'}, {prompt}, 1},
        {"one@PAUSE@two@PAUSE@three", {'Q'}, {prompt}, 0},
        {"one@PAUSE@two@PAUSE@three", {27, 'y'}, {prompt}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Console con;
        WatchedKeys keys(con);
        for (int k : c.keys) keys.key(k);
        con.set_keys(&keys);
        bool given = false;
        view::page_through(con, [&](std::string& piece) {
            piece = c.bytes;
            return !std::exchange(given, true);
        });
        EXPECT_EQ(keys.seen, c.seen);
        std::size_t left = 0;
        while (!keys.empty()) {
            keys.read_key();
            ++left;
        }
        EXPECT_EQ(left, c.left);
    }
}

// The notice stands over whatever the bulletin left on the last row, from
// column 1, and nothing else changes: the rest of the row, the cursor.
TEST(ViewPlayer, TheEndNoticeStandsOverTheLastRow) {
    Console con;
    view::Player player(con, std::string(24, '\n') + "@1E@" + std::string(50, 'Z'));
    EXPECT_EQ(player.play(), Stop::end);
    view::show_end_notice(con);
    EXPECT_EQ(con.row_text(25), std::string(view::kEndNotice) + std::string(20, 'Z') + std::string(30, ' '));
    for (int x = 1; x <= 50; ++x) EXPECT_EQ(con.cell(x, 25).attr, x <= 30 ? 0x70 : 0x1E) << x;
    EXPECT_EQ(con.wherex(), 51);
    EXPECT_EQ(con.wherey(), 25);
    EXPECT_EQ(con.scrolled(), 0);
    EXPECT_EQ(rows(con, 1, 24), std::string(24, '\n'));
}

// The bulletins Kallobee wrote for 15 callers, as the caller sees them: the
// first page whole, then the second page drawn over it.
TEST(ViewBulletins, FifteenCallersScreenByScreen) {
    const std::string expected = R"(
▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓
▓▓░▒▓┌───────────────────────────────────────────────────────────────┐▓▒░▓▓
▓▓░▒▓│                         Last Callers                          │▓▒░░▓
▓▓░▒▓╞═══════╤══════════════════════════════════════════╤══════╤═════╡▓▒░░▓
▓▓░▒▓│ On    │ Name (From)   Starting Date: 04/16/93    │ Baud │ Min │▓▒░░▓
▓▓░▒▓│ 03:39 │ Gus Fenwick (Norwick, AB)                │ 28.8 │   0 │▓▒░░▓
▓▓░▒▓│ 02:38 │ Ivo Quill (Lakeside, XY)                 │ 28.8 │1234 │▓▒░░▓
▓▓░▒▓│ 01:37 │ Ann Vand (Norwick, AB)                   │*1200 │ 123 │▓▒░░▓
▓▓░▒▓│ 00:36 │ Fay Orrin (Port Vell, QZ)                │  300 │  12 │▓▒░░▓
▓▓░▒▓│ 23:35 │*Ivo Tester (Norwick, AB)                 │ 19.2 │   1 │▓▒░░▓
▓▓░▒▓│ 22:34 │ Fay Fenwick (Saint Orlaith-by-the-Water,)│ ──── │   0 │▓▒░░▓
▓▓░▒▓│ 21:33 │ Cora Vand (Saint Orlaith-by-the-Water, G)│ 115k │1234 │▓▒░░▓
▓▓░▒▓│ 20:32 │ Jade Orrin (Lakeside, XY)                │  300 │ 123 │▓▒░░▓
▓▓░▒▓│ 19:31 │ Hana Fenwick (Norwick, AB)               │*115k │  12 │▓▒░░▓
▓▓░▒▓│ 18:30 │*Eli Quill (Saint Orlaith-by-the-Water, G)│ 14.4 │   1 │▓▒░░▓
▓▓░▒▓│       │ *=New User   *=Lost Carrier   ────=Local │      │     │▓▒░░▓
▓▓░▒▓└───────┴──────────────────────────────────────────┴──────┴─────┘▓▒░░▓
▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓
▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓
*




Press any key to continue
-- screen 1: pause --
▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓
▓▓░▒▓┌───────────────────────────────────────────────────────────────┐▓▒░▓▓
▓▓░▒▓│                         Last Callers                          │▓▒░░▓
▓▓░▒▓╞═══════╤══════════════════════════════════════════╤══════╤═════╡▓▒░░▓
▓▓░▒▓│ On    │ Name (From)   Starting Date: 07/07/93    │ Baud │ Min │▓▒░░▓
▓▓░▒▓│ 17:29 │ Hana Tester (Port Vell, QZ)              │ 57.6 │   0 │▓▒░░▓
▓▓░▒▓│ 16:28 │ Ann Marlow (Saint Orlaith-by-the-Water, )│ 9600 │1234 │▓▒░░▓
▓▓░▒▓│ 15:27 │ Ann Quill (Norwick, AB)                  │ ──── │ 123 │▓▒░░▓
▓▓░▒▓│ 14:26 │ Jade Marlow (Port Vell, QZ)              │ 14.4 │  12 │▓▒░░▓
▓▓░▒▓│ 13:25 │*Cora Marlow (Lakeside, XY)               │*1200 │   1 │▓▒░░▓
▓▓░▒▓│       │                                          │      │     │▓▒░░▓
▓▓░▒▓│       │                                          │      │     │▓▒░░▓
▓▓░▒▓│       │                                          │      │     │▓▒░░▓
▓▓░▒▓│       │                                          │      │     │▓▒░░▓
▓▓░▒▓│       │                                          │      │     │▓▒░░▓
▓▓░▒▓│       │ *=New User   *=Lost Carrier   ────=Local │      │     │▓▒░░▓
▓▓░▒▓└───────┴──────────────────────────────────────────┴──────┴─────┘▓▒░░▓
▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▓
▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓
*
*



Press any key to continue
-- screen 2: pause --
)";
    EXPECT_EQ("\n" + view::dump(view::collect_screens(golden("T15.BBS")), false), expected);
}

// The cells of columns `from` to `to` of row `y`, as UTF-8.
std::string text(const Screen& s, int y, int from = 1, int to = Console::width) {
    std::string bytes;
    for (int x = from; x <= to; ++x) bytes += static_cast<char>(s.cell(x, y).ch);
    return cp437_to_utf8(bytes);
}

std::string trimmed(const Screen& s, int y) {
    std::string bytes;
    for (int x = 1; x <= Console::width; ++x) bytes += static_cast<char>(s.cell(x, y).ch);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return cp437_to_utf8(bytes);
}

// The attributes of columns `from` to `to` of row `y` as hexadecimal
// digits, two a cell, a space between cells.
std::string attrs(const Screen& s, int y, int from, int to) {
    std::string out;
    char buf[4];
    for (int x = from; x <= to; ++x) {
        std::snprintf(buf, sizeof buf, "%02X", s.cell(x, y).attr);
        if (x > from) out += ' ';
        out += buf;
    }
    return out;
}

std::string times(int k, std::string_view s) {
    std::string out;
    for (int i = 0; i < k; ++i) out += s;
    return out;
}

std::string runs(std::initializer_list<std::pair<int, std::string_view>> parts) {
    std::string out;
    for (const auto& [k, attr] : parts)
        for (int i = 0; i < k; ++i) out += (out.empty() ? "" : " ") + std::string(attr);
    return out;
}

// Every bulletin of the fixtures, screen by screen: the frame, the rows in
// their columns, the later pages over the first, the page-end markers.
TEST(ViewBulletins, EveryPageOverTheFirstPagesFrame) {
    struct Case {
        std::string file;
        int first_rows;                  // caller rows on the first page
        int last_rows;                   // caller rows on the last page
        std::vector<std::string> dates;  // the column bar's date on each screen
        Stop last_stop;
    };
    const std::vector<Case> cases = {
        {"T1.BBS", 1, 1, {"04/16/93"}, Stop::end},
        {"T10.BBS", 10, 10, {"04/16/93"}, Stop::end},
        {"T11.BBS", 10, 1, {"11/11/93", "08/04/93"}, Stop::pause},
        {"T15.BBS", 10, 5, {"04/16/93", "07/07/93"}, Stop::pause},
        {"T20.BBS", 10, 10, {"04/16/93", "07/07/93"}, Stop::end},
        {"T90.BBS",
         10,
         10,
         {"04/16/93", "07/07/93", "09/25/93", "11/15/93", "01/05/93", "03/23/93", "05/13/93", "07/03/93", "09/21/93"},
         Stop::pause},
    };
    const std::string blank_row = "▓▓░▒▓│       │" + std::string(42, ' ') + "│      │     │▓▒░░▓";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto screens = view::collect_screens(golden(c.file));
        ASSERT_EQ(screens.size(), c.dates.size());
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const Screen& s = screens[i];
            SCOPED_TRACE("screen " + std::to_string(i + 1));
            const bool last = i + 1 == screens.size();
            EXPECT_EQ(s.stop, last ? c.last_stop : Stop::pause);
            const int k = i == 0 ? c.first_rows : last ? c.last_rows : 10;  // caller rows on this page
            // Rows 1 to 5: the shade line, the top rule, the title line, the
            // tee rule and the column bar with the page's date.
            EXPECT_EQ(trimmed(s, 1), times(75, "▓"));
            EXPECT_EQ(trimmed(s, 2), "▓▓░▒▓┌" + times(63, "─") + "┐▓▒░▓▓");
            EXPECT_EQ(text(s, 3, 1, 6) + text(s, 3, 70, 75), "▓▓░▒▓││▓▒░░▓");
            EXPECT_EQ(trimmed(s, 4), "▓▓░▒▓╞" + times(7, "═") + "╤" + times(42, "═") + "╤" + times(6, "═") + "╤" +
                                         times(5, "═") + "╡▓▒░░▓");
            EXPECT_EQ(trimmed(s, 5),
                      "▓▓░▒▓│ On    │ Name (From)   Starting Date: " + c.dates[i] + "    │ Baud │ Min │▓▒░░▓");
            // The caller rows: the time in the On cell, the separators, the
            // first page's right-hand edge and shadow.
            for (int y = 6; y < 6 + k; ++y) {
                SCOPED_TRACE("row " + std::to_string(y));
                EXPECT_EQ(text(s, y, 1, 7), "▓▓░▒▓│ ");
                EXPECT_TRUE(std::regex_match(text(s, y, 8, 13), std::regex("[0-2][0-9]:[0-5][0-9] ")));
                EXPECT_EQ(text(s, y, 14, 14) + text(s, y, 57, 57) + text(s, y, 64, 64), "│││");
                EXPECT_EQ(text(s, y, 69, 80), " │▓▒░░▓" + std::string(5, ' '));
            }
            // A short last page has filler rows down to the tenth; a first
            // page of fewer callers closes the box under its last row.
            const int box_end = i == 0 ? 6 + k : 16;
            for (int y = 6 + k; y < box_end; ++y) EXPECT_EQ(trimmed(s, y), blank_row) << "row " << y;
            EXPECT_EQ(trimmed(s, box_end), "▓▓░▒▓│       │ *=New User   *=Lost Carrier   " +
                                               std::string(c.file == "T1.BBS" ? "           " : "────=Local ") +
                                               "│      │     │▓▒░░▓");
            EXPECT_EQ(trimmed(s, box_end + 1), "▓▓░▒▓└" + times(7, "─") + "┴" + times(42, "─") + "┴" + times(6, "─") +
                                                   "┴" + times(5, "─") + "┘▓▒░░▓");
            EXPECT_EQ(trimmed(s, box_end + 2), "▓▓▓▓" + times(70, "░") + "▓");
            EXPECT_EQ(trimmed(s, box_end + 3), times(75, "▓"));
            // Below: the first page's marker on row 20, a later page's on row
            // 21, the prompt at a pause on row 25.
            const bool more = screens.size() > 1;
            for (int y = box_end + 4; y <= 25; ++y) {
                std::string want;
                if (y == 20 && more) want = "*";
                if (y == 21 && i > 0 && s.stop == Stop::pause) want = "*";
                if (y == 25 && s.stop == Stop::pause) want = kPrompt;
                EXPECT_EQ(trimmed(s, y), want) << "row " << y;
            }
            if (more) {
                EXPECT_EQ(s.cell(1, 20).attr, 0x08);
            }
            if (i > 0 && s.stop == Stop::pause) {
                EXPECT_EQ(s.cell(1, 21).attr, 0x08);
            }
            // A later page leaves what it does not write as the first page
            // wrote it: the frame above the column bar, the bar's right-hand
            // side, the legend, rules and shade lines below the rows.
            if (i > 0) {
                for (int y : {1, 2, 3, 4, 16, 17, 18, 19})
                    for (int x = 1; x <= Console::width; ++x)
                        EXPECT_EQ(s.cell(x, y), screens[0].cell(x, y)) << "cell " << x << "," << y;
                for (int x = 57; x <= 75; ++x) EXPECT_EQ(s.cell(x, 5), screens[0].cell(x, 5)) << "bar cell " << x;
            }
        }
        // The frame's colours on the first screen: the shade field in dark
        // grey, the borders blue, the box light green on blue, the labels
        // black on cyan, the shadow dark grey.
        const Screen& s = screens[0];
        const int k = c.first_rows;
        EXPECT_EQ(attrs(s, 1, 1, 75), runs({{75, "08"}}));
        EXPECT_EQ(attrs(s, 2, 1, 75), runs({{2, "08"}, {3, "01"}, {65, "1A"}, {3, "01"}, {2, "08"}}));
        EXPECT_EQ(attrs(s, 3, 6, 6) + attrs(s, 3, 70, 70), "1A1A");
        EXPECT_EQ(attrs(s, 5, 6, 20), runs({{1, "1A"}, {7, "30"}, {1, "1A"}, {6, "30"}}));
        EXPECT_EQ(attrs(s, 6 + k + 1, 1, 75), runs({{2, "08"}, {3, "01"}, {65, "1A"}, {3, "01"}, {2, "08"}}));
        EXPECT_EQ(attrs(s, 6 + k + 2, 1, 75), runs({{75, "08"}}));
        for (int y = 6; y < 6 + k; ++y)
            EXPECT_EQ(attrs(s, y, 6, 6) + attrs(s, y, 14, 14) + attrs(s, y, 57, 57) + attrs(s, y, 64, 64) +
                          attrs(s, y, 70, 70),
                      "1A1A1A1A1A")
                << "row " << y;
    }
}

TEST(ViewWriters, TextWithAndWithoutColours) {
    const auto screens = view::collect_screens("@1E@Hi <&>@PAUSE@\r\n@4F@X");
    ASSERT_EQ(screens.size(), 2u);
    const std::string blank(23, '\n');
    EXPECT_EQ(view::dump(screens, false), "Hi <&>\n" + blank + kPrompt + "\n-- screen 1: pause --\n" + "Hi <&>\nX\n" +
                                              blank + "-- screen 2: end --\n");
    // Coloured: every cell of the row, in the terminal's colours for the DOS
    // ones (DOS 1 blue is the terminal's 4, DOS 4 red its 1), bright ones
    // from 90 and 100, reset at the end of each row.
    const std::string rest = "\x1B[37;40m" + std::string(80 - 6, ' ') + "\x1B[0m\n";
    const std::string screen2 = view::screen_text(screens[1], true);
    EXPECT_EQ(screen2.substr(0, screen2.find('\n') + 1), "\x1B[93;44mHi <&>" + rest);
    EXPECT_EQ(screen2.substr(screen2.find('\n') + 1, screen2.find('\n', screen2.find('\n') + 1) - screen2.find('\n')),
              "\x1B[97;41mX\x1B[37;40m" + std::string(79, ' ') + "\x1B[0m\n");
    EXPECT_STARTS_WITH(view::screen_text(view::collect_screens("@9C@a@60@b")[0], true), "\x1B[91;104ma\x1B[30;43mb");
}

// The cells of each screen of an HTML page, read back from its <pre> grids:
// the tags taken out and the entities put back.
std::vector<std::vector<std::string>> html_grids(const std::string& page) {
    std::vector<std::vector<std::string>> grids;
    const std::string open = "<pre class=\"screen\">";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        const std::size_t end = page.find("</pre>", at);
        std::string text = std::regex_replace(page.substr(at, end - at), std::regex("<[^>]*>"), "");
        text = std::regex_replace(text, std::regex("&lt;"), "<");
        text = std::regex_replace(text, std::regex("&gt;"), ">");
        text = std::regex_replace(text, std::regex("&amp;"), "&");
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            lines.push_back(text.substr(from, nl - from));
        grids.push_back(lines);
    }
    return grids;
}

TEST(ViewWriters, AStandaloneHtmlPageOfGrids) {
    const auto screens = view::collect_screens(golden("T15.BBS"));
    const std::string page = view::html_page(screens, "T15 <test> & co.BBS");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>T15 &lt;test&gt; &amp; co.BBS</title>"), std::string::npos);
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // Each screen is 25 lines of 80 cells, the same glyphs as the text dump.
    const auto grids = html_grids(page);
    ASSERT_EQ(grids.size(), 2u);
    for (std::size_t i = 0; i < grids.size(); ++i) {
        ASSERT_EQ(grids[i].size(), 25u);
        for (int y = 1; y <= 25; ++y) EXPECT_EQ(grids[i][static_cast<std::size_t>(y - 1)], text(screens[i], y)) << y;
    }
    EXPECT_NE(page.find("<figcaption>Screen 1: at a pause</figcaption>"), std::string::npos);
    EXPECT_NE(page.find("<figcaption>Screen 2: at a pause</figcaption>"), std::string::npos);
    // The colours: the box corner light green on blue, in the DOS palette.
    EXPECT_NE(page.find("<span class=\"fA b1\">┌"), std::string::npos);
    EXPECT_NE(page.find(".fA { color: #55ff55; }"), std::string::npos);
    EXPECT_NE(page.find(".b1 { background: #0000aa; }"), std::string::npos);
    EXPECT_NE(page.find(".f8 { color: #555555; }"), std::string::npos);
    EXPECT_NE(page.find(".f6 { color: #aa5500; }"), std::string::npos);  // brown, not dark yellow
    // Markup in the bulletin's own text is shown, not taken as markup.
    const std::string markup = view::html_page(view::collect_screens("a<b>&c"), "x");
    EXPECT_NE(markup.find(">a&lt;b&gt;&amp;c "), std::string::npos);
    EXPECT_EQ(html_grids(markup)[0][0], "a<b>&c" + std::string(74, ' '));
}

struct Collect : ByteSink {
    std::string text;
    void write(std::string_view bytes) override { text += bytes; }
};

TEST(ViewWriters, TheDumpAndThePageAreWrittenScreenByScreen) {
    const auto screens = view::collect_screens("@1E@one@PAUSE@\r\ntwo");
    ASSERT_EQ(screens.size(), 2u);
    Collect text, html;
    view::TextDump dump(text, false);
    view::HtmlPage page(html, "Harbor");
    dump.add(screens[0]);
    page.add(screens[0]);
    EXPECT_EQ(text.text, view::screen_text(screens[0], false) + "-- screen 1: pause --\n");
    EXPECT_EQ(html_grids(html.text).size(), 1u);
    EXPECT_EQ(html.text.find("</html>"), std::string::npos);
    dump.add(screens[1]);
    page.add(screens[1]);
    page.finish();
    EXPECT_EQ(text.text, view::dump(screens, false));
    EXPECT_EQ(html.text, view::html_page(screens, "Harbor"));
    EXPECT_EQ(html.text.substr(html.text.size() - 16), "</body>\n</html>\n");

    // Without captions: no separator lines, no figure captions.
    EXPECT_EQ(view::dump(screens, false, false),
              view::screen_text(screens[0], false) + view::screen_text(screens[1], false));
    const std::string bare = view::html_page(screens, "Harbor", false);
    EXPECT_EQ(bare.find("<figcaption"), std::string::npos);
    EXPECT_EQ(html_grids(bare).size(), 2u);
}

TEST(ViewWriters, APageHoldsAtMostItsScreensAndSaysHowManyAreLeftOut) {
    std::string bytes;
    for (int i = 0; i < 1002; ++i) bytes += "x@PAUSE@";
    bytes += "end";
    const auto screens = view::collect_screens(bytes);
    ASSERT_EQ(screens.size(), 1003u);
    const std::string page = view::html_page(screens, "t");
    EXPECT_EQ(html_grids(page).size(), 1000u);
    EXPECT_NE(page.find("<figcaption>Screen 1000: at a pause</figcaption>\n</figure>\n"
                        "<p class=\"left-out\">3 more screens left out: a page holds at most 1000.</p>\n"
                        "</body>\n</html>\n"),
              std::string::npos);
    EXPECT_NE(view::html_page(screens, "t", true, 1002).find(">1 more screen left out: a page holds at most 1002."),
              std::string::npos);
    EXPECT_EQ(view::html_page(screens, "t", true, 1003).find("left out"), std::string::npos);
}

TEST(ViewWriters, ATitleIsTextOfThePageWhateverItsBytes) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"Harbor Light", "Harbor Light"},
        {"F\xC3\xA9rnhill \xE2\x80\x94 callers", "F\xC3\xA9rnhill \xE2\x80\x94 callers"},  // UTF-8 as it is
        {"BAD\x9B\xFE", "BAD\xC2\xA2\xE2\x96\xA0"},                                        // other bytes as CP437
        {"\xC3", "\xE2\x94\x9C"},                                                          // a sequence cut short
        {"\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},                                              // an overlong form
        {"\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},                                      // a surrogate
        {"tab\tbell\a",
         "tab\xE2\x97\x8B"
         "bell\xE2\x80\xA2"},                  // control characters as their glyphs
        {"\xC2\x85", "\xE2\x94\xAC\xC3\xA0"},  // a C1 control, valid UTF-8 but no text
    };
    for (const Case& c : cases) EXPECT_EQ(view::title_text(c.bytes), c.text) << c.bytes;
}

// The command line, parsed without running anything: what it asks for, or
// its message.
TEST(ViewCommandLine, TheParsedLine) {
    const auto summary = [](const view::ViewLine& l) {
        std::string out;
        if (l.help) out += " help";
        if (l.version) out += " version";
        if (l.dump) out += " dump";
        if (l.plain) out += " plain";
        if (!l.captions) out += " bare";
        if (l.html) out += " html=" + *l.html;
        if (l.title) out += " title=" + *l.title;
        if (!l.bulletin.empty()) out += " " + l.bulletin;
        return out;
    };
    struct Case {
        std::vector<std::string> words;
        std::string line, error;  // the line when there is no error
    };
    const std::vector<Case> cases = {
        {{"B.BBS"}, " B.BBS", ""},
        {{"-"}, " -", ""},
        {{"B.BBS", "--plain", "--no-prompt"}, " dump plain bare B.BBS", ""},
        {{"--html", "p.html", "B.BBS", "--title", "Harbor Light"}, " html=p.html title=Harbor Light B.BBS", ""},
        {{"--ht=-", "--ti", "-", "-"}, " html=- title=- -", ""},
        {{"--html", "--dump", "B.BBS"}, " html=--dump B.BBS", ""},  // an argument, whatever it looks like
        {{"--", "--dump"}, " --dump", ""},
        // Help and version end the line where they stand.
        {{"B.BBS", "-h", "--bogus"}, " help", ""},
        {{"--dump", "--version", "A", "B"}, " version dump", ""},
        {{"--bogus", "--help"}, "", "unrecognized option '--bogus'"},
        {{}, "", "no bulletin named"},
        {{"--dump"}, "", "no bulletin named"},
        {{"A", "B", "C"}, "", "extra operand 'B'"},
        {{"--no"}, "", "no bulletin named"},
        // The one operand taken as the FILE of the option before it.
        {{"--html", "lastcall.bbs"}, "", "no bulletin named ('lastcall.bbs' was taken as the FILE of --html)"},
        {{"--dump", "--ht=p.html"}, "", "no bulletin named ('p.html' was taken as the FILE of --html)"},
        {{"--ansi", "lastcall.bbs"}, "", "no bulletin named ('lastcall.bbs' was taken as the FILE of --ansi)"},
        {{"--ascii", "lastcall.bbs"}, "", "no bulletin named ('lastcall.bbs' was taken as the FILE of --ascii)"},
        {{"--h", "B"}, "", "option '--h' is ambiguous; possibilities: '--html' '--help'"},
        {{"B", "--title"}, "", "option '--title' requires an argument"},
        {{"--plain=1", "B"}, "", "option '--plain' doesn't allow an argument"},
        {{"-d", "B"}, "", "invalid option -- 'd'"},
        {{"--html=", "B"}, "", "--html needs the name of the page to write"},
        {{"--dump", "--html", "-", "B"}, "", "--dump and --html - cannot both write standard output"},
        {{"A", "\x1B[2J"}, "", "extra operand '^[[2J'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"kallobee-view"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const view::ParsedViewLine parsed = view::parse_view_line(args);
        SCOPED_TRACE(c.line + " / " + c.error);
        EXPECT_EQ(parsed.error.value_or(""), c.error);
        if (!parsed.error) {
            EXPECT_EQ(summary(parsed.line), c.line);
        }
    }
}

// Starts kallobee-view in `dir` with `args`, standard input /dev/null,
// standard output `out_fd` and standard error the file stderr.txt, SIGPIPE
// at its default as a shell starts it (whatever this test does with it).
pid_t start_view(const TempDir& dir, const std::vector<std::string>& args, int out_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(KALLOBEE_VIEW_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KALLOBEE_VIEW_BINARY, argv.data());
    ::_exit(127);
}

int exit_status(pid_t pid) {
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(ViewProgram, DumpsAndWritesThePageWithoutATerminal) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T15.BBS", dir / "T15.BBS");
    const auto screens = view::collect_screens(golden("T15.BBS"));

    Outcome o = view_run(dir, "--dump --plain T15.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(screens, false));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(view_run(dir, "--plain T15.BBS").out, o.out);  // --plain alone dumps too

    o = view_run(dir, "--dump T15.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(screens, true));

    o = view_run(dir, "--html page.html T15.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir / "page.html"), view::html_page(screens, "T15.BBS"));
    // The page's title is the bulletin's own name, wherever it was read from.
    std::filesystem::create_directory(dir / "sub");
    o = view_run(dir, "--dump --plain --html=sub/page2.html sub/../T15.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(screens, false));
    EXPECT_EQ(read_file(dir / "sub/page2.html"), view::html_page(screens, "T15.BBS"));
    // The end notice belongs to the terminal alone, also where a bulletin ends without a pause.
    std::filesystem::copy_file(kGoldens + "/T10.BBS", dir / "T10.BBS");
    for (const char* args : {"--plain T10.BBS", "--dump T10.BBS", "--html - T10.BBS"}) {
        o = view_run(dir, args);
        EXPECT_EQ(o.status, 0) << args;
        EXPECT_NE(o.out.find("18:30"), std::string::npos) << args;
        EXPECT_EQ(o.out.find("End of bulletin"), std::string::npos) << args;
    }
}

TEST(ViewProgram, HelpVersionAndFailures) {
    TempDir dir;
    std::filesystem::create_directory(dir / "ADIR");
    testing::write_file(dir / "B.BBS", "@1E@x");

    Outcome o = view_run(dir, "--help");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("Usage: kallobee-view [OPTION]... BULLETIN\n", 0), 0u);
    for (const char* option : {"--dump", "--plain", "--html FILE", "--help", "--version"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    EXPECT_EQ(o.err, "");

    o = view_run(dir, "--version");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(std::regex_match(o.out, std::regex("kallobee-view \\(Kallobee\\) [0-9]+\\.[0-9]+\n"))) << o.out;
    // The short forms, abbreviations, and wherever they stand.
    const std::string help = view_run(dir, "--help").out, version = o.out;
    for (const char* args : {"-h", "--he", "B.BBS --help", "--help --bogus"}) {
        o = view_run(dir, args);
        EXPECT_EQ(o.status, 0) << args;
        EXPECT_EQ(o.out, help) << args;
    }
    for (const char* args : {"-V", "--vers", "B.BBS -V"}) EXPECT_EQ(view_run(dir, args).out, version) << args;

    struct Case {
        std::string args;
        int status;
        std::string err;
        std::string in = "/dev/null";  // standard input
    };
    const std::string try_help = "Try 'kallobee-view --help' for more information.\n";
    const std::vector<Case> cases = {
        {"--dump NO.BBS", 1, "kallobee-view: cannot read NO.BBS: No such file or directory\n"},
        {"--dump ADIR", 1, "kallobee-view: cannot read ADIR: Is a directory\n"},
        // Standard input that opens but cannot be read: the page is not put in place.
        {"--html page.html -", 1, "kallobee-view: cannot read -: Is a directory\n", "ADIR"},
        {"--html B.BBS B.BBS", 1, "kallobee-view: cannot write B.BBS: it is the bulletin\n"},
        {"--html NODIR/page.html B.BBS", 1, "kallobee-view: cannot write NODIR/page.html: No such file or directory\n"},
        // Showing needs a terminal; standard input and output are files here.
        {"B.BBS", 1, "kallobee-view: showing a bulletin needs a terminal; use --dump or --html FILE\n"},
        {"--dump", 2, "kallobee-view: no bulletin named\n" + try_help},
        {"--dump A.BBS B.BBS", 2, "kallobee-view: extra operand 'B.BBS'\n" + try_help},
        // Options wherever they stand.
        {"B.BBS --dump A.BBS", 2, "kallobee-view: extra operand 'A.BBS'\n" + try_help},
        {"--bogus B.BBS", 2, "kallobee-view: unrecognized option '--bogus'\n" + try_help},
        {"-x B.BBS", 2, "kallobee-view: invalid option -- 'x'\n" + try_help},
        {"--dump=yes B.BBS", 2, "kallobee-view: option '--dump' doesn't allow an argument\n" + try_help},
        {"B.BBS --html", 2, "kallobee-view: option '--html' requires an argument\n" + try_help},
        {"--dump --html", 2, "kallobee-view: option '--html' requires an argument\n" + try_help},
        {"--h B.BBS", 2, "kallobee-view: option '--h' is ambiguous; possibilities: '--html' '--help'\n" + try_help},
        {"--html= B.BBS", 2, "kallobee-view: --html needs the name of the page to write\n" + try_help},
        {"--dump --html - B.BBS", 2,
         "kallobee-view: --dump and --html - cannot both write standard output\n" + try_help},
        // Names and words in messages never carry a byte the terminal acts on.
        {"--dump $'\\e[2J.BBS'", 1, "kallobee-view: cannot read ^[[2J.BBS: No such file or directory\n"},
        {"--html $'\\e]0;x\\a/p.html' B.BBS", 1,
         "kallobee-view: cannot write ^[]0;x^G/p.html: No such file or directory\n"},
        {"--dump B.BBS $'\\xc2\\x9b2J'", 2, "kallobee-view: extra operand '\\xC2\\x9B2J'\n" + try_help},
        {"$'--\\e[2J' B.BBS", 2, "kallobee-view: unrecognized option '--^[[2J'\n" + try_help},
        {"$'-\\x7f' B.BBS", 2, "kallobee-view: invalid option -- '^?'\n" + try_help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        o = view_run(dir, c.args, "stdout.txt", "", c.in);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "page.html"));
    // A name after "--" is a bulletin even when it looks like an option.
    testing::write_file(dir / "--dump", "x");
    o = view_run(dir, "--dump -- --dump");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(view::collect_screens("x"), true));
    // Options after the name count as before it, whatever POSIXLY_CORRECT says.
    const std::string b_dump = view::dump(view::collect_screens("@1E@x"), false);
    for (const char* prefix : {"", "POSIXLY_CORRECT=1"}) {
        o = view_run(dir, "B.BBS --plain", "stdout.txt", prefix);
        EXPECT_EQ(o.status, 0) << prefix;
        EXPECT_EQ(o.out, b_dump) << prefix;
        // After "--" every word is a name.
        EXPECT_EQ(view_run(dir, "--plain -- --dump", "stdout.txt", prefix).out,
                  view::dump(view::collect_screens("x"), false))
            << prefix;
        EXPECT_EQ(view_run(dir, "-- --dump --plain", "stdout.txt", prefix).err,
                  "kallobee-view: extra operand '--plain'\n" + try_help)
            << prefix;
    }
    // Standard output that cannot take the dump.
    o = view_run(dir, "--dump B.BBS", "/dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kallobee-view: cannot write standard output: No space left on device\n");
    // Started by another name (a path, a link), it still says kallobee-view.
    std::filesystem::create_symlink(KALLOBEE_VIEW_BINARY, dir / "kbview");
    const int raw = std::system(("cd '" + dir.path().string() + "' && ./kbview --bogus B.BBS 2>err.txt").c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(read_file(dir / "err.txt"), "kallobee-view: unrecognized option '--bogus'\n" + try_help);
}

// Into a pipe whose reader has had enough (| head -1), either program ends
// with status 1 and not a word; any other failed write still says why.
TEST(ViewProgram, APipeClosedByItsReaderEndsItWithoutAWord) {
    const std::string bulletin = KALLOBEE_FIXTURES "/run/expected/T90.BBS";
    const std::string view = "'" KALLOBEE_VIEW_BINARY "' ";
    const std::string kallobee = "'" KALLOBEE_BINARY "' ";
    const std::vector<std::string> commands = {view + "--plain '" + bulletin + "'", view + "--dump '" + bulletin + "'",
                                               view + "--html - '" + bulletin + "'", view + "--help",
                                               kallobee + "--help"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        TempDir dir;
        const std::string script = dir / "pipe.sh";
        testing::write_file(script,
                            "for i in $(seq 100); do " + command +
                                " | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\"; done 2>&1 | sort | uniq -c\n");
        const int raw = std::system(("bash '" + script + "' > '" + dir / "said.txt" + "'").c_str());
        ASSERT_EQ(raw, 0);
        // A run ends with 1, or with 0 where all of it fitted the pipe
        // before head left (the help does).
        const std::string said = read_file(dir / "said.txt");
        EXPECT_EQ(said.find("rror"), std::string::npos) << said;
        EXPECT_EQ(said.find("kallobee"), std::string::npos) << said;
        if (command.find("--help") == std::string::npos) {
            EXPECT_NE(said.find(" 1\n"), std::string::npos) << said;
        }
    }
    // A full disk is no closed pipe.
    TempDir dir;
    const Outcome o = view_run(dir, "--plain '" + bulletin + "'", "/dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kallobee-view: cannot write standard output: No space left on device\n");
}

TEST(ViewProgram, StandardInputTheNameInAnyCaseAndThePageOnStandardOutput) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T15.BBS", dir / "T15.BBS");
    const auto screens = view::collect_screens(golden("T15.BBS"));

    Outcome o = view_run(dir, "--dump --plain -", "stdout.txt", "", "T15.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(screens, false));
    o = view_run(dir, "--dump --plain t15.bbs");  // found as DOS found it
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::dump(screens, false));
    EXPECT_EQ(o.err, "");

    o = view_run(dir, "--html - t15.bbs");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::html_page(screens, "T15.BBS"));  // the file's own name
    o = view_run(dir, "--html - -", "stdout.txt", "", "T15.BBS");
    EXPECT_EQ(o.out, view::html_page(screens, "standard input"));
    // A name that looks like an option, after "--"; "-" after it is still standard input.
    std::filesystem::copy_file(kGoldens + "/T15.BBS", dir / "-x");
    EXPECT_EQ(view_run(dir, "--dump --plain -- -x").out, view::dump(screens, false));
}

TEST(ViewProgram, TheTitleAndAPageWithoutPromptOrCaptions) {
    TempDir dir;
    const std::string bytes = std::string(24, '\n') + "first@PAUSE@\r\nsecond";
    testing::write_file(dir / "\xB0HARBOR.BBS", bytes);
    const auto screens = view::collect_screens(bytes);
    const auto bare = view::collect_screens(bytes, false);

    // The file name is code page 437, as the bulletin is.
    Outcome o = view_run(dir, "--html - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, view::html_page(screens, "\xE2\x96\x91HARBOR.BBS"));
    EXPECT_NE(o.out.find("<title>\xE2\x96\x91HARBOR.BBS</title>"), std::string::npos);
    o = view_run(dir, "--title 'Harbor & <Co>' --html - $'\\xB0HARBOR.BBS'");
    EXPECT_NE(o.out.find("<title>Harbor &amp; &lt;Co&gt;</title>"), std::string::npos);
    EXPECT_NE(o.out.find("<h1>Harbor &amp; &lt;Co&gt;</h1>"), std::string::npos);
    o = view_run(dir, "--title $'Cove\\xFF' --html - $'\\xB0HARBOR.BBS'");
    EXPECT_NE(o.out.find("<title>Cove\xC2\xA0</title>"), std::string::npos);

    // --no-prompt: the screens as the bulletin left them, no captions.
    o = view_run(dir, "--no-prompt --html - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.out, view::html_page(bare, "\xE2\x96\x91HARBOR.BBS", false));
    EXPECT_EQ(o.out.find(std::string(view::kPausePrompt)), std::string::npos);
    o = view_run(dir, "--no-prompt --plain $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.out, view::dump(bare, false, false));
    EXPECT_EQ(o.out.find("-- screen"), std::string::npos);
}

// A reader that closed the pipe wants no more: status 1, not a word, and
// no signal's death.
TEST(ViewProgram, AClosedOutputIsAnErrorWithoutAWordNotASignal) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T15.BBS", dir / "T15.BBS");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--dump", "T15.BBS"}, {"--html", "-", "T15.BBS"}, {"--help"}, {"--version"}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);  // no one reads what is written
        const pid_t pid = start_view(dir, args, fds[1]);
        ::close(fds[1]);
        EXPECT_EQ(exit_status(pid), 1) << args[0];
        EXPECT_EQ(read_file(dir / "stderr.txt"), "") << args[0];
    }
}

TEST(ViewProgram, ThePageTakesTheOldOnesPlaceOnlyWhenWrittenWhole) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T90.BBS", dir / "T90.BBS");
    const std::string old = "<p>yesterday's page</p>\n";
    testing::write_file(dir / "page.html", old);
    // A file size limit of 8 KB: the page of nine screens does not fit.
    Outcome o = view_run(dir, "--html page.html T90.BBS", "stdout.txt", "ulimit -f 8;");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "kallobee-view: cannot write page.html: File too large\n");
    EXPECT_EQ(read_file(dir / "page.html"), old);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // A bulletin that cannot be read to its end leaves the old page as well.
    o = view_run(dir, "--html page.html ADIR");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(dir / "page.html"), old);

    o = view_run(dir, "--html page.html T90.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file(dir / "page.html"), view::html_page(view::collect_screens(golden("T90.BBS")), "T90.BBS"));
}

// The page is never written over the bulletin it is made of: not by the same
// name, nor one found ignoring case, a symbolic or a hard link, nor when the
// bulletin comes on standard input. Nothing is written then, not even the dump.
TEST(ViewProgram, APageIsNeverWrittenOverItsBulletin) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T15.BBS", dir / "LASTCALL.BBS");
    std::filesystem::copy_file(kGoldens + "/T10.BBS", dir / "same.bbs");
    std::filesystem::create_directory(dir / "Sub");
    std::filesystem::create_symlink("LASTCALL.BBS", dir / "link.html");
    std::filesystem::create_hard_link(dir / "LASTCALL.BBS", dir / "Sub/hard.bbs");
    const auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            files[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "(other)";
        return files;
    };
    const auto before = listing();
    struct Case {
        std::string args, in, name;
    };
    const std::vector<Case> cases = {
        {"--html same.bbs same.bbs", "/dev/null", "same.bbs"},
        {"--html lastcall.bbs LASTCALL.BBS", "/dev/null", "lastcall.bbs"},
        {"--html LASTCALL.BBS lastcall.bbs", "/dev/null", "LASTCALL.BBS"},
        {"LASTCALL.BBS --html=link.html", "/dev/null", "link.html"},
        {"--html sub/HARD.BBS LASTCALL.BBS", "/dev/null", "sub/HARD.BBS"},
        {"--html SUB/../Link.Html LASTCALL.BBS", "/dev/null", "SUB/../Link.Html"},
        {"--html LASTCALL.BBS -", "LASTCALL.BBS", "LASTCALL.BBS"},
        {"--dump --html lastcall.bbs LASTCALL.BBS", "/dev/null", "lastcall.bbs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = view_run(dir, c.args, "stdout.txt", "", c.in);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kallobee-view: cannot write " + c.name + ": it is the bulletin\n");
        EXPECT_EQ(listing(), before);
    }
    // Another file, or standard input that is not the page, is written as ever.
    EXPECT_EQ(view_run(dir, "--html page.html LASTCALL.BBS").status, 0);
    EXPECT_EQ(view_run(dir, "--html same.bbs -", "stdout.txt", "", "LASTCALL.BBS").status, 0);
    const auto screens = view::collect_screens(golden("T15.BBS"));
    EXPECT_TRUE(read_file(dir / "page.html") == view::html_page(screens, "LASTCALL.BBS"));
    EXPECT_TRUE(read_file(dir / "same.bbs") == view::html_page(screens, "standard input"));
}

// Reads from `fd` until `text` has come or `seconds` have passed; what came.
std::string read_until(int fd, std::string_view text, int seconds) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (got.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The screens come out as the bulletin is read: a screen at a pause is
// written while the rest of the bulletin has still to come.
TEST(ViewProgram, EachScreenIsWrittenAsItStands) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "LIVE.BBS").c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = start_view(dir, {"--dump", "--plain", "LIVE.BBS"}, out[1]);
    ::close(out[1]);
    const int bulletin = ::open((dir / "LIVE.BBS").c_str(), O_WRONLY);  // waits for the viewer to open it
    ASSERT_GE(bulletin, 0);
    ASSERT_EQ(::write(bulletin, "one@PAUSE@", 10), 10);
    const std::string first = read_until(out[0], "-- screen 1: pause --\n", 10);
    EXPECT_EQ(first, view::dump(view::collect_screens("one@PAUSE@"), false));
    ASSERT_EQ(::write(bulletin, "two", 3), 3);
    ::close(bulletin);
    const std::string rest = read_until(out[0], "-- screen 2: end --\n", 10);
    ::close(out[0]);
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_EQ(first + rest, view::dump(view::collect_screens("one@PAUSE@two"), false));
}

TEST(ViewProgram, APageOfAThousandScreensAtMostAndTheDumpOfAll) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 1004; ++i) bytes += "caller " + std::to_string(i) + "@PAUSE@";
    bytes += "end";
    testing::write_file(dir / "LONG.BBS", bytes);
    Outcome o = view_run(dir, "--dump --plain --html page.html LONG.BBS");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 26 * 1005);
    EXPECT_NE(o.out.find("-- screen 1005: end --\n"), std::string::npos);
    const std::string page = read_file(dir / "page.html");
    EXPECT_EQ(html_grids(page).size(), 1000u);
    EXPECT_NE(page.find("<p class=\"left-out\">5 more screens left out: a page holds at most 1000.</p>"),
              std::string::npos);
}

}  // namespace
}  // namespace trelko
