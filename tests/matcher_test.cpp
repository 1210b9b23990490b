#include "trelko/logreader/matcher.hpp"

#include <gtest/gtest.h>

#include <random>

namespace trelko {
namespace {

// The matcher must say exactly what a plain search for each pattern says,
// whatever the number and lengths of the patterns and texts, however many
// places it looks at at once.
TEST(AnyMatcher, AgreesWithAPlainSearch) {
    std::mt19937 rng(11);
    const std::string alphabet = "ab[]1 \xB3";
    auto random_text = [&](std::size_t max) {
        std::string s(rng() % (max + 1), ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        AnyMatcher m;
        const std::size_t places = std::vector<std::size_t>{64, 32, 16, 1}[static_cast<std::size_t>(round / 3 % 4)];
        std::vector<std::string> patterns;
        const int count = static_cast<int>(rng() % 40);  // past the number searched sixteen at a time
        for (int i = 0; i < count; ++i) {
            std::string p = random_text(round % 3 == 0 ? 6 : 3);
            if (round % 5 != 0 && p.size() == 1) p += 'a';  // most rounds without one-byte patterns
            patterns.push_back(p);
            m.add(p);
        }
        m.build();
        m.search_at_most(places);
        for (int t = 0; t < 20; ++t) {
            const std::string text = random_text(t < 10 ? 20 : 110);
            bool expected = false;
            for (const std::string& p : patterns)
                expected = expected || (!p.empty() && text.find(p) != std::string::npos);
            std::string padded = text + std::string(16, '\0');  // the room a line buffer has behind it
            ASSERT_EQ(m.found_in(std::string_view(padded.data(), text.size())), expected)
                << "round " << round << ", " << places << " places at once, text '" << text << "'";
        }
    }
}

}  // namespace
}  // namespace trelko
