#include "trelko/logreader/matcher.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define TRELKO_TABLES 1
#endif

namespace trelko {

void AnyMatcher::add(std::string_view pattern) {
    if (pattern.empty()) return;
    if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) patterns_.emplace_back(pattern);
}

namespace {

// Patterns that share a bucket: a bit for each half of a byte that occurs
// among their first, second and third bytes.
struct Group {
    std::vector<std::string_view> patterns;
    std::uint16_t lo[3] = {}, hi[3] = {};
};

// How many beginnings a group's tables let through, at each of the three
// bytes every byte made of a low half and a high half they have.
double through(const Group& g) {
    double n = 1;
    for (int j = 0; j < 3; ++j)
        n *= static_cast<double>(__builtin_popcount(g.lo[j])) * static_cast<double>(__builtin_popcount(g.hi[j]));
    return n;
}

Group merged(const Group& a, const Group& b) {
    Group m = a;
    m.patterns.insert(m.patterns.end(), b.patterns.begin(), b.patterns.end());
    for (int j = 0; j < 3; ++j) {
        m.lo[j] = static_cast<std::uint16_t>(m.lo[j] | b.lo[j]);
        m.hi[j] = static_cast<std::uint16_t>(m.hi[j] | b.hi[j]);
    }
    return m;
}

// The patterns of two bytes or more in eight groups at most: while there
// are more, the two whose merging lets the fewest other beginnings through
// go together.
std::vector<Group> grouped(const std::vector<std::string_view>& longs) {
    std::vector<Group> groups;
    for (std::string_view p : longs) {
        Group g;
        g.patterns.push_back(p);
        for (std::size_t j = 0; j < 3; ++j) {
            const auto c = j < p.size() ? static_cast<unsigned char>(p[j]) : 0;
            g.lo[j] = j < p.size() ? static_cast<std::uint16_t>(1u << (c & 15)) : 0xFFFF;  // a pair: any third byte
            g.hi[j] = j < p.size() ? static_cast<std::uint16_t>(1u << (c >> 4)) : 0xFFFF;
        }
        groups.push_back(g);
    }
    while (groups.size() > 8) {
        std::size_t best_a = 0, best_b = 1;
        double best = -1;
        for (std::size_t a = 0; a < groups.size(); ++a)
            for (std::size_t b = a + 1; b < groups.size(); ++b) {
                const double more = through(merged(groups[a], groups[b])) - through(groups[a]) - through(groups[b]);
                if (best < 0 || more < best) {
                    best = more;
                    best_a = a;
                    best_b = b;
                }
            }
        groups[best_a] = merged(groups[best_a], groups[best_b]);
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(best_b));
    }
    return groups;
}

}  // namespace

void AnyMatcher::build() {
    std::fill(std::begin(single_), std::end(single_), false);
    any_single_ = any_long_ = any_pair_ = false;
    for (auto& b : bucket_) b.clear();
    for (auto* table : {lo_, hi_})
        for (int j = 0; j < 3; ++j) std::fill(std::begin(table[j]), std::end(table[j]), 0);
    std::vector<std::string_view> longs;
    for (const std::string& p : patterns_) {
        if (p.size() == 1) {
            single_[static_cast<unsigned char>(p[0])] = true;
            any_single_ = true;
        } else {
            longs.push_back(p);
        }
    }
    const std::vector<Group> groups = grouped(longs);
    for (std::size_t b = 0; b < groups.size(); ++b) {
        const auto bit = static_cast<unsigned char>(1u << b);
        bucket_[b] = groups[b].patterns;
        any_long_ = true;
        for (std::size_t j = 0; j < 3; ++j) {
            for (int k = 0; k < 16; ++k) {
                if ((groups[b].lo[j] >> k) & 1) lo_[j][k] |= bit;
                if ((groups[b].hi[j] >> k) & 1) hi_[j][k] |= bit;
            }
            if (groups[b].lo[j] == 0xFFFF) any_pair_ = true;
        }
    }
    for (auto* table : {lo_, hi_})
        for (int j = 0; j < 3; ++j) std::copy(table[j], table[j] + 16, table[j] + 16);
#if defined(TRELKO_TABLES)
    ssse3_ = __builtin_cpu_supports("ssse3");
    avx2_ = __builtin_cpu_supports("avx2");
    avx512_ = __builtin_cpu_supports("avx512bw");
#endif
}

bool AnyMatcher::begins_at(const unsigned char* p, std::size_t n, unsigned buckets) const {
    for (; buckets != 0; buckets &= buckets - 1)
        for (std::string_view pattern : bucket_[__builtin_ctz(buckets)])
            // The first bytes at once, before the call: most places found
            // are only like a pattern's beginning.
            if (pattern.size() <= n && static_cast<char>(p[1]) == pattern[1] && static_cast<char>(p[0]) == pattern[0] &&
                std::memcmp(p, pattern.data(), pattern.size()) == 0)
                return true;
    return false;
}

unsigned AnyMatcher::buckets_at(const unsigned char* p, std::size_t n, std::size_t k) const {
    unsigned buckets = 0xFF;
    for (std::size_t j = 0; j < 3 && k + j < n; ++j) buckets &= lo_[j][p[k + j] & 15] & hi_[j][p[k + j] >> 4];
    return buckets;
}

bool AnyMatcher::found_slowly(const unsigned char* p, std::size_t n) const {
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (const unsigned b = buckets_at(p, n, k); b != 0 && begins_at(p + k, n - k, b)) return true;
    return false;
}

