/*
 * Checks the named CP437 codes by converting them with cp437_to_utf8 and comparing the result with
 * literal characters. One test takes each glyph alone and repeated, the other takes strings built
 * from several glyphs. The expected values are characters and not codes, so a wrong constant and a
 * wrong entry in the mapping both show.
 */
#include "trelko/platform/cp437.hpp"

#include <gtest/gtest.h>

#include "trelko/platform/console.hpp"

namespace trelko {
namespace {

// Each named glyph is the code that shows the shape its name says: the
// screens, the bulletin and the viewer's mapping to Unicode agree on it.
TEST(Cp437, EveryNamedGlyphShowsTheShapeItIsNamedFor) {
    const struct {
        const char* name;
        std::uint8_t glyph;
        const char* shape;
    } cases[] = {
        {"light shade", cp437::kLightShade, "░"},
        {"medium shade", cp437::kMediumShade, "▒"},
        {"dark shade", cp437::kDarkShade, "▓"},
        {"vertical line", cp437::kLineVertical, "│"},
        {"horizontal line", cp437::kLineHorizontal, "─"},
        {"top left corner", cp437::kCornerTopLeft, "┌"},
        {"top right corner", cp437::kCornerTopRight, "┐"},
        {"bottom left corner", cp437::kCornerBottomLeft, "└"},
        {"bottom right corner", cp437::kCornerBottomRight, "┘"},
        {"tee up", cp437::kLineTeeUp, "┴"},
        {"double line", cp437::kDoubleLine, "═"},
        {"double line's left end", cp437::kDoubleLineLeftEnd, "╞"},
        {"double line's right end", cp437::kDoubleLineRightEnd, "╡"},
        {"double line's tee down", cp437::kDoubleLineTeeDown, "╤"},
        {"up arrow", cp437::kArrowUp, "↑"},
        {"down arrow", cp437::kArrowDown, "↓"},
        {"left triangle", cp437::kTriangleLeft, "◄"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp437_to_utf8(std::string(1, cp437::byte(c.glyph))), c.shape);
        EXPECT_EQ(cp437_to_utf8(cp437::repeated(3, c.glyph)), std::string(c.shape) + c.shape + c.shape);
    }
}

TEST(Cp437, TextsSpellTheirGlyphsInOrderAndNothingMore) {
    constexpr std::string_view arrows = cp437::text<cp437::kArrowUp, cp437::kArrowDown>;
    // Counts CP437 bytes, one for each glyph, with no terminating NUL; the same arrows take six
    // bytes in UTF-8.
    EXPECT_EQ(arrows.size(), 2U);
    EXPECT_EQ(cp437_to_utf8(arrows), "↑↓");
    // The two borders mirror each other, so swapping them or reversing the order of either one
    // fails.
    EXPECT_EQ(cp437_to_utf8(cp437::kBorderLeft), "░▒▓");
    EXPECT_EQ(cp437_to_utf8(cp437::kBorderRight), "▓▒░");
    EXPECT_EQ(cp437::repeated(0, cp437::kDarkShade), "");
}

}  // namespace
}  // namespace trelko
