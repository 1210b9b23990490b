// The viewer's files for programs and callers that are not ours: the ANSI
// file with its SAUCE record, and the ASCII text; their writers on small
// screens, the golden bulletins through the kallobee-view binary, and the
// ANSI files rendered by a renderer from Debian.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/binary.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/view/ansi.hpp"
#include "trelko/view/ascii.hpp"
#include "trelko/view/cmdline.hpp"
#include "trelko/view/screens.hpp"

namespace trelko {
namespace {

using testing::Outcome;
using testing::read_file;
using testing::TempDir;
using testing::view_run;

const std::string kGoldens = KALLOBEE_FIXTURES "/run/expected";
const std::vector<std::string> kGoldenNames = {"T1.BBS", "T10.BBS", "T11.BBS", "T15.BBS", "T20.BBS", "T90.BBS"};

std::string golden(const std::string& name) { return read_file(kGoldens + "/" + name); }

struct Collect : ByteSink {
    std::string text;
    void write(std::string_view bytes) override { text += bytes; }
};

// The screens of `bytes` (without the pause prompt unless asked) as an ANSI
// file without its record, and as ASCII text.
std::string ansi_of(const std::string& bytes, bool prompt = false) {
    Collect out;
    view::AnsiFile file(out, std::nullopt);
    for (const auto& s : view::collect_screens(bytes, prompt)) file.add(s);
    file.finish();
    return out.text;
}
std::string ascii_text(const std::string& bytes, bool prompt = false) {
    Collect out;
    view::AsciiText text(out);
    for (const auto& s : view::collect_screens(bytes, prompt)) text.add(s);
    return out.text;
}

std::string crlf(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\r\n";
    return out;
}

const std::string kEsc = "\x1B[";

// The line ends of the last `n` rows of a screen, from the one where the
// text ends: the screen's last row has a blank, for renderers that size the
// picture to the last character drawn.
std::string rest(int n) { return crlf(n - 1) + " \r\n"; }

TEST(ViewAnsi, ColoursAsAnsiSysSetsThemEveryPartAnew) {
    struct Case {
        int attr;
        std::string sgr;
    };
    const std::vector<Case> cases = {
        {0x07, "0;37;40"},   {0x1E, "0;1;33;44"},   {0x08, "0;1;30;40"}, {0x30, "0;30;46"},
        {0x4F, "0;1;37;41"}, {0x9C, "0;1;5;31;44"}, {0x60, "0;30;43"},   {0xF0, "0;5;30;47"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view::ansi_sgr(static_cast<std::uint8_t>(c.attr)), kEsc + c.sgr + "m") << c.attr;
}

TEST(ViewAnsi, RowsWithTheirColoursAndLineEnds) {
    struct Case {
        std::string name, bytes, ansi;  // the whole file of one screen, without the record
    };
    const std::string grey = kEsc + "0;37;40m", yellow_on_blue = kEsc + "0;1;33;44m", reset = kEsc + "0m";
    const std::string x80(80, 'x');
    const std::vector<Case> cases = {
        {"an empty screen is its 25 rows, a blank on the last", "", crlf(24) + grey + " \r\n"},
        {"light grey on black needs no reset", "Hi", grey + "Hi" + rest(25)},
        {"a colour is reset before the line end", "@1E@Hi", yellow_on_blue + "Hi" + reset + rest(25)},
        {"a sequence only where the attribute changes", "@1E@a@1E@b@17@c@1E@d",
         yellow_on_blue + "ab" + kEsc + "0;37;44mc" + yellow_on_blue + "d" + reset + rest(25)},
        {"trailing light grey blanks are left off, other blanks kept", "ab@17@  @07@   ",
         grey + "ab" + kEsc + "0;37;44m  " + reset + rest(25)},
        {"blanks inside a row stay", "a   b", grey + "a   b" + rest(25)},
        {"control bytes are blanks",
         "\x01"
         "a\x1A\x7F"
         "b\x1B[2J\x1F",
         grey + " a  b [2J" + rest(25)},
        {"the rows below the first", "a\r\n\r\n@1E@b\r\nc",
         grey + "a\r\n\r\n" + yellow_on_blue + "b" + reset + "\r\n" + yellow_on_blue + "c" + reset + rest(22)},
        {"a full row wraps by itself", x80 + "y", grey + x80 + "y" + rest(24)},
        {"a full row in colour is reset after its 80th cell", "@1E@" + x80 + "@07@y",
         yellow_on_blue + x80 + reset + "y" + rest(24)},
        // The terminal waits at the end of a full row to wrap: an empty row
        // after it has a blank that makes the wrap happen.
        {"an empty row after a full row has one blank", x80 + "\r\nz", grey + x80 + " \r\n" + "z" + rest(23)},
    };
    for (const Case& c : cases) EXPECT_EQ(ansi_of(c.bytes), c.ansi) << c.name;
}

TEST(ViewAnsi, ScreensFollowOneAnotherWithoutSeparators) {
    // The 80th cell of row 25 scrolls the screen, which fills row 25 in the
    // colours in force; the second screen is cleared in them. Every row from
    // row 24 on is full, and the second screen's first row follows the
    // first screen's last as any other row.
    const std::string bytes = std::string(24, '\n') + "@1E@" + std::string(80, 'x') + "@PAUSE@@CLS@";
    const auto screens = view::collect_screens(bytes, false);
    ASSERT_EQ(screens.size(), 2u);
    const std::string blue_row = kEsc + "0;1;33;44m" + std::string(80, ' ') + kEsc + "0m";
    const std::string first = crlf(23) + kEsc + "0;1;33;44m" + std::string(80, 'x') + kEsc + "0m" + blue_row;
    std::string second;
    for (int y = 0; y < 25; ++y) second += blue_row;
    EXPECT_EQ(ansi_of(bytes), first + second);
    // With the prompt: the pause screen's last row is the prompt's.
    EXPECT_EQ(ansi_of("a@PAUSE@b", true),
              kEsc + "0;37;40ma" + crlf(24) + std::string(view::kPausePrompt) + "\r\n" + "ab" + rest(25));
}

TEST(ViewAnsi, TheSauceRecordHoldsWhatTheToolsRead) {
    Collect out;
    view::AnsiFile file(out, view::SauceInfo{"Harbor Light", "19930416"});
    const auto screens = view::collect_screens(golden("T15.BBS"));
    for (const auto& s : screens) file.add(s);
    const std::string body = out.text;
    file.finish();
    EXPECT_EQ(file.rows(), 50);
    EXPECT_EQ(file.size(), body.size());
    ASSERT_EQ(out.text.size(), body.size() + 1 + view::kSauceSize);
    EXPECT_EQ(out.text.substr(0, body.size()), ansi_of(golden("T15.BBS"), true));
    EXPECT_EQ(out.text[body.size()], '\x1A');
    EXPECT_EQ(out.text.substr(body.size() + 1), view::sauce_record({"Harbor Light", "19930416"}, body.size(), 50));

    // The fields at their offsets; numbers least significant byte first.
    const std::string r = view::sauce_record({std::string(40, 'T'), "20260305"}, 0x01020304, 75);
    ASSERT_EQ(r.size(), 128u);
    EXPECT_STARTS_WITH(r, "SAUCE00");
    EXPECT_EQ(r.substr(7, 35), std::string(35, 'T'));   // cut to its field
    EXPECT_EQ(r.substr(42, 40), std::string(40, ' '));  // author and group
    EXPECT_EQ(r.substr(82, 8), "20260305");
    EXPECT_EQ(r.substr(90, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(r.substr(94, 2), "\x01\x01");                              // character, ANSi
    EXPECT_EQ(r.substr(96, 8), std::string("\x50\0\x4B\0\0\0\0\0", 8));  // 80 columns, 75 rows
    EXPECT_EQ(r.substr(104, 2), std::string("\0\x03", 2));               // no comments; iCE colours, 8-pixel letters
    EXPECT_EQ(r.substr(106), std::string("IBM VGA") + std::string(15, '\0'));
    EXPECT_EQ(view::sauce_record({"a", "20260305"}, 1, 0).substr(7, 35), "a" + std::string(34, ' '));
    // What the fields cannot hold is the most they hold.
    const std::string big = view::sauce_record({"", "20260305"}, 1ULL << 33, 100000);
    EXPECT_EQ(big.substr(90, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(big.substr(98, 2), "\xFF\xFF");
}

TEST(ViewAnsi, TheTitleInCodePage437AndTheDate) {
    struct Case {
        std::string utf8, cp437;
    };
    const std::vector<Case> cases = {
        {"Harbor Light", "Harbor Light"},
        {"Caf\xC3\xA9 \xE2\x94\x82 \xC3\x9C", "Caf\x82 \xB3 \x9A"},  // é │ Ü
        {"\xE2\x80\x94 \xE2\x98\xBA \xF0\x9F\x98\x80", "? ? ?"},     // — ☺ and an emoji: not a text byte
        {"\xE2\x96\x91HARBOR.BBS", "\xB0HARBOR.BBS"},                // a name's code page 437 byte back
    };
    for (const Case& c : cases) EXPECT_EQ(view::sauce_title(c.utf8), c.cp437) << c.utf8;
    // Every byte from 128 comes back as itself.
    for (int c = 128; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(view::sauce_title(cp437_to_utf8(byte)), byte) << c;
    }
    // The date in local time: 1993-04-15 18:00 UTC is the 16th nine hours east.
    const char* tz = std::getenv("TZ");
    const std::optional<std::string> old_tz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    for (const auto& [zone, date] : {std::pair{"UTC0", "19930415"}, {"JST-9", "19930416"}}) {
        ASSERT_EQ(::setenv("TZ", zone, 1), 0);
        ::tzset();
        EXPECT_EQ(view::sauce_date(734896800), date) << zone;
    }
    if (old_tz) {
        ::setenv("TZ", old_tz->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// The record of an ANSI file as read back field by field.
struct Sauce {
    std::string id, version, title, author, group, date, info_s;
    std::uint32_t file_size = 0;
    int data_type = 0, file_type = 0, tinfo1 = 0, tinfo2 = 0, tinfo3 = 0, tinfo4 = 0, comments = 0, flags = 0;
};
Sauce read_sauce(const std::string& file) {
    Sauce s;
    if (file.size() < 128) return s;
    const std::string r = file.substr(file.size() - 128);
    const auto num = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(r[at + static_cast<std::size_t>(i)]);
        return v;
    };
    s.id = r.substr(0, 5);
    s.version = r.substr(5, 2);
    s.title = r.substr(7, 35);
    s.author = r.substr(42, 20);
    s.group = r.substr(62, 20);
    s.date = r.substr(82, 8);
    s.file_size = num(90, 4);
    s.data_type = static_cast<int>(num(94, 1));
    s.file_type = static_cast<int>(num(95, 1));
    s.tinfo1 = static_cast<int>(num(96, 2));
    s.tinfo2 = static_cast<int>(num(98, 2));
    s.tinfo3 = static_cast<int>(num(100, 2));
    s.tinfo4 = static_cast<int>(num(102, 2));
    s.comments = static_cast<int>(num(104, 1));
    s.flags = static_cast<int>(num(105, 1));
    s.info_s = r.substr(106, 22);
    return s;
}

// Sets a file's modification time.
void set_mtime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(ViewAnsiProgram, EveryGoldenBulletinsFileAndItsRecordFieldByField) {
    TempDir dir;
    for (const std::string& name : kGoldenNames) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(kGoldens + "/" + name, dir / name);
        set_mtime(dir / name, 734875200);  // 1993-04-15 12:00 UTC
        const Outcome o = view_run(dir, "--ansi out.ans " + name, "stdout.txt", "TZ=UTC");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out + o.err, "");
        const std::string file = read_file(dir / "out.ans");
        const auto screens = view::collect_screens(golden(name));
        const Sauce s = read_sauce(file);
        EXPECT_EQ(s.id, "SAUCE");
        EXPECT_EQ(s.version, "00");
        EXPECT_EQ(s.title, name + std::string(35 - name.size(), ' '));
        EXPECT_EQ(s.author, std::string(20, ' '));
        EXPECT_EQ(s.group, std::string(20, ' '));
        EXPECT_EQ(s.date, "19930415");
        EXPECT_EQ(s.file_size, file.size() - 129);
        EXPECT_EQ(file[file.size() - 129], '\x1A');
        EXPECT_EQ(s.data_type, 1);
        EXPECT_EQ(s.file_type, 1);
        EXPECT_EQ(s.tinfo1, 80);
        EXPECT_EQ(s.tinfo2, static_cast<int>(25 * screens.size()));
        EXPECT_EQ(s.tinfo3 + s.tinfo4 + s.comments, 0);
        EXPECT_EQ(s.flags, 0x03);
        EXPECT_EQ(s.info_s, std::string("IBM VGA") + std::string(15, '\0'));
        // Before it, the screens with their prompts, and no control byte but
        // the sequences' ESC and the line ends.
        const std::string body = file.substr(0, s.file_size);
        EXPECT_EQ(body, ansi_of(golden(name), true));
        EXPECT_TRUE(std::regex_search(body, std::regex("Press any key to continue")) ==
                    (screens[0].stop == view::Stop::pause));
        for (char c : std::regex_replace(body, std::regex("\x1B\\[[0-9;]*m|\r\n"), ""))
            EXPECT_FALSE(static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) << static_cast<int>(c);
        std::filesystem::remove(dir / name);
    }
}

TEST(ViewAnsiProgram, TitleStandardOutputWithoutSauceAndWithoutPrompt) {
    TempDir dir;
    const std::string bytes = "@1E@first@PAUSE@\r\nsecond";
    testing::write_file(dir / "\xB0HARBOR.BBS", bytes);
    // A title of its own, in code page 437; one too long is cut.
    Outcome o = view_run(dir, "--title $'Caf\\xC3\\xA9 \\xE2\\x80\\x94 Harbor' --ansi - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_sauce(o.out).title, "Caf\x82 ? Harbor" + std::string(22, ' '));
    o = view_run(dir, "--title " + std::string(50, 'L') + " --ansi - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(read_sauce(o.out).title, std::string(35, 'L'));
    // The file's own name, its code page 437 byte as it is; standard input.
    o = view_run(dir, "--ansi - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(read_sauce(o.out).title, "\xB0HARBOR.BBS" + std::string(24, ' '));
    o = view_run(dir, "--ansi - -", "stdout.txt", "", "$'\\xB0HARBOR.BBS'");
    EXPECT_EQ(read_sauce(o.out).title, "standard input" + std::string(21, ' '));
    EXPECT_EQ(o.out.substr(0, o.out.size() - 129), ansi_of(bytes, true));
    // Without the record: the screens alone; without the prompt as well.
    o = view_run(dir, "--without-sauce --ansi - $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, ansi_of(bytes, true));
    o = view_run(dir, "--no-prompt --wi --ansi=- $'\\xB0HARBOR.BBS'");
    EXPECT_EQ(o.out, ansi_of(bytes, false));
    EXPECT_EQ(o.out.find("Press any key"), std::string::npos);
}

// The squeezed text: every run of blanks one blank.
std::string squeezed(const std::string& text) { return std::regex_replace(text, std::regex(" +"), " "); }

TEST(ViewAscii, TheTableOfCodePage437) {
    struct Case {
        std::uint8_t c;
        std::string_view ascii;
    };
    const std::vector<Case> cases = {
        {'A', "A"},  {'~', "~"},  {0x00, " "},  {0x01, " "},  {0x1A, " "}, {0x1B, " "}, {0x7F, " "}, {0x82, "e"},
        {0x9A, "U"}, {0x80, "C"}, {0x91, "ae"}, {0xE1, "ss"}, {0xA4, "n"}, {0x9F, "f"}, {0x9C, "?"}, {0xAB, "?"},
        {0xF8, "?"}, {0xFE, "?"}, {0xFF, " "},  {0xB3, "|"},  {0xBA, "|"}, {0xC4, "-"}, {0xCD, "-"}, {0xDA, "+"},
        {0xC5, "+"}, {0xCE, "+"}, {0xB5, "+"},  {0xD1, "+"},  {0xB0, " "}, {0xB2, " "}, {0xDB, " "}, {0xDF, " "},
    };
    for (const Case& c : cases) EXPECT_EQ(view::ascii_of(c.c), c.ascii) << static_cast<int>(c.c);
    // Every byte: printable ASCII. The box drawing characters by their
    // shapes, the shades and blocks as blanks.
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        const std::string_view a = view::ascii_of(b);
        ASSERT_FALSE(a.empty()) << c;
        for (char k : a) EXPECT_TRUE(k >= 0x20 && k < 0x7F) << c;
        const char32_t u = cp437_to_unicode(b);
        if (u == U'─' || u == U'═') {
            EXPECT_EQ(a, "-") << c;
        } else if (u == U'│' || u == U'║') {
            EXPECT_EQ(a, "|") << c;
        } else if (u >= 0x2500 && u < 0x2580) {
            EXPECT_EQ(a, "+") << c;
        } else if (u >= 0x2580 && u < 0x25A0) {
            EXPECT_EQ(a, " ") << c;
        } else if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(a, std::string(1, static_cast<char>(c))) << c;
        }
    }
}

TEST(ViewAscii, ScreensAsTextWithDosLineEnds) {
    const std::string box = "\xDA\xC4\xBF\r\n\xB3\x82\xBA\xB1\xB0 \r\n\xC0\xCD\xD9";
    EXPECT_EQ(ascii_text("@1E@" + box), "+-+\r\n|e|\r\n+-+\r\n" + crlf(22));
    // Two screens: an empty line between them, the prompt where it stood.
    EXPECT_EQ(ascii_text("a\x1A"
                         "b   @PAUSE@\r\nc",
                         true),
              "a b\r\n" + crlf(23) + "Press any key to continue\r\n" + "\r\n" + "a b\r\nc\r\n" + crlf(23));
}

TEST(ViewAsciiProgram, EveryGoldenBulletinsCallersInSevenBitText) {
    TempDir dir;
    // A caller row of the bulletin, its codes taken out: the time, the
    // marker (a new user's or a blank) and the name before its place (right
    // before it where the name was cut to make room).
    const std::regex caller_row("\xB3 ([0-2][0-9]:[0-5][0-9]) \xB3([ *])([^(\xB3]+?)( ?)\\(");
    for (const std::string& name : kGoldenNames) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(kGoldens + "/" + name, dir / name);
        const Outcome o = view_run(dir, "--ascii out.asc " + name);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string text = read_file(dir / "out.asc");
        EXPECT_EQ(o.out + o.err, "");
        for (char c : text) ASSERT_TRUE(c == '\n' || c == '\r' || (c >= 32 && c <= 126)) << static_cast<int>(c);
        EXPECT_EQ(text, std::regex_replace(text, std::regex("\r?\n"), "\r\n"));  // every line end CR LF
        const std::string flat = squeezed(text);
        const std::string bulletin = std::regex_replace(golden(name), std::regex("@[0-9A-F]{2}@"), "");
        long callers = 0;
        for (auto m = std::sregex_iterator(bulletin.begin(), bulletin.end(), caller_row); m != std::sregex_iterator();
             ++m, ++callers) {
            const std::string row =
                squeezed("| " + (*m)[1].str() + " |" + (*m)[2].str() + (*m)[3].str() + (*m)[4].str() + "(");
            EXPECT_NE(flat.find(row), std::string::npos) << row;
        }
        EXPECT_EQ(callers, std::stol(name.substr(1)));  // T15.BBS: 15 callers
        std::filesystem::remove(dir / name);
    }
}

// The ANSI file of each golden bulletin as a renderer from Debian draws it:
// 8 x 16 letters in 80 columns, one row of letters for each row written.
TEST(ViewAnsiProgram, ARendererDrawsEveryGoldenBulletin) {
    if (std::system("command -v ansilove >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ansilove is not installed (Debian package ansilove)";
    TempDir dir;
    for (const std::string& name : kGoldenNames) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(kGoldens + "/" + name, dir / name);
        ASSERT_EQ(view_run(dir, "--ansi out.ans " + name).status, 0);
        const int rows = read_sauce(read_file(dir / "out.ans")).tinfo2;
        const std::string cmd = "cd '" + dir.path().string() + "' && ansilove -q out.ans -o out.png >said.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir / "said.txt");
        EXPECT_EQ(read_file(dir / "said.txt"), "");
        // The size from the PNG's header chunk, big-endian at bytes 16 and 20.
        const std::string png = read_file(dir / "out.png");
        ASSERT_GE(png.size(), 24u);
        ASSERT_EQ(png.substr(1, 3), "PNG");
        const auto be = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
            return v;
        };
        EXPECT_EQ(be(16), 640u);
        EXPECT_EQ(be(20), static_cast<std::uint32_t>(16 * rows));
        EXPECT_EQ(rows, 25 * static_cast<int>(view::collect_screens(golden(name)).size()));
        std::filesystem::remove(dir / name);
    }
}

TEST(ViewFilesCommandLine, TheOptionsAndWhatGoesWithThem) {
    struct Case {
        std::vector<std::string> words;
        std::string error;  // empty: the line is right
        std::string ansi = "", ascii = "";
        bool sauce = true;
    };
    const std::string alone = "--ansi and --ascii take no other output option";
    const std::vector<Case> cases = {
        {{"--ansi", "L.ANS", "B.BBS"}, "", "L.ANS"},
        {{"B.BBS", "--ascii=-"}, "", "", "-"},
        {{"--an", "-", "--without-sauce", "--title", "T", "--no-prompt", "B"}, "", "-", "", false},
        {{"--as", "--dump", "B"}, "", "", "--dump"},  // an argument, whatever it looks like
        {{"--ansi", "L.ANS", "--dump", "B"}, alone},
        {{"--plain", "--ascii", "L.ASC", "B"}, alone},
        {{"--ansi", "L.ANS", "--html", "p.html", "B"}, alone},
        {{"--ascii", "-", "--html", "-", "B"}, alone},
        {{"--ansi", "L.ANS", "--ascii", "L.ASC", "B"}, alone},
        {{"--a", "x", "B"}, "option '--a' is ambiguous; possibilities: '--ansi' '--ascii'"},
        {{"--ansi=", "B"}, "--ansi needs the name of the file to write"},
        {{"--ascii", "", "B"}, "--ascii needs the name of the file to write"},
        {{"--without-sauce", "--ascii", "x", "B"}, "--without-sauce goes with --ansi only"},
        {{"--without-sauce", "B"}, "--without-sauce goes with --ansi only"},
        {{"B", "--ansi"}, "option '--ansi' requires an argument"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"kallobee-view"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const view::ParsedViewLine parsed = view::parse_view_line(args);
        SCOPED_TRACE(c.words.front() + " ... " + c.words.back());
        EXPECT_EQ(parsed.error.value_or(""), c.error);
        if (parsed.error) continue;
        EXPECT_EQ(parsed.line.ansi.value_or(""), c.ansi);
        EXPECT_EQ(parsed.line.ascii.value_or(""), c.ascii);
        EXPECT_EQ(parsed.line.sauce, c.sauce);
        EXPECT_EQ(parsed.line.file().value_or(""), c.ansi + c.ascii);
    }
}

TEST(ViewFilesProgram, WrongLinesRefusedFilesAndFilesPutInPlaceWhole) {
    TempDir dir;
    std::filesystem::copy_file(kGoldens + "/T90.BBS", dir / "LASTCALL.BBS");
    std::filesystem::create_symlink("LASTCALL.BBS", dir / "link.ans");
    const std::string try_help = "Try 'kallobee-view --help' for more information.\n";
    struct Case {
        std::string args;
        int status;
        std::string err;
        std::string in = "/dev/null";
    };
    const std::vector<Case> cases = {
        {"--ansi L.ANS --dump LASTCALL.BBS", 2,
         "kallobee-view: --ansi and --ascii take no other output option\n" + try_help},
        {"--ascii - --ansi - LASTCALL.BBS", 2,
         "kallobee-view: --ansi and --ascii take no other output option\n" + try_help},
        {"--html p.html --ascii L.ASC LASTCALL.BBS", 2,
         "kallobee-view: --ansi and --ascii take no other output option\n" + try_help},
        // Never over the bulletin: its name in any case, a link, standard input.
        {"--ansi lastcall.bbs LASTCALL.BBS", 1, "kallobee-view: cannot write lastcall.bbs: it is the bulletin\n"},
        {"--ascii LASTCALL.BBS LASTCALL.BBS", 1, "kallobee-view: cannot write LASTCALL.BBS: it is the bulletin\n"},
        {"--ansi Link.Ans LASTCALL.BBS", 1, "kallobee-view: cannot write Link.Ans: it is the bulletin\n"},
        {"--ascii LASTCALL.BBS -", 1, "kallobee-view: cannot write LASTCALL.BBS: it is the bulletin\n", "LASTCALL.BBS"},
        {"--ansi NODIR/L.ANS LASTCALL.BBS", 1, "kallobee-view: cannot write NODIR/L.ANS: No such file or directory\n"},
    };
    const std::string before = read_file(dir / "LASTCALL.BBS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = view_run(dir, c.args, "stdout.txt", "", c.in);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // nothing made
    }
    EXPECT_TRUE(read_file(dir / "LASTCALL.BBS") == before);

    // Yesterday's file stays where today's does not fit (a file size limit
    // of 8 KB), and no temporary file is left beside it.
    for (const char* option : {"--ansi", "--ascii"}) {
        SCOPED_TRACE(option);
        testing::write_file(dir / "LASTCALL.OUT", "yesterday\r\n");
        Outcome o = view_run(dir, std::string(option) + " LASTCALL.OUT LASTCALL.BBS", "stdout.txt", "ulimit -f 8;");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "kallobee-view: cannot write LASTCALL.OUT: File too large\n");
        EXPECT_EQ(read_file(dir / "LASTCALL.OUT"), "yesterday\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
        o = view_run(dir, std::string(option) + " LASTCALL.OUT LASTCALL.BBS");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(view_run(dir, std::string(option) + " - LASTCALL.BBS").out, read_file(dir / "LASTCALL.OUT"));
        std::filesystem::remove(dir / "LASTCALL.OUT");
    }
}

// The lines of roff text `page` that a test runs: "\-" a hyphen, "\e" a
// backslash, as groff prints them.
std::string unroff(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    return std::regex_replace(line, std::regex(R"(\\e)"), "\\");
}

// kallobee-view(1)'s crontab line and drop-in lines work as printed, run
// from / with cron's PATH and no other environment: the programs there
// where this build has them, the board a copy of the examples.
TEST(ViewFilesProgram, TheManualsCrontabLineAndDropInKeepTheFilesBesideTheBulletin) {
    std::vector<std::string> page;
    {
        std::istringstream in(read_file(KALLOBEE_FIXTURES "/../../doc/kallobee-view.1"));
        for (std::string line; std::getline(in, line);) page.push_back(unroff(line));
    }
    TempDir dir;
    const std::string board = dir / "board";
    std::filesystem::create_directory(board);
    for (const auto& e : std::filesystem::directory_iterator(KALLOBEE_EXAMPLES))
        std::filesystem::copy_file(e.path(), board + "/" + e.path().filename().string());
    std::filesystem::copy_file(board + "/DEMO.CFG", board + "/NIGHTLY.CFG");
    const auto local = [&](std::string line) {
        // Quoted, for a build tree or a board whose path holds a blank.
        line = std::regex_replace(line, std::regex("/usr/local/bin/kallobee-view "), "'" KALLOBEE_VIEW_BINARY "' ");
        line = std::regex_replace(line, std::regex("/usr/local/bin/kallobee "), "'" KALLOBEE_BINARY "' ");
        return std::regex_replace(line, std::regex("/home/harbor/board"), "'" + board + "'");
    };
    const auto run = [&](const std::string& command) {
        const std::string quoted = std::regex_replace(command, std::regex("'"), "'\\''");
        return std::system(
            ("cd / && env -i PATH=/usr/bin:/bin sh -c '" + quoted + "' >'" + (dir / "said.txt") + "' 2>&1").c_str());
    };
    const auto expected = [&](const std::string& option) {
        return std::system(("'" KALLOBEE_VIEW_BINARY "' --no-prompt " + option + " - '" + board + "/LASTCALL.BBS' >'" +
                            (dir / "expected") + "'")
                               .c_str()) == 0
                   ? read_file(dir / "expected")
                   : "(kallobee-view failed)";
    };

    const std::regex cron("^[0-9]+ [0-9]+ \\* \\* \\* +(.*)$");
    std::smatch m;
    const auto line =
        std::find_if(page.begin(), page.end(), [&](const std::string& l) { return std::regex_match(l, m, cron); });
    ASSERT_NE(line, page.end()) << "no crontab line";
    std::regex_match(*line, m, cron);
    EXPECT_EQ(run(local(m[1].str())), 0) << read_file(dir / "said.txt");
    EXPECT_EQ(read_file(dir / "said.txt"), "");
    for (const char* option : {"--ansi", "--ascii"}) {
        const std::string file = board + (option == std::string("--ansi") ? "/LASTCALL.ANS" : "/LASTCALL.ASC");
        EXPECT_EQ(read_file(file), expected(option)) << option;
        std::filesystem::remove(file);
    }

    // The drop-in's ExecStartPost= lines, each joined with the line it goes on to.
    int posts = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i].rfind("ExecStartPost=", 0) != 0 || page[i].find("kallobee-view") == std::string::npos) continue;
        std::string command = page[i].substr(14);
        while (!command.empty() && command.back() == '\\' && i + 1 < page.size()) {
            command.pop_back();
            command += page[++i];
        }
        EXPECT_EQ(run(local(command)), 0) << command << ": " << read_file(dir / "said.txt");
        ++posts;
    }
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(read_file(board + "/LASTCALL.ANS"), expected("--ansi"));
    EXPECT_EQ(read_file(board + "/LASTCALL.ASC"), expected("--ascii"));
}

}  // namespace
}  // namespace trelko
