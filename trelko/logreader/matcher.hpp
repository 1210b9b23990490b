// Tells whether a text contains any of a set of byte strings. The patterns
// go into eight buckets; table lookups on the low and high halves of three
// bytes at a time find, sixteen, thirty-two or sixty-four places at once
// (the widest the processor has), every place
// where the first three bytes of a pattern of some bucket may stand, and
// only there are the bucket's patterns compared whole. A header line that
// holds none of them mostly gives no place at all.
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
    // Reads nothing outside `text`.
    bool found_in(std::string_view text) const;
    // For tests: looks at no more than `places` places at once (64, 32, 16,
    // or 1 for the plain search), as a processor without the wider
    // instructions does. Call after build().
    void search_at_most(std::size_t places) {
        avx512_ = avx512_ && places >= 64;
        avx2_ = avx2_ && places >= 32;
        ssse3_ = ssse3_ && places >= 16;
    }

private:
    // Whether a pattern of the buckets set in `buckets` begins at p (n bytes
    // to the end of the text).
    bool begins_at(const unsigned char* p, std::size_t n, unsigned buckets) const;
    // The buckets that may have a pattern at p[k], from the tables alone.
    unsigned buckets_at(const unsigned char* p, std::size_t n, std::size_t k) const;
    bool found_slowly(const unsigned char* p, std::size_t n) const;
    bool found_16(const unsigned char* p, std::size_t n) const;
    bool found_32(const unsigned char* p, std::size_t n) const;
    bool found_64(const unsigned char* p, std::size_t n) const;

    std::vector<std::string> patterns_;
    // Patterns of one byte, tested byte by byte (a user name of one letter).
    bool single_[256] = {};
    bool any_single_ = false;
    // The longer patterns of each bucket.
    std::vector<std::string_view> bucket_[8];
    bool any_long_ = false;
    bool any_pair_ = false;  // of two bytes: their third byte may be anything
    // For the first, second and third byte of a pattern: the buckets that
    // have a pattern whose byte has that low half (lo_) or high half (hi_),
    // the sixteen entries twice, for both halves of a 32-byte register.
    alignas(32) unsigned char lo_[3][32] = {}, hi_[3][32] = {};
    bool ssse3_ = false, avx2_ = false, avx512_ = false;
};

}  // namespace trelko
