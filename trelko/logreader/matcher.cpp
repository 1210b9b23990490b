#include "trelko/logreader/matcher.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
    wide_ = 0;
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
        const unsigned pair = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
        if (((pairs_[pair / 64] >> (pair % 64)) & 1) == 0) {
            if (wide_ < kWide) {
                std::memset(first_[wide_], p[0], 16);
                std::memset(second_[wide_], p[1], 16);
            }
            ++wide_;
        }
        pairs_[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
}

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
    std::size_t i = 0;
#if defined(__SSE2__)
    if (wide_ <= kWide && n >= 17) {
        const auto* a = reinterpret_cast<const __m128i*>(first_);
        const auto* b = reinterpret_cast<const __m128i*>(second_);
        // Blocks of sixteen places, the last one moved back to end with the
        // text (the places it shares with the block before are not tested again).
        for (std::size_t done = 0; done + 1 < n;) {
            const std::size_t at = std::min(done, n - 17);
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
            __m128i hits = _mm_setzero_si128();
            for (std::size_t j = 0; j < wide_; ++j)
                hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(here, _mm_load_si128(a + j)),
                                                        _mm_cmpeq_epi8(next, _mm_load_si128(b + j))));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            mask &= ~((1u << (done - at)) - 1);
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t k = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (begins_at(p + k, n - k)) return true;
            }
            done = at + 16;
        }
        return false;
    }
#endif
    for (; i + 1 < n; ++i)
        if (pair_at(p + i) && begins_at(p + i, n - i)) return true;
    return false;
}

}  // namespace trelko
