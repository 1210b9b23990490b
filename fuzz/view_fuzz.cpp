// Arbitrary bytes as a bulletin, played as the caller's terminal shows it and
// written out as text and as an HTML page. The play must end with one screen
// for each pause it took and one at the end, each pause screen with its
// prompt on the last row; the dump must hold 26 lines a screen and the page
// one grid of 25 rows of 80 cells a screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto screens = view::collect_screens(bytes);

    const std::size_t pauses = occurrences(bytes, "@PAUSE@");
    const auto paused = static_cast<std::size_t>(
        std::count_if(screens.begin(), screens.end(), [](const view::Screen& s) { return s.stop == view::Stop::pause; }));
    if (paused > pauses) finding("more pauses than pause codes");
    if (screens.size() > paused + 1) finding("more than one screen at the end");
    if (screens.empty() || (screens.back().stop == view::Stop::end) != (screens.size() == paused + 1))
        finding("the last screen is neither the last pause nor the end");
    for (const auto& s : screens) {
        if (s.stop != view::Stop::pause) continue;
        std::string row;
        for (int x = 1; x <= static_cast<int>(view::kPausePrompt.size()); ++x) row.push_back(static_cast<char>(s.cell(x, 25).ch));
        if (row != view::kPausePrompt) finding("a pause screen without its prompt");
    }

    for (const bool colours : {false, true}) {
        const std::string text = view::dump(screens, colours);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) != 26 * screens.size())
            finding("the dump does not hold 26 lines a screen");
    }
    const std::string page = view::html_page(screens, "fuzzed <title> & \"more\"");
    if (occurrences(page, "<pre") != screens.size()) finding("the page does not hold a grid a screen");
    if (page.find("<script") != std::string::npos) finding("a script in the page");
    return 0;
}
