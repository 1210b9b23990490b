// Tells whether a text contains any of a set of byte strings. The places
// where the first two bytes of a pattern stand are found sixteen at a time;
// from each of them the trie of the patterns is walked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelko {

class AnyMatcher {
public:
    void add(std::string_view pattern);  // an empty pattern is ignored
    void build();
    bool found_in(std::string_view text) const;
    bool empty() const { return patterns_.empty(); }

private:
    // Whether a pattern begins at p (n bytes to the end of the text).
    bool begins_at(const unsigned char* p, std::size_t n) const;
    bool pair_at(const unsigned char* p) const {
        const unsigned pair = p[0] | (static_cast<unsigned>(p[1]) << 8);
        return (pairs_[pair / 64] >> (pair % 64)) & 1;
    }

    std::vector<std::string> patterns_;
    // The trie: 256 entries a node, 0 where there is no child, kEnd set on
    // an entry whose child completes a pattern.
    static constexpr std::uint16_t kEnd = 0x8000;
    std::vector<std::uint16_t> trie_;
    // Patterns of one byte, tested byte by byte (a user name of one letter).
    bool single_[256] = {};
    bool any_single_ = false;
    // The first two bytes of the longer patterns: a bit each, and, for the
    // search sixteen places at a time, each byte repeated sixteen times.
    std::vector<std::uint64_t> pairs_;
    static constexpr std::size_t kWide = 24;
    std::size_t wide_ = 0;  // pairs listed; more than kWide: the bits alone
    alignas(16) unsigned char first_[kWide][16] = {};
    alignas(16) unsigned char second_[kWide][16] = {};
};

}  // namespace trelko
