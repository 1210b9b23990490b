// The line cutter: the activity log's lines cut straight out of the file's
// read buffer, exactly as fgets would read them (TextReader's gets), and
// given out as views, without being copied.
//
// A read of at most n characters takes the bytes up to and including the
// next line feed, or the first n characters of a longer line, whose rest
// comes in further pieces, each a line of its own. CR LF is one line end and
// counts as one character; a lone CR is an ordinary character. The text of
// a piece ends at its first NUL.
//
// The cutter indexes the line feeds of the buffered bytes, a bit each, once
// a fill: the reads find their line ends there without looking at bytes. A
// piece comes as a BufferedPiece, a view of the buffer that holds until the
// cutter refills: cut_piece() moves on within the buffer and never refills, and
// whoever calls refill() first copies what it still needs (copy_to). All of
// the per-line path is inline here; only a refill leaves this header.
//
// It also counts line feeds, when asked to, from the start of the reading:
// the count follows the reads through the index and catches up before every
// refill, so a count never looks at a byte twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/logreader/record.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// Builds that check the standard library's indexes check the views too: a
// view used after its bytes moved is a fault no sanitizer sees, since the
// bytes are moved, not freed, and most often still there.
#if defined(_GLIBCXX_ASSERTIONS)
#define TRELKO_CHECK_VIEWS 1
#endif

class LineCutter;

// One read's piece, as a view of the read buffer: valid until the cutter
// that cut it refills, when the bytes move. copy_to keeps it for longer.
class BufferedPiece {
public:
    const char* data() const { return checked(at_); }
    // The text of the read, without its line end, up to its first NUL.
    std::string_view text() const { return {checked(at_), text_}; }
    // Whether the text is followed by its line end: the read reached the
    // line feed, and no NUL cut the text short. Kept, the line end is "\n".
    bool ends_line() const { return line_end_; }
    // The bytes of the log the read consumed, line end included.
    std::size_t bytes() const { return bytes_; }
    // The piece as the reader keeps it: its text, and "\n" when it ends a line.
    void copy_to(KeptLine& line) const { line.assign(checked(at_), text_, line_end_); }

private:
    friend class LineCutter;
#if defined(TRELKO_CHECK_VIEWS)
    const char* checked(const char* p) const;
    const LineCutter* cutter_ = nullptr;
    std::uint64_t fill_ = 0;  // the cutter's fill it was cut from
#else
    static const char* checked(const char* p) { return p; }
#endif
    const char* at_ = nullptr;
    std::uint32_t text_ = 0;
    std::uint32_t bytes_ = 0;
    bool line_end_ = false;
};

class LineCutter {
public:
    // Reads `fp` from where it stands.
    explicit LineCutter(TextReader& fp) : fp_(fp) {}
    LineCutter(const LineCutter&) = delete;
    LineCutter& operator=(const LineCutter&) = delete;

    // ----- the buffer as the reads see it
    const char* position() const { return pos_; }
    const char* end() const { return end_; }
    std::size_t available() const { return static_cast<std::size_t>(end_ - pos_); }
    // Nothing more will come into the buffer: the end of the log, or of the part.
    bool at_end() const { return at_end_; }
    // Whether the end met is the end of the part being read (TextReader::paused).
    bool paused() const { return fp_.paused(); }
    // Whether a line begins at the read position.
    bool at_line_start() const { return line_start_; }
    // Whether a NUL may be among the buffered bytes.
    bool may_hold_nul() const { return maybe_nul_; }
    std::uint64_t offset_of(const char* p) const { return base_offset_ + static_cast<std::uint64_t>(p - base_); }

    // Whether a read of `chars` characters (up to 127) must refill first:
    // the buffer may end inside it.
    bool must_refill(std::size_t chars) const { return available() <= chars && !at_end_; }
    // Gives the read position back to the file and brings in at least `n`
    // bytes from there (n up to TextReader::kReadSlack) where the file has
    // them. Every piece and place given out before is stale after it.
    void refill(std::size_t n);
    // Takes up the buffer anew if the file refilled it since the last read.
    void follow_file() {
        if (fp_.fills() != indexed_fill_) index_buffer();
    }
    // Gives the read position back to the file.
    void return_position() { fp_.advance(static_cast<std::size_t>(pos_ - fp_.buffered_data())); }