#if defined(TRELKO_TABLES)
// Sixteen places at a time, blocks moved back at the end to end with the
// text: each block looks at the 18 bytes from its start.
__attribute__((target("ssse3"))) bool AnyMatcher::found_16(const unsigned char* p, std::size_t n) const {
    const __m128i low = _mm_set1_epi8(0x0F);
    __m128i lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        lo[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(lo_[j]));
        hi[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(hi_[j]));
    }
    for (std::size_t done = 0; done + 2 < n;) {
        const std::size_t at = std::min(done, n - 18);
        __m128i r = _mm_set1_epi8(-1);
        for (int j = 0; j < 3; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + static_cast<unsigned>(j)));
            r = _mm_and_si128(r, _mm_and_si128(_mm_shuffle_epi8(lo[j], _mm_and_si128(v, low)),
                                               _mm_shuffle_epi8(hi[j], _mm_and_si128(_mm_srli_epi16(v, 4), low))));
        }
        auto mask = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(r, _mm_setzero_si128()))) & 0xFFFFu;
        mask &= ~((1u << (done - at)) - 1);
        if (mask != 0) {
            alignas(16) unsigned char buckets[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(buckets), r);
            for (; mask != 0; mask &= mask - 1) {
                const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
                if (begins_at(p + at + i, n - at - i, buckets[i])) return true;
            }
        }
        done = at + 16;
    }
    return false;
}

__attribute__((target("avx2"))) bool AnyMatcher::found_32(const unsigned char* p, std::size_t n) const {
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        lo[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lo_[j]));
        hi[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(hi_[j]));
    }
    for (std::size_t done = 0; done + 2 < n;) {
        const std::size_t at = std::min(done, n - 34);
        __m256i r = _mm256_set1_epi8(-1);
        for (int j = 0; j < 3; ++j) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + static_cast<unsigned>(j)));
            r = _mm256_and_si256(
                r, _mm256_and_si256(_mm256_shuffle_epi8(lo[j], _mm256_and_si256(v, low)),
                                    _mm256_shuffle_epi8(hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), low))));
        }
        auto mask = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, _mm256_setzero_si256())));
        if (done > at) mask &= ~((1u << (done - at)) - 1);
        if (mask != 0) {
            alignas(32) unsigned char buckets[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), r);
            for (; mask != 0; mask &= mask - 1) {
                const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
                if (begins_at(p + at + i, n - at - i, buckets[i])) return true;
            }
        }
        done = at + 32;
    }
    return false;
}

// Sixty-four places at a time, every place with two bytes or more to the
// end of the text, which are all a pattern needs: the loads stop at the end
// (the bytes past it read as zeros), so that a short header line is one
// block and a pattern of two bytes may end the text.
__attribute__((target("avx512f,avx512bw"))) bool AnyMatcher::found_64(const unsigned char* p, std::size_t n) const {
    const __m512i low = _mm512_set1_epi8(0x0F);
    __m512i lo[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        // The zero-masked broadcast, every lane kept: GCC 12 warns, in optimized
        // builds, of the unmasked one's undefined start value.
        lo[j] = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(lo_[j])));
        hi[j] = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(hi_[j])));
    }
    // The first `k` of sixty-four places (k may be more).
    auto first = [](std::size_t k) { return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; };
    for (std::size_t at = 0; at + 1 < n; at += 64) {
        const std::size_t left = n - at;
        __m512i r = _mm512_set1_epi8(-1);
        for (std::size_t j = 0; j < 3; ++j) {
            const __m512i v = _mm512_maskz_loadu_epi8(left > j ? first(left - j) : 0, p + at + j);
            r = _mm512_and_si512(
                r, _mm512_and_si512(_mm512_shuffle_epi8(lo[j], _mm512_and_si512(v, low)),
                                    _mm512_shuffle_epi8(hi[j], _mm512_and_si512(_mm512_srli_epi16(v, 4), low))));
        }
        std::uint64_t mask = _mm512_test_epi8_mask(r, r) & first(left - 1);
        if (mask != 0) {
            alignas(64) unsigned char buckets[64];
            _mm512_store_si512(reinterpret_cast<__m512i*>(buckets), r);
            for (; mask != 0; mask &= mask - 1) {
                const auto i = static_cast<std::size_t>(__builtin_ctzll(mask));
                if (begins_at(p + at + i, left - i, buckets[i])) return true;
            }
        }
    }
    return false;
}
#else
bool AnyMatcher::found_16(const unsigned char* p, std::size_t n) const { return found_slowly(p, n); }
bool AnyMatcher::found_32(const unsigned char* p, std::size_t n) const { return found_slowly(p, n); }
bool AnyMatcher::found_64(const unsigned char* p, std::size_t n) const { return found_slowly(p, n); }
#endif

bool AnyMatcher::found_in(std::string_view text) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (any_single_)
        for (std::size_t i = 0; i < n; ++i)
            if (single_[p[i]]) return true;
    if (!any_long_ || n < 2) return false;
    if (avx512_) return found_64(p, n);
    bool found;
    if (avx2_ && n >= 34)
        found = found_32(p, n);
    else if (ssse3_ && n >= 18)
        found = found_16(p, n);
    else
        return found_slowly(p, n);
    // The blocks look at places up to n - 3; a two-byte pattern may also end the text.
    if (!found && any_pair_) found = begins_at(p + n - 2, 2, buckets_at(p, n, n - 2));
    return found;
}

}  // namespace trelko
