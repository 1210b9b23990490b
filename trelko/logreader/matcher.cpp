#include "trelko/logreader/matcher.hpp"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define TRELKO_BUCKETS 1
#endif

namespace trelko {

void AnyMatcher::add(std::string_view pattern) {
    if (pattern.empty()) return;
    if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) patterns_.emplace_back(pattern);
}

void AnyMatcher::build() {
    trie_.assign(256, 0);
    std::fill(std::begin(single_), std::end(single_), false);
    any_single_ = false;
    pairs_.assign(65536 / 64, 0);
    for (const std::string& p : patterns_) {
        if (p.size() == 1) {
            single_[static_cast<unsigned char>(p[0])] = true;
            any_single_ = true;
            continue;
        }
        std::size_t node = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::size_t at = node * 256 + static_cast<unsigned char>(p[i]);
            if ((trie_[at] & 0x7FFF) == 0) {
                // The patterns are a few hundred bytes in all: far fewer nodes than kEnd.
                trie_[at] = static_cast<std::uint16_t>(trie_[at] | (trie_.size() / 256));
                trie_.resize(trie_.size() + 256, 0);
            }
            if (i + 1 == p.size()) trie_[at] = static_cast<std::uint16_t>(trie_[at] | kEnd);
            node = trie_[at] & 0x7FFFu;
        }
        const unsigned pair =
            static_cast<unsigned>(static_cast<unsigned char>(p[0])) | (static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8);
        pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
#if defined(TRELKO_BUCKETS)
    // Pairs that share their first byte share a bucket; the first bytes go
    // round the eight buckets in order.
    std::fill(std::begin(lo1_), std::end(lo1_), 0);
    std::fill(std::begin(hi1_), std::end(hi1_), 0);
    std::fill(std::begin(lo2_), std::end(lo2_), 0);
    std::fill(std::begin(hi2_), std::end(hi2_), 0);
    int bucket_of[256];
    std::fill(std::begin(bucket_of), std::end(bucket_of), -1);
    int used = 0;
    for (std::size_t word = 0; word < pairs_.size(); ++word) {
        for (std::uint64_t bits = pairs_[word]; bits != 0; bits &= bits - 1) {
            const auto pair = static_cast<unsigned>(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
            const unsigned a = pair & 0xFF, b = pair >> 8;
            if (bucket_of[a] < 0) bucket_of[a] = used++ % 8;
            const auto bit = static_cast<unsigned char>(1u << bucket_of[a]);
            lo1_[a & 15] |= bit;
            hi1_[a >> 4] |= bit;
            lo2_[b & 15] |= bit;
            hi2_[b >> 4] |= bit;
        }
    }
    buckets_ = used > 0 && __builtin_cpu_supports("ssse3");
#endif
}

#if defined(TRELKO_BUCKETS)
__attribute__((target("ssse3"))) bool AnyMatcher::found_by_buckets(const unsigned char* p, std::size_t n) const {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i lo1 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo1_));
    const __m128i hi1 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi1_));
    const __m128i lo2 = _mm_load_si128(reinterpret_cast<const __m128i*>(lo2_));
    const __m128i hi2 = _mm_load_si128(reinterpret_cast<const __m128i*>(hi2_));
    const __m128i zero = _mm_setzero_si128();
    // Blocks of sixteen places, the last one moved back to end with the text
    // (the places it shares with the block before are not tested again).
    for (std::size_t done = 0; done + 1 < n;) {
        const std::size_t at = std::min(done, n - 17);
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        const __m128i first = _mm_and_si128(_mm_shuffle_epi8(lo1, _mm_and_si128(here, low)),
                                            _mm_shuffle_epi8(hi1, _mm_and_si128(_mm_srli_epi16(here, 4), low)));
        const __m128i second = _mm_and_si128(_mm_shuffle_epi8(lo2, _mm_and_si128(next, low)),
                                             _mm_shuffle_epi8(hi2, _mm_and_si128(_mm_srli_epi16(next, 4), low)));
        auto mask = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(first, second), zero))) &
                    0xFFFFu;
        mask &= ~((1u << (done - at)) - 1);
        // A bucket may hold more than one pair: each place is tested exactly.
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t k = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (pair_at(p + k) && begins_at(p + k, n - k)) return true;
        }
        done = at + 16;
    }
    return false;
}
#else
bool AnyMatcher::found_by_buckets(const unsigned char*, std::size_t) const { return false; }
#endif

bool AnyMatcher::begins_at(const unsigned char* p, std::size_t n) const {
    const std::uint16_t* const trie = trie_.data();
    std::size_t node = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t entry = trie[node * 256 + p[i]];
        if (entry & kEnd) return true;
        if (entry == 0) return false;
        node = entry;
    }
    return false;
}

bool AnyMatcher::found_in(std::string_view text) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (any_single_)
        for (std::size_t i = 0; i < n; ++i)
            if (single_[p[i]]) return true;
    if (buckets_ && n >= 17) return found_by_buckets(p, n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (pair_at(p + i) && begins_at(p + i, n - i)) return true;
    return false;
}

}  // namespace trelko
