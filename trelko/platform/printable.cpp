/*
 * Judges and converts text one character at a time. utf8_text_length is the gate: it gives a
 * character's length, or 0 for what may not be shown. utf8_to_cp437 gives up at such a 0, while
 * printable escapes one byte and goes on.
 */
#include "trelko/platform/printable.hpp"

#include <array>
#include <cstdint>

#include "trelko/platform/console.hpp"

namespace trelko {

char32_t utf8_code_point(std::string_view text, std::size_t n) {
    // Masks for the lead byte, indexed by the length n, which must be 1 to 4 and already checked.
    // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    static constexpr std::array<unsigned, 5> kLead = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<std::uint8_t>(text[0]) & kLead[n];
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3F);
    return cp;
}

int cp437_byte_of(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    // The search starts at 128, so the glyphs of codes below 32, such as the arrows, give -1.
    for (int c = 128; c < 256; ++c)
        if (cp437_to_unicode(static_cast<std::uint8_t>(c)) == cp) return c;
    return -1;
}

std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string* lacking) {
    std::string out;
    while (!utf8.empty()) {
        const std::size_t n = utf8_text_length(utf8);
        if (n == 0) return std::nullopt;
        const int byte = cp437_byte_of(utf8_code_point(utf8, n));
        if (byte < 0) {
            if (lacking != nullptr) *lacking = std::string(utf8.substr(0, n));
            return std::nullopt;
        }
        out += static_cast<char>(byte);
        utf8.remove_prefix(n);
    }
    return out;
}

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
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3Fu);
    }
    // A two-byte lead starts at C2, so it cannot be overlong; longer forms need the test: E0 82 A9
    // decodes to 0xA9, below 0x800, and is refused.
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
        // Only one byte is dropped, so the next one is judged afresh as a possible start: C2
        // followed by "A" gives "\xC2A".
        bytes.remove_prefix(1);
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            // Flipping bit 6 turns 0x1B into "[" and 0x7F into "?".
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