    // One read of at most `chars` characters, as fgets makes it, from the
    // bytes in the buffer (refill first where must_refill says so); false at
    // the end of the log or of the part.
    __attribute__((always_inline)) bool cut_piece(std::size_t chars, BufferedPiece& piece) {
        return cut<true>(chars, &piece);
    }
    // The same read when only the read position matters: no piece is made,
    // and a line's CR and NUL go unlooked at.
    __attribute__((always_inline)) bool skip_piece(std::size_t chars) { return cut<false>(chars, nullptr); }
    // The piece a read of at most `chars` characters would cut at `at`, in
    // the buffer, without moving the read position.
    BufferedPiece piece_at(const char* at, std::size_t chars) const;
    // Moves the read position on to `at`, in the buffer, a line start or not.
    void move_to(const char* at, bool line_start) {
        pos_ = at;
        line_start_ = line_start;
    }

    // The first line feed in [at, at + n) (n up to 128), or n.
    std::size_t next_line_feed(const char* at, std::size_t n) const;
    // The place after the last line feed in [from, at), or `from`.
    const char* line_begin(const char* from, const char* at) const;
    // Calls `told(s)` for every s in (from, to) that follows a line feed, in order.
    template <typename Told>
    void each_line_start(const char* from, const char* to, Told&& told) const;

    // ----- counting line feeds
    // Counts the line feeds from the read position on, `first_line` before it.
    void start_counting(std::uint64_t first_line) {
        counting_ = true;
        counted_lines_ = first_line;
        counted_to_ = fp_.offset();
    }
    void stop_counting() { counting_ = false; }
    bool counting() const { return counting_; }
    // The line feeds before `offset`, in the buffer and at or past the
    // place counted to: counted on to it.
    std::uint64_t count_to(std::uint64_t offset) {
        if (offset > counted_to_) {
            counted_lines_ += line_feeds_in(counted_to_ - base_offset_, offset - base_offset_);
            counted_to_ = offset;
        }
        return counted_lines_;
    }
    // The same for any `offset` in the buffer: taken back where the count
    // has passed it already.
    std::uint64_t lines_before(std::uint64_t offset) {
        if (offset >= counted_to_) return count_to(offset);
        return counted_lines_ - line_feeds_in(offset - base_offset_, counted_to_ - base_offset_);
    }
    // Where the line feeds were last counted: lines_counted() before counted_to().
    std::uint64_t counted_to() const { return counted_to_; }
    std::uint64_t lines_counted() const { return counted_lines_; }

private:
    // cut_piece, and with kMakePiece false skip_piece.
    template <bool kMakePiece>
    __attribute__((always_inline)) bool cut(std::size_t chars, BufferedPiece* piece);
    // Indexes the line feeds of the buffered bytes, and looks for a NUL.
    void index_buffer();
    // The line feeds of the index in [from, to), offsets in the buffer.
    std::uint64_t line_feeds_in(std::size_t from, std::size_t to) const;
    // The text of a piece up to its first NUL, where the buffer may hold one.
    void cut_at_nul(BufferedPiece& piece) const;
    // A piece at `at` of the buffer as it is now.
    void stamp(BufferedPiece& piece, const char* at) const {
        piece.at_ = at;
#if defined(TRELKO_CHECK_VIEWS)
        piece.cutter_ = this;
        piece.fill_ = indexed_fill_;
#endif
    }
#if defined(TRELKO_CHECK_VIEWS)
    friend class BufferedPiece;
#endif

