/*
 * Walks the input from the front: printable asks utf8_text_length about the bytes still left,
 * copies that many when the answer is above 0, and otherwise escapes one byte and asks again from
 * the next. A refused sequence is thus taken apart byte by byte: C2 9B decodes to U+009B, a
 * control, and comes out as "\xC2\x9B".
 */
#include "trelko/platform/printable.hpp"

namespace trelko {

std::size_t utf8_text_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t n = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    // Must precede the loop, which would read past the end of a cut sequence.
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    // Two bytes need no test, since leads C0 and C1 were refused above; E0 80 AF gives 0x2F, below
    // 0x800, and fails.
    const bool shortest = (n == 2) || (n == 3 && cp >= 0x800) || (n == 4 && cp >= 0x10000);
    const bool control = cp >= 0x80 && cp <= 0x9F;
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (!shortest || control || surrogate || cp > 0x10FFFF) return 0;
    return n;
}

std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const std::size_t n = utf8_text_length(bytes); n > 0) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[0]);
        bytes.remove_prefix(1);
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            // Flipping bit 6 gives the caret's partner: 0x1B becomes 0x5B '[', 0x7F becomes 0x3F
            // '?'.
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace trelko
