// Byte searches over short texts: a line, a header. Inline and sixteen bytes
// at a time, since most of what the log reader searches is a few dozen bytes
// long, where a library call costs more than the search.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelko {

// A buffer searched with these functions has this much room behind the
// bytes searched: up to 15 bytes past the end may be loaded, never counted.
inline constexpr std::size_t kSlack = 16;

// The first `c` in [p, p + n), or null. The first 128 bytes are searched
// inline, the rest, if it comes to that, by the library.
inline const char* scan_byte(const char* p, std::size_t n, char c) {
#if defined(__SSE2__)
    const std::size_t near = n < 128 ? n : 128;
    const __m128i wanted = _mm_set1_epi8(c);
    for (std::size_t i = 0; i < near; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        if (near - i < 16) mask &= (1u << (near - i)) - 1;
        if (mask != 0) return p + i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (n == near) return nullptr;
    return static_cast<const char*>(std::memchr(p + near, c, n - near));
#else
    return static_cast<const char*>(std::memchr(p, c, n));
#endif
}

// The first place of `pattern` (not empty) in [from, stop), or null.
inline const char* find_bytes(const char* from, const char* stop, std::string_view pattern) {
    const std::size_t m = pattern.size();
    while (static_cast<std::size_t>(stop - from) >= m) {
        const char* c = scan_byte(from, static_cast<std::size_t>(stop - from) - m + 1, pattern[0]);
        if (c == nullptr) return nullptr;
        std::size_t k = 1;
        while (k < m && c[k] == pattern[k]) ++k;
        if (k == m) return c;
        from = c + 1;
    }
    return nullptr;
}

// Whether `text`, which has kSlack bytes of room behind it, holds `part`.
inline bool holds(std::string_view text, std::string_view part) {
    return find_bytes(text.data(), text.data() + text.size(), part) != nullptr;
}

}  // namespace trelko
