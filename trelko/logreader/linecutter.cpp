#include "trelko/logreader/linecutter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The line cutter's index of the line feeds, made once a fill: a bit for each
// byte, sixty-four bytes a word, with AVX2 or AVX-512 where the processor
// has them.

namespace trelko {

namespace {

// The line feeds of [p, p + n) a bit each into `bits` (bit i of word w for
// p[64 w + i]), none past the end; returns whether a NUL is among the bytes.
bool index_plain(const char* p, std::size_t n, std::uint64_t* bits) {
    bool nul = false;
    for (std::size_t w = 0; w * 64 < n; ++w) {
        std::uint64_t word = 0;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        __m128i zeros = zero;
        for (int k = 0; k < 4; ++k) {
            const __m128i block =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * w + 16 * static_cast<unsigned>(k)));
            word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
                    << (16 * k);
            zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(block, zero));
        }
        const std::size_t left = n - 64 * w;
        if (left < 64) {
            const std::uint64_t keep = (std::uint64_t{1} << left) - 1;
            word &= keep;
            if ((static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(zeros))) != 0))
                nul = nul || std::memchr(p + 64 * w, '\0', left) != nullptr;
        } else if (_mm_movemask_epi8(zeros) != 0) {
            nul = true;
        }
#else
        const std::size_t left = std::min<std::size_t>(64, n - 64 * w);
        for (std::size_t i = 0; i < left; ++i) {
            if (p[64 * w + i] == '\n') word |= std::uint64_t{1} << i;
            nul = nul || p[64 * w + i] == '\0';
        }
#endif
        bits[w] = word;
    }
    return nul;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool index_avx2(const char* p, std::size_t n, std::uint64_t* bits) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    __m256i zeros = zero;
    std::size_t w = 0;
    for (; 64 * w + 64 <= n; ++w) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * w + 32));
        bits[w] = static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
                  static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf))))
                      << 32;
        zeros = _mm256_or_si256(zeros, _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)));
    }
    bool nul = _mm256_movemask_epi8(zeros) != 0;
    if (64 * w < n) nul = index_plain(p + 64 * w, n - 64 * w, bits + w) || nul;
    return nul;
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) bool index_avx512(const char* p, std::size_t n, std::uint64_t* bits) {
    const __m512i lf = _mm512_set1_epi8('\n');
    std::uint64_t zeros = 0;
    std::size_t w = 0;
    for (; 64 * w + 64 <= n; ++w) {
        const __m512i v = _mm512_loadu_si512(p + 64 * w);
        bits[w] = _mm512_cmpeq_epi8_mask(v, lf);
        zeros |= _mm512_testn_epi8_mask(v, v);
    }
    if (const std::size_t left = n - 64 * w; left > 0) {
        // The last bytes alone: the rest of the word reads as bytes that are neither.
        const std::uint64_t keep = (std::uint64_t{1} << left) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(keep, p + 64 * w);
        bits[w] = _mm512_cmpeq_epi8_mask(v, lf);
        zeros |= _mm512_testn_epi8_mask(v, v) & keep;
    }
    return zeros != 0;
}
#endif

std::vector<cutting::IndexFn> ways() {
    std::vector<cutting::IndexFn> all = {index_plain};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) all.push_back(index_avx2);
    if (__builtin_cpu_supports("avx512bw")) all.push_back(index_avx512);
#endif
    return all;
}

// The widest the processor has.
const cutting::IndexFn index_bytes = ways().back();

}  // namespace

std::vector<cutting::IndexFn> cutting::index_ways() { return ways(); }

void LineCutter::refill(std::size_t n) {
    if (counting_) count_to(offset_of(pos_));  // the bytes up to here leave the buffer
    return_position();
    fp_.want(n);
    follow_file();
}

void LineCutter::index_buffer() {
    base_ = pos_ = fp_.buffered_data();
    base_offset_ = fp_.offset();
    const std::size_t n = fp_.buffered();
    end_ = base_ + n;
    at_end_ = fp_.at_end();
    // Three words to spare: a search may look that far past the end.
    if (index_words_.size() < n / 64 + 4) index_words_.resize(n / 64 + 4);
    index_ = index_words_.data();
    maybe_nul_ = index_bytes(base_, n, index_);
    cursor_at_ = ~std::size_t{0};
    std::fill(index_words_.begin() + static_cast<std::ptrdiff_t>((n + 63) / 64), index_words_.end(), 0);
    indexed_fill_ = fp_.fills();
}

}  // namespace trelko
