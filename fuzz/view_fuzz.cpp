// Arbitrary bytes as a bulletin, played as the caller's terminal shows it and
// written out as text and as an HTML page, screen by screen. The play must
// end with one screen for each pause it took and one at the end, each pause
// screen with its prompt on the last row (none without the prompt); played
// from pieces of any size it must show the same screens; the dump must hold
// 26 lines a screen (25 without captions) and the page one grid of 25 rows a
// screen up to its most, the rest counted in its last line. The ANSI file
// must hold no control byte but ESC (of a colour sequence), CR LF and the
// Ctrl-Z before its record, and played back by a terminal of 80 columns it
// must show each screen's cells; the ASCII text must be 7-bit with CR LF,
// 25 lines a screen and an empty line between screens.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzing.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/view/ansi.hpp"
#include "trelko/view/ascii.hpp"
#include "trelko/view/player.hpp"
#include "trelko/view/screens.hpp"

using namespace trelko;
using namespace trelko::fuzzing;

namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Takes a page a piece at a time without keeping it: counts its grids, keeps
// its end, and notes anything a page must not hold.
struct PageCheck : ByteSink {
    std::size_t grids = 0;
    std::string tail;
    bool script = false;
    void write(std::string_view bytes) override {
        grids += occurrences(bytes, "<pre class=\"screen\">");
        script = script || bytes.find("<script") != std::string_view::npos;
        tail.append(bytes);
        if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
};

// Counts the lines written to it.
struct LineCount : ByteSink {
    std::size_t lines = 0;
    void write(std::string_view bytes) override {
        lines += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    }
};

// Plays `bytes` from pieces of `size` bytes, handing each screen to `screen`
// with its number from 0.
void in_pieces(std::string_view bytes, std::size_t size, bool prompt,
               const std::function<void(std::size_t, const view::Screen&)>& screen) {
    std::size_t at = 0, count = 0;
    Console con;
    view::play_screens(
        con,
        [&](std::string& piece) {
            if (at >= bytes.size()) return false;
            piece.assign(bytes.substr(at, size));
            at += size;
            return true;
        },
        [&](const Console& c, view::Stop stop) {
            screen(count++, view::Screen{c.cells(), stop});
            return true;
        },
        prompt);
}

void check_page(const std::vector<view::Screen>& screens, long most, bool captions) {
    PageCheck check;
    view::HtmlPage page(check, "fuzzed <title> & \"more\"", captions, most);
    for (const auto& s : screens) page.add(s);
    page.finish();
    const auto total = static_cast<long>(screens.size());
    if (static_cast<long>(check.grids) != std::min(total, most))
        finding("the page does not hold a grid a screen up to its most");
    if (page.shown() + page.left_out() != total) finding("the page lost count of its screens");
    const std::string line = "<p class=\"left-out\">" + std::to_string(total - most) +
                             (total - most == 1 ? " more screen" : " more screens") + " left out";
    if ((total > most) != (check.tail.find(line) != std::string::npos))
        finding("the page's last line miscounts the screens left out");
    if (check.tail.size() < 16 || check.tail.substr(check.tail.size() - 16) != "</body>\n</html>\n")
        finding("the page does not end as a page");
    if (check.script) finding("a script in the page");
}

struct Keep : ByteSink {
    std::string bytes;
    void write(std::string_view b) override { bytes.append(b); }
};

// The cells an ANSI file shows on an 80-column terminal that wraps at the
// next character after a full row, as the terminals of today do: row after
// row as they come, a cell never written a blank in light grey on black.
// Empty when the file holds anything but code page 437 characters, colour
// sequences of ANSI.SYS and CR LF.
std::vector<Cell> played_back(std::string_view ansi) {
    std::vector<Cell> cells;
    std::size_t row = 0;
    int col = 0;
    std::uint8_t attr = 7;
    int dos[8] = {};
    for (int c = 0; c < 8; ++c) dos[ansi_colour(c)] = c;
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(ansi[i]);
        if (b == 0x1B) {
            const std::size_t end = ansi.find('m', i);
            const std::string_view start = ansi.substr(i, 4);
            if (end == std::string_view::npos || (start != "\x1B[0;" && start != "\x1B[0m")) return {};
            std::size_t at = i + 2;
            while (at < end) {
                std::size_t next = ansi.find(';', at);
                if (next == std::string_view::npos || next > end) next = end;
                const std::string_view p = ansi.substr(at, next - at);
                if (p == "0") {
                    attr = 7;
                } else if (p == "1") {
                    attr |= 0x08;
                } else if (p == "5") {
                    attr |= 0x80;
                } else if (p.size() == 2 && (p[0] == '3' || p[0] == '4') && p[1] >= '0' && p[1] <= '7') {
                    const int colour = dos[p[1] - '0'];
                    attr = p[0] == '3' ? static_cast<std::uint8_t>((attr & 0xF8) | colour)
                                       : static_cast<std::uint8_t>((attr & 0x8F) | (colour << 4));
                } else {
                    return {};
                }
                at = next + 1;
            }
            i = end;
        } else if (b == '\r') {
            if (i + 1 >= ansi.size() || ansi[i + 1] != '\n') return {};
            ++i;
            col = 0;
            ++row;
        } else if (b < 0x20 || b == 0x7F) {
            return {};
        } else {
            if (col == Console::width) {  // the wrap waits for this character
                col = 0;
                ++row;
            }
            cells.resize(std::max(cells.size(), (row + 1) * Console::width));
            cells[row * Console::width + static_cast<std::size_t>(col++)] = Cell{b, attr};
        }
    }
    cells.resize(std::max(cells.size(), (row + (col > 0 ? 1 : 0)) * Console::width));
    return cells;
}

