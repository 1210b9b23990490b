// Tells whether a text contains any of a set of byte strings. The places
// where the first two bytes of a pattern stand are found (sixteen at a time
// where the processor allows); from each of them the trie of the patterns
// is walked.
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
    // The first two bytes of the longer patterns, a bit each.
    std::vector<std::uint64_t> pairs_;
    // Where the processor has SSSE3, the pairs also in eight buckets, each
    // bucket a bit in four tables of the low and high halves of the first
    // and the second byte: table lookups over sixteen places at once find
    // every place where a pair may stand.
    bool buckets_ = false;
    alignas(16) unsigned char lo1_[16] = {}, hi1_[16] = {}, lo2_[16] = {}, hi2_[16] = {};
    bool found_by_buckets(const unsigned char* p, std::size_t n) const;
};

}  // namespace trelko