    TextReader& fp_;
    // The line feeds of the buffered bytes, a bit each (bit i of word w for
    // base_[64 w + i]), with three words of zeros to spare past the end.
    std::vector<std::uint64_t> index_words_;
    std::uint64_t* index_ = nullptr;
    // The reads' line-feed cursor: cursor_bits_ holds the bits of word
    // cursor_word_ from buffer offset cursor_at_ on, and the index has none
    // between cursor_at_ and that word; cut() takes it up anew wherever the
    // read position (pos_ - base_) is not cursor_at_.
    std::size_t cursor_at_ = ~std::size_t{0};
    std::size_t cursor_word_ = 0;
    std::uint64_t cursor_bits_ = 0;
    // The buffer as the reads see it: the byte of bit 0, the read position,
    // the end, and whether more can come.
    const char* base_ = nullptr;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool at_end_ = false;
    bool line_start_ = true;
    std::uint64_t base_offset_ = 0;                   // the offset of base_ in the log
    std::uint64_t indexed_fill_ = ~std::uint64_t{0};  // the file's fill indexed
    bool maybe_nul_ = true;                           // a NUL may be among the buffered bytes
    bool counting_ = false;
    std::uint64_t counted_lines_ = 0;  // line feeds counted ...
    std::uint64_t counted_to_ = 0;     // ... up to this offset
};

// ----------------------------------------------------------------- inline --

#if defined(TRELKO_CHECK_VIEWS)
inline const char* BufferedPiece::checked(const char* p) const {
    if (cutter_ != nullptr && cutter_->indexed_fill_ != fill_) {
        std::fputs("kallobee: a view of the read buffer was used after the buffer moved\n", stderr);
        std::abort();
    }
    return p;
}
#endif

namespace cutting {

// The bits set in x, without a library call on processors where the
// compiler may not assume an instruction for it.
inline std::uint64_t ones(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * 0x0101010101010101ULL) >> 56;
}

// The ways of indexing the line feeds of [p, p + n) a bit each into `bits`
// (bit i of word w for p[64 w + i]), none past the end, each telling whether
// a NUL is among the bytes; `p` has 64 readable bytes behind the end. The
// cutter uses the widest the processor has; a test, every one it can run.
using IndexFn = bool (*)(const char* p, std::size_t n, std::uint64_t* bits);
std::vector<IndexFn> index_ways();

// Whether the `avail` bytes at `p` begin with "----", as a separator line does.
inline bool dashes_at(const char* p, std::size_t avail) { return avail >= 4 && std::memcmp(p, "----", 4) == 0; }

// The first NUL in [p, p + n) (n at most 128), or n. May load 15 bytes past the end.
inline std::size_t first_nul(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero)));
        if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
    return n;
#else
    return ::strnlen(p, n);
#endif
}

}  // namespace cutting

inline void LineCutter::cut_at_nul(BufferedPiece& piece) const {
    const std::size_t n = cutting::first_nul(piece.at_, piece.text_);
    if (n < piece.text_) {
        piece.text_ = static_cast<std::uint32_t>(n);
        piece.line_end_ = false;
    }
}

template <bool kMakePiece>
inline bool LineCutter::cut(std::size_t chars, BufferedPiece* piece) {
    const std::size_t avail = available();
    if (avail == 0) return false;
    const char* const at = pos_;
    if constexpr (kMakePiece) stamp(*piece, at);
    const std::size_t scan = std::min(avail, chars + 1);
    // The line feeds come one after the other from the cursor's word: most
    // reads need no more than its lowest bit.
    const auto pos = static_cast<std::size_t>(pos_ - base_);
    if (pos != cursor_at_) {
        cursor_word_ = pos / 64;
        cursor_bits_ = index_[cursor_word_] & (~std::uint64_t{0} << (pos % 64));
    }
    while (cursor_bits_ == 0 && (cursor_word_ + 1) * 64 < pos + scan) cursor_bits_ = index_[++cursor_word_];
    const std::size_t i =
        cursor_bits_ == 0
            ? scan
            : std::min(scan, cursor_word_ * 64 + static_cast<std::size_t>(__builtin_ctzll(cursor_bits_)) - pos);
    // The usual line ends within the limit; a CR LF may also just fit, the CR
    // the last character, standing for the line end. Where the next read
    // begins does not wait for the look at the byte before the line end.
    if (i < scan && (i < chars || at[i - 1] == '\r')) {
        if constexpr (kMakePiece) {
            const bool crlf = i >= 1 && at[i - 1] == '\r';  // CR LF is one character
            piece->text_ = static_cast<std::uint32_t>(crlf ? i - 1 : i);
            piece->bytes_ = static_cast<std::uint32_t>(i + 1);
            piece->line_end_ = true;
        }
        cursor_bits_ &= cursor_bits_ - 1;
        pos_ += i + 1;
        cursor_at_ = pos + i + 1;
        line_start_ = true;
    } else {
        const std::size_t n = std::min(avail, chars);
        if constexpr (kMakePiece) {
            piece->text_ = piece->bytes_ = static_cast<std::uint32_t>(n);
            piece->line_end_ = false;
        }
        pos_ += n;
        cursor_at_ = pos + n;
        line_start_ = false;
    }
    if constexpr (kMakePiece) {
        if (maybe_nul_) cut_at_nul(*piece);
    }
    return true;
}

