// The code page 437 glyphs that the program draws, named once: on the setup
// screens, the run screen and in the bulletin each is one byte, the code
// given here. `text` spells a few of them as a text that lasts the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelko::cp437 {

// The shades, lightest first.
inline constexpr std::uint8_t kLightShade = 176;   // ░
inline constexpr std::uint8_t kMediumShade = 177;  // ▒
inline constexpr std::uint8_t kDarkShade = 178;    // ▓

// The single lines and corners of a box.
inline constexpr std::uint8_t kLineVertical = 179;       // │
inline constexpr std::uint8_t kLineHorizontal = 196;     // ─
inline constexpr std::uint8_t kCornerTopLeft = 218;      // ┌
inline constexpr std::uint8_t kCornerTopRight = 191;     // ┐
inline constexpr std::uint8_t kCornerBottomLeft = 192;   // └
inline constexpr std::uint8_t kCornerBottomRight = 217;  // ┘
inline constexpr std::uint8_t kLineTeeUp = 193;          // ┴ under a column's separator

// The double rule under a title, its single ends and its tees over the
// columns' separators.
inline constexpr std::uint8_t kDoubleLine = 205;          // ═
inline constexpr std::uint8_t kDoubleLineLeftEnd = 198;   // ╞
inline constexpr std::uint8_t kDoubleLineRightEnd = 181;  // ╡
inline constexpr std::uint8_t kDoubleLineTeeDown = 209;   // ╤

// The arrows and the triangle of the help texts.
inline constexpr std::uint8_t kArrowUp = 24;       // ↑
inline constexpr std::uint8_t kArrowDown = 25;     // ↓
inline constexpr std::uint8_t kTriangleLeft = 17;  // ◄

// A glyph as the byte a text holds.
constexpr char byte(std::uint8_t glyph) { return static_cast<char>(glyph); }

// `n` of the same glyph.
inline std::string repeated(std::size_t n, std::uint8_t glyph) { return std::string(n, byte(glyph)); }

// The glyphs `Glyphs` one after another, as text<kArrowUp, kArrowDown>.
template <std::uint8_t... Glyphs>
inline constexpr char spelled[] = {byte(Glyphs)..., '\0'};
template <std::uint8_t... Glyphs>
inline constexpr std::string_view text{spelled<Glyphs...>, sizeof...(Glyphs)};

// The borders either side of a framed box on a field of dark shades: light to
// dark towards the box on its left, dark to light away from it on its right.
inline constexpr std::string_view kBorderLeft = text<kLightShade, kMediumShade, kDarkShade>;
inline constexpr std::string_view kBorderRight = text<kDarkShade, kMediumShade, kLightShade>;

}  // namespace trelko::cp437
