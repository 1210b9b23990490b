#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/platform/bytes.hpp"
#include "trelko/platform/dosname.hpp"
#include "trelko/platform/textfile.hpp"

// Reading a text file: line by line as fgets reads it in text mode, through
// a large buffer, with searches that pass over the lines they do not want.

namespace trelko {

namespace {

constexpr char kCtrlZ = 0x1A;
// The stretch of the buffer whose line ends are looked at in one go; the
// buffer has as much room behind its end.
constexpr std::size_t kChunk = 64;

// The first NUL or Ctrl-Z in [p, p + n), or n.
std::size_t first_nul_or_ctrl_z(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    for (; i + 64 <= n; i += 64) {
        __m128i hits = zero;
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, ctrl_z)));
        }
        if (_mm_movemask_epi8(hits) != 0) break;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\0' || p[i] == kCtrlZ) return i;
    return n;
}

// Bit i set where p[i] is a line feed, for i from 0 to 63.
inline std::uint64_t lf_bits(const char* p) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
                << (16 * k);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (p[i] == '\n') bits |= std::uint64_t{1} << i;
    return bits;
#endif
}

}  // namespace



bool TextFile::open(const std::string& filename, std::string_view mode) {
    if (fd_ >= 0 || writer_) close();
    error_ = 0;
    reading_ = !mode.empty() && mode[0] == 'r';
    std::string name = resolve_name(filename);
    if (reading_) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return refuse(errno);
        struct stat st {};
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(fd);
            return refuse(err);
        }
        fd_ = fd;
        eof_ = false;
        has_nul_ = false;
        pos_ = end_ = 0;
        offset_ = 0;
        if (!buf_) buf_ = std::make_unique<char[]>(cap_ + kChunk);
        return true;
    }
    return open_for_writing(std::move(name), mode.find('b') != std::string_view::npos);
}

bool TextFile::fill() {
    if (eof_ || fd_ < 0 || !reading_) return false;
    lf_chunk_ = static_cast<std::size_t>(-1);  // the buffer changes under it
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < cap_) {
        const ssize_t n = ::read(fd_, buf_.get() + end_, cap_ - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // a read error counts as the end of the file
            eof_ = true;
            break;
        }
        char* fresh = buf_.get() + end_;
        const auto got = static_cast<std::size_t>(n);
        // One pass for both: a Ctrl-Z ends the file, a NUL ends the text of its line.
        std::size_t z = got;
        if (!has_nul_) {
            z = first_nul_or_ctrl_z(fresh, got);
            if (z < got && fresh[z] == '\0') has_nul_ = true;
        }
        if (has_nul_) {  // NULs seen: the Ctrl-Z alone is sought
            const void* cz = std::memchr(fresh, kCtrlZ, got);
            z = cz == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(cz) - fresh);
        }
        if (z < got) {
            end_ += z;
            eof_ = true;
            break;
        }
        end_ += got;
        break;
    }
    return true;
}

bool TextFile::ensure(std::size_t n) {
    while (available() < n && !eof_) fill();
    return available() >= n;
}

// One read of at most `limit_chars` characters after translation, the line
// end included, from pos_.
std::size_t TextFile::piece(std::size_t limit_chars, char* buffer) {
    ensure(limit_chars + 1);
    const std::size_t n = available();
    if (n == 0) return 0;
    char* r = buf_.get() + pos_;
    const std::size_t scan = std::min(n, limit_chars + 1);
    std::size_t len = std::min(n, limit_chars);  // characters handed out
    std::size_t raw = len;                       // bytes consumed
    bool crlf = false;
    if (const std::size_t lf = find_lf(pos_, scan); lf != static_cast<std::size_t>(-1)) {
        const std::size_t i = lf - pos_;
        if (i >= 1 && r[i - 1] == '\r') {  // CR LF is one character: always fits here
            crlf = true;
            len = i;
            raw = i + 1;
        } else if (i + 1 <= limit_chars) {
            len = i + 1;
            raw = i + 1;
        }
    }
    if (buffer == nullptr) {
        skip_at_ = pos_;
        skip_len_ = len;
        skip_crlf_ = crlf;
    } else {
#if defined(__SSE2__)
        // Sixteen bytes at a time where the rounded-up length still fits the
        // buffer (room for limit_chars + 1 bytes); the read buffer has room
        // behind its end for the last load.
        if (((len + 15) & ~std::size_t{15}) <= limit_chars + 1) {
            for (std::size_t k = 0; k < len; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k)));
        } else {
            std::memcpy(buffer, r, len);
        }
#else
        std::memcpy(buffer, r, len);
#endif
        if (crlf) buffer[len - 1] = '\n';
        buffer[len] = '\0';
    }
    pos_ += raw;
    offset_ += raw;
    last_len_ = len;
    return len;
}

// The first line feed in [from, from + count) of the buffer, or -1.
std::size_t TextFile::find_lf(std::size_t from, std::size_t count) {
    const std::size_t stop = from + count;
    for (std::size_t chunk = from & ~(kChunk - 1); chunk < stop; chunk += kChunk) {
        if (chunk != lf_chunk_) {
            lf_bits_ = lf_bits(buf_.get() + chunk);
            lf_chunk_ = chunk;
        }
        std::uint64_t bits = lf_bits_;
        if (chunk < from) bits &= ~std::uint64_t{0} << (from - chunk);
        if (bits != 0) {
            const std::size_t at = chunk + static_cast<std::size_t>(__builtin_ctzll(bits));
            return at < stop ? at : static_cast<std::size_t>(-1);
        }
    }
    return static_cast<std::size_t>(-1);
}

