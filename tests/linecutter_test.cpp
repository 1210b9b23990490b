// The line cutter against fgets: every piece it hands out, as a view and as
// kept, is what TextReader's gets reads, through read buffers from the
// smallest on; its index and its line count against a plain count.
#include "trelko/logreader/linecutter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::TempDir;
using testing::write_file;

// Bytes that make the cutter's hard cases: line feeds, CRs before them and
// alone, NULs, and lines around both read limits.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
    static const char kBytes[] = "\n\r\0ab -Logged:";
    std::string s;
    while (s.size() < n) {
        switch (rng() % 7) {
            case 0: s += std::string(80 + rng() % 40, 'x') + "\r\n"; break;  // about the limits
            case 1: s += std::string(85 + rng() % 26, 'z') + "\n"; break;
            case 2: s += std::string(rng() % 10, 'y') + "\n"; break;
            default: s += kBytes[rng() % (sizeof kBytes - 1)]; break;
        }
    }
    s.resize(n);
    return s;
}

TEST(LineCutter, EveryIndexWayAgreesWithAPlainCount) {
    std::mt19937 rng(64);
    const std::vector<cutting::IndexFn> ways = cutting::index_ways();
    ASSERT_FALSE(ways.empty());
    for (int round = 0; round < 2000; ++round) {
        const std::size_t n = round < 200 ? static_cast<std::size_t>(round) : rng() % 2000;
        // Behind the bytes, line feeds and NULs that must not count.
        const std::string bytes = random_bytes(rng, n) + std::string(64, '\n') + std::string(64, '\0');
        std::vector<std::uint64_t> expected((n + 63) / 64, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (bytes[i] == '\n') expected[i / 64] |= std::uint64_t{1} << (i % 64);
        const bool nul = std::memchr(bytes.data(), '\0', n) != nullptr;
        for (std::size_t k = 0; k < ways.size(); ++k) {
            std::vector<std::uint64_t> bits(expected.size() + 1, ~std::uint64_t{0});
            ASSERT_EQ(ways[k](bytes.data(), n, bits.data()), nul) << "way " << k << ", " << n << " bytes";
            bits.pop_back();
            ASSERT_EQ(bits, expected) << "way " << k << ", " << n << " bytes";
        }
    }
}

// The pieces as fgets reads them with the same limits, one file each; a
// skipped piece moves as far.
TEST(LineCutter, CutsThePiecesFgetsReads) {
    std::mt19937 rng(89);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    for (int round = 0; round < 300; ++round) {
        const std::string log = random_bytes(rng, rng() % 3000);
        write_file(path, log);
        const std::size_t buffer = round % 2 == 0 ? 256 : 256 + rng() % 1000;
        TextReader plain, cutting(buffer);
        ASSERT_TRUE(plain.open(path));
        ASSERT_TRUE(cutting.open(path));
        LineCutter cut(cutting);
        cut.follow_file();
        cut.start_counting(0);
        for (int read = 0;; ++read) {
            SCOPED_TRACE("round " + std::to_string(round) + ", read " + std::to_string(read));
            const std::size_t chars = read % 3 == 0 ? 108 : 89;
            char line[256];
            std::size_t length = 0;
            const bool got = plain.gets(line, static_cast<int>(chars) + 1, &length);
            if (cut.must_refill(chars)) cut.refill(chars + 1);
            const std::uint64_t at = cut.offset_of(cut.position());
            ASSERT_EQ(cut.lines_before(at),
                      static_cast<std::uint64_t>(std::count(log.begin(), log.begin() + static_cast<long>(at), '\n')));
            const BufferedPiece same_place = cut.piece_at(cut.position(), chars);
            if (read % 5 == 4) {
                // A skipped read moves on as the read would, to a line start
                // after a line feed only.
                ASSERT_EQ(cut.skip_piece(chars), got);
                if (!got) break;
                const std::uint64_t to = cut.offset_of(cut.position());
                EXPECT_EQ(to - at, same_place.bytes());
                EXPECT_EQ(cut.at_line_start(), log[static_cast<std::size_t>(to) - 1] == '\n');
                continue;
            }
            BufferedPiece piece;
            ASSERT_EQ(cut.cut_piece(chars, piece), got);
            if (!got) break;
            const std::string text(line, std::strlen(line));
            KeptLine kept;
            piece.copy_to(kept);
            EXPECT_EQ(std::string(kept.view()), text);
            EXPECT_EQ(std::string(piece.text()) + (piece.ends_line() ? "\n" : ""), text);
            EXPECT_EQ(piece.bytes(), cut.offset_of(cut.position()) - at);
            EXPECT_EQ(same_place.text(), piece.text());
            EXPECT_EQ(same_place.bytes(), piece.bytes());
            EXPECT_EQ(same_place.ends_line(), piece.ends_line());
        }
    }
}

}  // namespace
}  // namespace trelko
