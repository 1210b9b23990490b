#include "trelko/view/ascii.hpp"

#include <array>
#include <string>

namespace trelko::view {

namespace {

// Code page 437 from 128 to 255, a row of sixteen a line under their glyphs.
// clang-format off
constexpr std::array<std::string_view, 128> kHigh = {
    // Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",
    // É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "?", "?", "?", "?", "f",
    // á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "a", "i", "o", "u", "n", "N", "a", "o", "?", "?", "?", "?", "?", "?", "?", "?",
    // ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    " ", " ", " ", "|", "+", "+", "+", "+", "+", "+", "|", "+", "+", "+", "+", "+",
    // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+", "+", "+", "+", "-", "+", "+", "+", "+", "+", "+", "+", "+", "-", "+", "+",
    // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", " ", " ", " ", " ", " ",
    // α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "a", "ss", "G", "p", "S", "s", "u", "t", "F", "Th", "O", "d", "?", "f", "e", "?",
    // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
    "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "n", "?", "?", " ",
};
// clang-format on

// The bytes below 128 as file_byte writes them, each its own text.
constexpr std::array<char, 128> kLow = [] {
    std::array<char, 128> low{};
    for (std::size_t c = 0; c < low.size(); ++c) low[c] = static_cast<char>(file_byte(static_cast<std::uint8_t>(c)));
    return low;
}();

}  // namespace

std::string_view ascii_of(std::uint8_t c) { return c < 128 ? std::string_view(&kLow[c], 1) : kHigh[c - 128]; }

void AsciiText::add(const Screen& screen) {
    std::string out;
    if (count_++ > 0) out += "\r\n";
    for (int y = 1; y <= Console::height; ++y) {
        std::string row;
        for (int x = 1; x <= Console::width; ++x) row += ascii_of(screen.cell(x, y).ch);
        row.erase(row.find_last_not_of(' ') + 1);  // npos + 1 is 0: a blank row is empty
        out += row;
        out += "\r\n";
    }
    out_.write(out);
}

}  // namespace trelko::view