bool TextFile::skip(int limit) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    return piece(static_cast<std::size_t>(limit - 1), nullptr) > 0;
}

std::size_t TextFile::recall_skipped(char* buffer) const {
    std::memcpy(buffer, buf_.get() + skip_at_, skip_len_);
    if (skip_crlf_) buffer[skip_len_ - 1] = '\n';
    buffer[skip_len_] = '\0';
    return skip_len_;
}

bool TextFile::gets(char* buffer, int limit, std::size_t* length) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    const std::size_t n = piece(static_cast<std::size_t>(limit - 1), buffer);
    if (length != nullptr) *length = n;
    return n > 0;
}

std::size_t TextFile::text_length(const char* buffer, std::size_t raw) const {
    return has_nul_ ? ::strnlen(buffer, raw) : raw;
}

bool TextFile::read_line(std::string& line) {
    line.clear();
    char buffer[256];
    std::size_t n = 0;
    while (gets(buffer, sizeof buffer, &n)) {
        line.append(buffer, n);
        if (buffer[n - 1] == '\n') break;
    }
    return !line.empty();
}

template <bool starting>
bool TextFile::seek(std::string_view pattern, int limit, char* buffer) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    const auto L = static_cast<std::size_t>(limit - 1);
    // Fast path: search the buffer for the pattern and check that the place
    // found is where a read would put it (the start of a piece, or wholly
    // inside one piece, before any NUL). Lines without the pattern are passed
    // over whole.
    while (!eof_ || available() > 0) {
        ensure(L + 1);
        if (eof_) break;  // the last buffer of the file goes the plain way
        char* const base = buf_.get() + pos_;
        // The usual case of a separator: the very next line.
        if (starting && pattern.size() <= L && std::memcmp(base, pattern.data(), pattern.size()) == 0)
            return piece(L, buffer) > 0;
        char* const stop = buf_.get() + end_;
        char* seg = base;      // start of the segment (line, or where reading resumed)
        char* scanned = base;  // line ends are known up to here
        char* from = base;
        while (from < stop) {
            char* c = const_cast<char*>(find_bytes(from, stop, pattern));
            if (c == nullptr) break;
            if (c > scanned) {
                if (c[-1] == '\n')  // the usual case: the pattern begins a line
                    seg = c;
                else if (auto* nl = static_cast<char*>(::memrchr(scanned, '\n', static_cast<std::size_t>(c - scanned))))
                    seg = nl + 1;
            }
            scanned = c;
            const auto off = static_cast<std::size_t>(c - seg);
            // Where in its piece the place stands (most lines are one piece).
            const std::size_t piece_off = off < L ? off : off % L;
            char* const start = c - piece_off;
            bool hit;
            if constexpr (starting) {
                hit = piece_off == 0;
            } else {
                hit = piece_off + pattern.size() <= L &&
                      !(has_nul_ && std::memchr(start, '\0', static_cast<std::size_t>(c - start)) != nullptr);
            }
            if (hit) {
                offset_ += static_cast<std::uint64_t>(start - base);
                pos_ = static_cast<std::size_t>(start - buf_.get());
                return piece(L, buffer) > 0;
            }
            from = c + 1;
        }
        // Nothing here: pass over the complete lines, reading the last of them
        // the plain way, so that it is the last line read if the file ends
        // without a match.
        std::size_t skip = 0;
        if (auto* nl = static_cast<char*>(::memrchr(base, '\n', available()))) {
            auto* before = static_cast<char*>(::memrchr(base, '\n', static_cast<std::size_t>(nl - base)));
            const std::size_t line_start = before == nullptr ? 0 : static_cast<std::size_t>(before + 1 - base);
            skip = static_cast<std::size_t>(nl + 1 - base);
            pos_ += line_start;
            offset_ += line_start;
            skip -= line_start;
        } else if (const std::size_t k = (available() - 1) / L; k > 0) {
            // whole pieces of one long line
            pos_ += (k - 1) * L;
            offset_ += (k - 1) * L;
            skip = L;
        }
        const std::uint64_t target = offset_ + skip;
        while (offset_ < target && gets(buffer, limit)) {
        }
        if (skip == 0) fill();
    }
    // The end of the file: line by line, leaving the last line read in buffer.
    char scratch[256];
    if (buffer == nullptr) buffer = scratch;
    while (gets(buffer, limit)) {
        const std::string_view text(buffer);
        if (starting ? text.substr(0, pattern.size()) == pattern : text.find(pattern) != std::string_view::npos)
            return true;
    }
    return false;
}

bool TextFile::seek_starting(std::string_view prefix, int limit, char* buffer) {
    return seek<true>(prefix, limit, buffer);
}

bool TextFile::seek_containing(std::string_view text, int limit, char* buffer) {
    return seek<false>(text, limit, buffer);
}

}  // namespace trelko