void check_ansi(const std::vector<view::Screen>& screens) {
    Keep out;
    view::AnsiFile file(out, view::SauceInfo{view::sauce_title("fuzzed \xE2\x80\x94 title"), "19930416"});
    for (const auto& s : screens) file.add(s);
    file.finish();
    const std::string& bytes = out.bytes;
    if (file.rows() != static_cast<long>(25 * screens.size())) finding("the ANSI file miscounts its rows");
    if (bytes.size() != file.size() + 1 + view::kSauceSize || bytes[file.size()] != '\x1A' ||
        bytes.compare(file.size() + 1, 7, "SAUCE00") != 0)
        finding("the ANSI file does not end in Ctrl-Z and its record");
    const std::string_view body = std::string_view(bytes).substr(0, std::min(bytes.size(), file.size()));
    for (const char c : body) {
        const auto b = static_cast<std::uint8_t>(c);
        if ((b < 0x20 && b != 0x1B && b != '\r' && b != '\n') || b == 0x7F)
            finding("a control byte in the ANSI file's text");
    }
    // Played back: the screens' cells, a control byte as a blank; a blank in
    // light grey on black that the file left off is one all the same.
    const std::vector<Cell> shown = played_back(body);
    if (shown.empty() && !screens.empty()) finding("the ANSI file holds what is no character, colour or line end");
    if (shown.size() > 25 * screens.size() * Console::width) finding("the ANSI file shows more rows than its screens");
    for (std::size_t i = 0; i < screens.size(); ++i)
        for (std::size_t k = 0; k < screens[i].cells.size(); ++k) {
            const Cell want{view::file_byte(screens[i].cells[k].ch), screens[i].cells[k].attr};
            const std::size_t at = i * screens[i].cells.size() + k;
            const Cell got = at < shown.size() ? shown[at] : Cell{};
            if (!(got == want)) finding("the ANSI file played back does not show the screen's cells");
        }
}

void check_ascii(const std::vector<view::Screen>& screens) {
    Keep out;
    view::AsciiText text(out);
    for (const auto& s : screens) text.add(s);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < out.bytes.size(); ++i) {
        const char c = out.bytes[i];
        if (c != '\r' && c != '\n' && (c < 0x20 || c > 0x7E)) finding("a byte not of the ASCII text's own");
        if (c == '\r' && (i + 1 >= out.bytes.size() || out.bytes[i + 1] != '\n')) finding("a CR without its LF");
        if (c == '\n' && (i == 0 || out.bytes[i - 1] != '\r')) finding("an LF without its CR");
        if (c == '\r' && i > 0 && out.bytes[i - 1] == ' ') finding("a blank at the end of an ASCII line");
        if (c == '\n') ++lines;
    }
    if (lines != (screens.empty() ? 0 : 26 * screens.size() - 1))
        finding("the ASCII text does not hold 25 lines a screen and one between");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto screens = view::collect_screens(bytes);

    const std::size_t pauses = occurrences(bytes, "@PAUSE@");
    const auto paused =
        static_cast<std::size_t>(std::count_if(screens.begin(), screens.end(),
                                               [](const view::Screen& s) { return s.stop == view::Stop::pause; }));
    if (paused > pauses) finding("more pauses than pause codes");
    if (screens.size() > paused + 1) finding("more than one screen at the end");
    if (screens.empty() || (screens.back().stop == view::Stop::end) != (screens.size() == paused + 1))
        finding("the last screen is neither the last pause nor the end");
    for (const auto& s : screens) {
        if (s.stop == view::Stop::more) finding("a screen handed on in the middle of a piece");
        if (s.stop != view::Stop::pause) continue;
        std::string row;
        for (int x = 1; x <= static_cast<int>(view::kPausePrompt.size()); ++x)
            row.push_back(static_cast<char>(s.cell(x, 25).ch));
        if (row != view::kPausePrompt) finding("a pause screen without its prompt");
    }

    // Pieces of any size: the same screens. The size comes from the bytes.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
    std::size_t pieced = 0;
    in_pieces(bytes, piece, true, [&](std::size_t i, const view::Screen& s) {
        ++pieced;
        if (i >= screens.size() || s.stop != screens[i].stop || !(s.cells == screens[i].cells))
            finding("pieces change what a screen shows");
    });
    if (pieced != screens.size()) finding("pieces change the number of screens");

    // Without the prompt: the same stops; the dump and a page of few screens.
    std::size_t bare = 0;
    LineCount bare_lines;
    view::TextDump bare_dump(bare_lines, false, false);
    in_pieces(bytes, piece, false, [&](std::size_t i, const view::Screen& s) {
        ++bare;
        if (i >= screens.size() || s.stop != screens[i].stop) finding("the prompt changes why a screen stopped");
        bare_dump.add(s);
    });
    if (bare != screens.size()) finding("the prompt changes the number of screens");
    if (bare_lines.lines != 25 * bare) finding("the dump without captions does not hold 25 lines a screen");

    for (const bool colours : {false, true}) {
        LineCount lines;
        view::TextDump dump(lines, colours);
        for (const auto& s : screens) dump.add(s);
        if (lines.lines != 26 * screens.size()) finding("the dump does not hold 26 lines a screen");
    }
    check_page(screens, view::HtmlPage::kMaxScreens, true);
    check_page(screens, 1 + (size == 0 ? 0 : data[size - 1] % 4), false);  // a small most, reached often
    check_ansi(screens);
    check_ascii(screens);
    return 0;
}
