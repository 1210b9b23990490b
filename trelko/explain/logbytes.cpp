#include "trelko/explain/logbytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/logreader/logreader.hpp"

namespace trelko {

namespace {

constexpr std::size_t kWindow = 1 << 20;
constexpr std::size_t kAhead = 256;  // bytes a look at a line start may need

std::size_t count_line_feeds(const char* p, std::size_t n) {
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    // A byte counter a lane, summed before it can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

// The first i in [0, n) with p[i] a line feed and p[i + 1] a hyphen (p[n]
// readable), or n.
std::size_t find_lf_dash(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dash = _mm_set1_epi8('-');
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(b, dash))));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' && p[i + 1] == '-') return i;
    return n;
}

}  // namespace

LogBytes::LogBytes(const std::string& path) : buf_(std::make_unique<char[]>(kWindow + kAhead + 16)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

LogBytes::~LogBytes() {
    if (fd_ >= 0) ::close(fd_);
}

const char* LogBytes::window(std::uint64_t offset, std::size_t need, std::size_t* have) {
    if (offset < begin_ || offset + need > end_) {
        // Read anew from `offset`: as much as the window holds, or the file has.
        begin_ = end_ = offset;
        std::size_t got = 0;
        while (got < kWindow + kAhead) {
            const ssize_t n = ::pread(fd_, buf_.get() + got, kWindow + kAhead - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        end_ = begin_ + got;
        std::memset(buf_.get() + got, 0, 16);  // what a look past the end finds
    }
    *have = static_cast<std::size_t>(end_ - offset);
    return buf_.get() + (offset - begin_);
}

std::uint64_t LogBytes::line_of(std::uint64_t offset) {
    while (counted_to_ < offset) {
        std::size_t have = 0;
        const char* p = window(counted_to_, 1, &have);
        if (have == 0) break;  // the file ends before: the line stays the last one
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(have, offset - counted_to_));
        line_ += count_line_feeds(p, n);
        counted_to_ += n;
    }
    return line_;
}

std::uint64_t LogBytes::next_line_start(std::uint64_t from, std::uint64_t to) {
    if (from == 0) return 0;
    // A line begins at `from` when the byte before it is a line feed.
    std::uint64_t at = from - 1;
    while (at + 1 < to) {
        std::size_t have = 0;
        const char* p = window(at, 2, &have);
        if (have < 2) return to;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(have - 1, to - 1 - at));
        const std::size_t i = find_lf_dash(p, n);
        if (i < n) return at + i + 1;
        at += n;
    }
    return to;
}

bool LogBytes::begins_with_dashes(std::uint64_t offset) {
    std::size_t have = 0;
    const char* p = window(offset, 4, &have);
    return have >= 4 && std::memcmp(p, "----", 4) == 0;
}

std::string LogBytes::line_text(std::uint64_t offset, std::uint64_t* next) {
    std::size_t have = 0;
    const char* p = window(offset, kAhead, &have);
    const std::size_t limit = static_cast<std::size_t>(kScanLimit - 1);
    std::string text;
    std::size_t i = 0;
    bool ended = false;
    for (; i < have; ++i) {
        if (p[i] == '\n') {
            ended = true;
            break;
        }
        if (p[i] == '\r' && i + 1 < have && p[i + 1] == '\n') continue;
        if (text.size() < limit) text.push_back(p[i]);
    }
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (next != nullptr) {
        if (ended) {
            *next = offset + i + 1;
        } else {
            // A line longer than the window's look: on to its end.
            std::uint64_t at = offset + i;
            for (;;) {
                const char* q = window(at, 1, &have);
                if (have == 0) break;
                const void* lf = std::memchr(q, '\n', have);
                if (lf != nullptr) {
                    at += static_cast<std::uint64_t>(static_cast<const char*>(lf) - q) + 1;
                    break;
                }
                at += have;
            }
            *next = at;
        }
    }
    return text;
}

bool LogBytes::has_line_at(std::uint64_t offset) {
    std::size_t have = 0;
    window(offset, 1, &have);
    return have > 0;
}

std::uint64_t LogBytes::lines_in_all() {
    line_of(~std::uint64_t{0});
    // The last line counts when it holds a byte after the last line feed.
    std::size_t have = 0;
    if (counted_to_ == 0) return 0;
    const char* p = window(counted_to_ - 1, 1, &have);
    return (have >= 1 && p[0] != '\n') ? line_ : line_ - 1;
}

}  // namespace trelko