inline BufferedPiece LineCutter::piece_at(const char* at, std::size_t chars) const {
    BufferedPiece piece;
    stamp(piece, at);
    const std::size_t n = std::min(static_cast<std::size_t>(end_ - at), chars + 1);
    const std::size_t i = next_line_feed(at, n);
    const std::size_t cut = std::min(n, chars);
    piece.text_ = piece.bytes_ = static_cast<std::uint32_t>(cut);
    if (i < n && i >= 1 && at[i - 1] == '\r') {
        piece.text_ = static_cast<std::uint32_t>(i - 1);
        piece.bytes_ = static_cast<std::uint32_t>(i + 1);
        piece.line_end_ = true;
    } else if (i < n && i + 1 <= chars) {
        piece.text_ = static_cast<std::uint32_t>(i);
        piece.bytes_ = static_cast<std::uint32_t>(i + 1);
        piece.line_end_ = true;
    }
    if (maybe_nul_) cut_at_nul(piece);
    return piece;
}

__attribute__((always_inline)) inline std::size_t LineCutter::next_line_feed(const char* at, std::size_t n) const {
    const auto pos = static_cast<std::size_t>(at - base_);
    const std::size_t w = pos / 64, shift = pos % 64;
    // The 64 bytes from `at` on in one word: most lines end within them.
    const std::uint64_t first = (index_[w] >> shift) | ((index_[w + 1] << 1) << (63 - shift));
    if (first != 0) return std::min(n, static_cast<std::size_t>(__builtin_ctzll(first)));
    const std::uint64_t second = (index_[w + 1] >> shift) | ((index_[w + 2] << 1) << (63 - shift));
    if (second != 0) return std::min(n, 64 + static_cast<std::size_t>(__builtin_ctzll(second)));
    return n;
}

__attribute__((always_inline)) inline const char* LineCutter::line_begin(const char* from, const char* at) const {
    const auto low = static_cast<std::size_t>(from - base_);
    auto pos = static_cast<std::size_t>(at - base_);
    while (pos > low) {
        const std::size_t w = (pos - 1) / 64;
        std::uint64_t bits = index_[w];
        if (const std::size_t top = pos - 64 * w; top < 64) bits &= (std::uint64_t{1} << top) - 1;
        if (bits != 0) {
            const std::size_t lf = 64 * w + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
            return lf + 1 > low ? base_ + lf + 1 : from;
        }
        pos = 64 * w;
    }
    return from;
}

template <typename Told>
void LineCutter::each_line_start(const char* from, const char* to, Told&& told) const {
    const auto pos = static_cast<std::size_t>(from - base_), end = static_cast<std::size_t>(to - base_);
    for (std::size_t w = pos / 64; w * 64 < end; ++w) {
        std::uint64_t bits = index_[w];
        if (w == pos / 64) bits &= ~std::uint64_t{0} << (pos % 64);
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t start = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)) + 1;
            if (start >= end) return;
            told(base_ + start);
        }
    }
}

inline std::uint64_t LineCutter::line_feeds_in(std::size_t from, std::size_t to) const {
    if (to <= from) return 0;
    const std::size_t first = from / 64, last = (to - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (to - 1) % 64);
    if (first == last) return cutting::ones(index_[first] & head & tail);
    std::uint64_t n = cutting::ones(index_[first] & head) + cutting::ones(index_[last] & tail);
    for (std::size_t w = first + 1; w < last; ++w) n += cutting::ones(index_[w]);
    return n;
}

}  // namespace trelko
