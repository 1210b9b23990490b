#include "trelko/platform/textreader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Reading a text file: line by line as fgets reads it in text mode, through
// a large buffer.

namespace trelko {

namespace {

constexpr char kCtrlZ = 0x1A;

// The first line feed in [p, p + n), or n. May load up to 15 bytes past the end.
inline std::size_t first_lf(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (std::size_t i = 0; i < n; i += 16) {
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf)));
        if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    return n;
#else
    const void* at = std::memchr(p, '\n', n);
    return at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - p);
#endif
}

// How many Ctrl-Z bytes end [p, p + n).
std::size_t trailing_ctrl_z(const char* p, std::size_t n) {
    std::size_t k = 0;
    while (k < n && p[n - 1 - k] == kCtrlZ) ++k;
    return k;
}

}  // namespace

TextReader::TextReader(std::size_t buffer_size) : cap_(std::max<std::size_t>(buffer_size, 256)) {}

bool TextReader::open(const std::string& filename) {
    error_ = 0;
    if (const int err = source_.open(filename); err != 0) return refuse(err);
    rule_ = ctrl_z_;
    reset_buffer(0);
    return true;
}

void TextReader::reset_buffer(std::uint64_t offset) {
    eof_ = false;
    held_ = 0;
    pending_z_ = 0;
    pending_.clear();
    pending_at_ = 0;
    pos_ = end_ = 0;
    offset_ = offset;
    last_byte_ = -1;
    ++fills_;
    // Behind the buffer: room for the sixteen-byte loads of the line-end
    // search and of a whole line's copy from its last byte.
    if (!buf_) buf_ = std::make_unique<char[]>(cap_ + kReadSlack);
}

bool TextReader::open_part(const TextReader& file, std::uint64_t start, std::uint64_t stop) {
    error_ = 0;
    if (const int err = source_.open_part(file.source_, start, stop); err != 0) return refuse(err);
    rule_ = CtrlZ::ends_trailing;
    reset_buffer(start);
    return true;
}

bool TextReader::read_from(std::uint64_t offset) {
    if (!source_.seek(offset)) return false;
    reset_buffer(offset);
    return true;
}

std::size_t TextReader::read_raw(char* dst, std::size_t room, bool& ordinary) {
    ordinary = false;
    if (pending_z_ > 0) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(pending_z_, room));
        std::memset(dst, kCtrlZ, k);
        pending_z_ -= k;
        ordinary = true;
        return k;
    }
    if (pending_at_ < pending_.size()) {
        const std::size_t k = std::min(room, pending_.size() - pending_at_);
        std::memcpy(dst, pending_.data() + pending_at_, k);
        pending_at_ += k;
        if (pending_at_ == pending_.size()) {
            pending_.clear();
            pending_at_ = 0;
        }
        return k;
    }
    return source_.read(dst, room);
}

// The `got` bytes just read at end_ join the buffer, as the Ctrl-Z rule has them.
void TextReader::take(std::size_t got, bool ordinary) {
    char* fresh = buf_.get() + end_;
    if (rule_ == CtrlZ::ends_file) {
        if (const void* z = std::memchr(fresh, kCtrlZ, got)) {
            end_ += static_cast<std::size_t>(static_cast<const char*>(z) - fresh);
            eof_ = true;
            return;
        }
        end_ += got;
        return;
    }
    if (ordinary || source_.is_part()) {  // a part ends at a line end: its Ctrl-Z bytes are all ordinary
        end_ += got;
        return;
    }
    if (held_ > 0) {
        std::size_t i = 0;
        while (i < got && fresh[i] == kCtrlZ) ++i;
        if (i == got) {  // still nothing but Ctrl-Z bytes
            held_ += got;
            return;
        }
        // Something follows the held bytes: they are ordinary after all, and
        // go in before what was just read, as far as there is room.
        const std::size_t room = cap_ - end_ - got;
        if (held_ <= room) {
            const auto h = static_cast<std::size_t>(held_);
            std::memmove(fresh + h, fresh, got);
            std::memset(fresh, kCtrlZ, h);
            got += h;
            held_ = 0;
        } else {
            // No room for them: what was read waits behind them (ahead of
            // anything that was waiting already), and they come first.
            pending_.erase(0, pending_at_);
            pending_.insert(0, fresh, got);
            pending_at_ = 0;
            pending_z_ = held_;
            held_ = 0;
            bool known = false;
            const std::size_t now = read_raw(fresh, cap_ - end_, known);
            take(now, known);
            return;
        }
    }
    const std::size_t z = trailing_ctrl_z(fresh, got);
    held_ = z;
    end_ += got - z;
}

bool TextReader::fill() {
    if (eof_ || !source_.is_open()) return false;
    ++fills_;  // the buffered bytes move
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ >= cap_) return true;
    // Held Ctrl-Z bytes go in before whatever follows them: room is kept.
    std::size_t room = cap_ - end_;
    if (held_ > 0 && held_ < room) room -= static_cast<std::size_t>(held_);
    bool ordinary = false;
    const std::size_t got = read_raw(buf_.get() + end_, room, ordinary);
    if (got == 0) {
        eof_ = true;  // held Ctrl-Z bytes, if any, end the file
        held_ = 0;
        return true;
    }
    take(got, ordinary);
    if (end_ > 0) last_byte_ = static_cast<unsigned char>(buf_[end_ - 1]);
    return true;
}

bool TextReader::ensure(std::size_t n) {
    while (available() < n && !eof_) fill();
    return available() >= n;
}

// One read of at most `limit_chars` characters after translation, the line
// end included, from pos_, into `buffer`.
std::size_t TextReader::piece(std::size_t limit_chars, char* buffer) {
    ensure(limit_chars + 1);
    const std::size_t n = available();
    if (n == 0) return 0;
    char* r = buf_.get() + pos_;
    const std::size_t scan = std::min(n, limit_chars + 1);
    std::size_t len = std::min(n, limit_chars);  // characters handed out
    std::size_t raw = len;                       // bytes consumed
    bool crlf = false;
    if (const std::size_t i = first_lf(r, scan); i < scan) {
        if (i >= 1 && r[i - 1] == '\r') {  // CR LF is one character: always fits here
            crlf = true;
            len = i;
            raw = i + 1;
        } else if (i + 1 <= limit_chars) {
            len = i + 1;
            raw = i + 1;
        }
    }
    std::memcpy(buffer, r, len);
    if (crlf) buffer[len - 1] = '\n';
    buffer[len] = '\0';
    pos_ += raw;
    offset_ += raw;
    return len;
}

bool TextReader::gets(char* buffer, int limit, std::size_t* length) {
    if (!source_.is_open() || limit < 2) return false;
    const std::size_t n = piece(static_cast<std::size_t>(limit - 1), buffer);
    if (length != nullptr) *length = n;
    return n > 0;
}

std::size_t TextReader::text_length(const char* buffer, std::size_t raw) const { return ::strnlen(buffer, raw); }

}  // namespace trelko
