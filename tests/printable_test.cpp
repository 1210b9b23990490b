// Names and other outside text in messages: never a byte a terminal acts on.
#include "trelko/platform/printable.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trelko {
namespace {

TEST(Printable, TheRuleOnNamesAndBytes) {
    struct Case {
        std::string bytes, shown;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"NIGHTLY.CFG", "NIGHTLY.CFG"},
        {"C:\\BBS\\^2 'x' \"y\"", "C:\\BBS\\^2 'x' \"y\""},  // backslash, caret and quotes stay
        // C0 controls and DEL in caret notation.
        {"\x1B[2J.CFG", "^[[2J.CFG"},
        {"\x01\x08\t\n\r\x1A\x1F", "^A^H^I^J^M^Z^_"},
        {"a\x7F", "a^?"},
        {std::string("A\0B", 3), "A^@B"},
        // Valid UTF-8 as it is, up to four bytes and U+10FFFF.
        {"Zo\xC3\xAB Ren\xC3\xA9", "Zo\xC3\xAB Ren\xC3\xA9"},
        {"\xC2\xA0\xE2\x94\x80\xE6\x97\xA5", "\xC2\xA0\xE2\x94\x80\xE6\x97\xA5"},  // U+00A0, U+2500, U+65E5
        {"\xF0\x9F\x93\x9E \xF4\x8F\xBF\xBF", "\xF0\x9F\x93\x9E \xF4\x8F\xBF\xBF"},
        // The C1 controls, byte by byte: CSI (U+009B) is an escape sequence too.
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},
        {"\xC2\x80|\xC2\x9F", "\\xC2\\x80|\\xC2\\x9F"},
        // Bytes that are no part of valid UTF-8.
        {"\xB0HARBOR.BBS", "\\xB0HARBOR.BBS"},  // a code page 437 glyph
        {"\x9B"
         "2J",
         "\\x9B2J"},                                   // a lone C1 byte
        {"end\xC3", "end\\xC3"},                       // cut at the end
        {"\xE6\x97x", "\\xE6\\x97x"},                  // cut in the middle
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong "/"
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong, three bytes
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xFF\xFE\xC3\xA9", "\\xFF\\xFE\xC3\xA9"},    // then a valid character
        {"\x80\xBF", "\\x80\\xBF"},                    // continuation bytes alone
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.bytes), c.shown) << c.shown;
}

TEST(Printable, EverySingleByte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        // Each built whole: GCC 12 at -O3 without link-time optimization sees
        // an initializer list assigned to a string as read uninitialized.
        const std::string expected = b < 0x20 || b == 0x7F ? std::string{'^', static_cast<char>(b ^ 0x40)}
                                     : b < 0x7F            ? std::string(1, static_cast<char>(b))
                                                           : std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        EXPECT_EQ(printable(std::string(1, static_cast<char>(b))), expected) << b;
    }
}

// Whatever the bytes, what is shown is valid UTF-8 without a single control
// character, and bytes that were printable already come through unchanged.
TEST(Printable, RandomBytesNeverReachTheTerminalRaw) {
    std::mt19937 rng(20261225);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int n = length(rng); n > 0; --n) bytes += static_cast<char>(byte(rng));
        const std::string shown = printable(bytes);
        for (std::size_t i = 0; i < shown.size();) {
            const std::size_t n = utf8_text_length(std::string_view(shown).substr(i));
            ASSERT_GT(n, 0u) << "a byte that is no text at " << i << " of " << printable(shown);
            i += n;
        }
        EXPECT_EQ(printable(shown), shown);  // shown once, it stays as it is
    }
}

}  // namespace
}  // namespace trelko
