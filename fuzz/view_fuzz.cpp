// Arbitrary bytes as a bulletin, played as the caller's terminal shows it and
// written out as text and as an HTML page, screen by screen. The play must
// end with one screen for each pause it took and one at the end, each pause
// screen with its prompt on the last row (none without the prompt); played
// from pieces of any size it must show the same screens; the dump must hold
// 26 lines a screen (25 without captions) and the page one grid of 25 rows a
// screen up to its most, the rest counted in its last line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzing.hpp"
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
    return 0;
}
