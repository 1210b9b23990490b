#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "trelko/logreader/logreader.hpp"

// The reading itself: the scanner's and the body readers' reads, cut
// straight out of the read buffer. Every read stops at a line end at the
// latest, so the reading can stop at any line start and go on from there.

namespace trelko {

namespace {

constexpr std::size_t kScanChars = kScanLimit - 1;
constexpr std::size_t kBodyChars = kBodyLimit - 1;
constexpr std::string_view kLogged = "Logged:";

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
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64 * w + 16 * static_cast<unsigned>(k)));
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

using IndexFn = bool (*)(const char*, std::size_t, std::uint64_t*);

IndexFn pick_index() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return index_avx2;
#endif
    return index_plain;
}

const IndexFn index_bytes = pick_index();

// Whether [p, p + n) holds a NUL (n at most 128). May load 15 bytes past the end.
inline bool has_nul(const char* p, std::size_t n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero)));
        if (n - i < 16) mask &= (1u << (n - i)) - 1;
        if (mask != 0) return true;
    }
    return false;
#else
    return std::memchr(p, '\0', n) != nullptr;
#endif
}

// The first place at or after `from` where "Logged:" begins wholly before
// `stop`, or null.
inline const char* find_logged(const char* from, const char* stop) {
    if (stop - from < 7) return nullptr;
    const char* const last = stop - 7;  // the last place it can begin
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8('L');
    const __m128i colon = _mm_set1_epi8(':');
    for (const char* p = from; p <= last; p += 16) {
        // 'L' here and ':' six on: rare enough that each is checked whole.
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first);
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), colon);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b)));
        if (last - p < 15) mask &= (2u << (last - p)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const char* c = p + __builtin_ctz(mask);
            if (std::memcmp(c + 1, "ogged", 5) == 0) return c;
        }
    }
    return nullptr;
#else
    return find_bytes(from, stop, kLogged);
#endif
}

// Whether a body line (at most 89 characters, with room behind it as a
// KeptLine has) holds "New user added", and whether it holds "Logged:":
// one look for either first letter, sixteen places at a time.
inline void body_marks(std::string_view t, bool& newuser, bool& logged) {
    newuser = logged = false;
#if defined(__SSE2__)
    const char* const p = t.data();
    const std::size_t n = t.size();
    const __m128i big_n = _mm_set1_epi8('N'), big_l = _mm_set1_epi8('L');
    for (std::size_t k = 0; k + 7 <= n; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        auto at = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, big_n), _mm_cmpeq_epi8(b, big_l))));
        if (n - k < 16) at &= (1u << (n - k)) - 1;
        for (; at != 0; at &= at - 1) {
            const std::size_t i = k + static_cast<std::size_t>(__builtin_ctz(at));
            if (p[i] == 'N')
                newuser = newuser || (i + 14 <= n && std::memcmp(p + i + 1, "ew user added", 13) == 0);
            else
                logged = logged || (i + 7 <= n && std::memcmp(p + i + 1, "ogged:", 6) == 0);
        }
    }
#else
    newuser = holds(t, "New user added");
    logged = holds(t, kLogged);
#endif
}

// The bits set in x, without a library call on processors where the
// compiler may not assume an instruction for it.
inline std::uint64_t ones(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (x * 0x0101010101010101ULL) >> 56;
}

inline bool dashes_at(const char* p, std::size_t avail) { return avail >= 4 && std::memcmp(p, "----", 4) == 0; }

}  // namespace

LogReader::LogReader(const Config& cfg, TextReader& fp) : own_rules_(std::in_place, cfg), rules_(&*own_rules_), fp_(fp) {}

LogReader::LogReader(const RejectRules& rules, TextReader& fp) : rules_(&rules), fp_(fp) {}

void LogReader::set_observer(ReadObserver* observer, std::uint64_t first_line) {
    observer_ = observer;
    event_lines_ = observer != nullptr && observer->wants_line_numbers();
    count_lines_ = event_lines_ || (observer != nullptr && observer->wants_line_anchors());
    lines_ = first_line;
    lines_to_ = fp_.offset();
}

void LogReader::resume(const ReadState& state) {
    state_ = state;
    hand_counted_ = true;  // counted by the reading that read it
    carry_ = state.step >= ReadState::Step::first_body;
    first_read_ = true;  // a reading pauses before the second body read only after a first one
    skip_kept_ = true;
    stop_ = Stop::none;
}

std::uint64_t LogReader::line_of(std::uint64_t offset) {
    // The line feeds between lines_to_ and `offset`, from the index: the
    // bytes from lines_to_ on are still in the buffer, since counting
    // catches up before every fill.
    const std::size_t from = lines_to_ - base_offset_, to = offset - base_offset_;
    if (to > from) {
        const std::size_t first = from / 64, last = (to - 1) / 64;
        const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (to - 1) % 64);
        if (first == last) {
            lines_ += ones(bits_[first] & head & tail);
        } else {
            std::uint64_t n = ones(bits_[first] & head) + ones(bits_[last] & tail);
            for (std::size_t w = first + 1; w < last; ++w) n += ones(bits_[w]);
            lines_ += n;
        }
        lines_to_ = offset;
    }
    return lines_;
}

std::uint64_t LogReader::line_feeds() { return count_lines_ ? line_of(offset_of(cur_)) : 0; }

// Keeps a piece read from the buffer.
inline void LogReader::keep(KeptLine& line, const char* at, std::size_t chars, bool crlf) const {
    if (nul_)
        line.keep_piece(at, chars, crlf);
    else
        line.keep_piece_plain(at, chars, crlf);
}

// The line at `at` is the line in hand now; its line number is worked out
// only if it ends the record (or before the buffer moves on).
inline void LogReader::hold(const char* at) {
    state_.hand_offset = offset_of(at);
    hand_counted_ = false;
}

std::uint64_t LogReader::hand_line() {
    if (!count_lines_ || hand_counted_) return state_.hand_line;
    if (state_.hand_offset >= lines_to_) {
        state_.hand_line = line_of(state_.hand_offset);
    } else {  // behind the count: the line feeds between taken off
        const std::uint64_t at = lines_;
        const std::uint64_t to = lines_to_;
        lines_to_ = state_.hand_offset;
        lines_ = 0;
        const std::uint64_t between = line_of(to);
        lines_ = at;
        lines_to_ = to;
        state_.hand_line = at - between;
    }
    hand_counted_ = true;
    return state_.hand_line;
}

void LogReader::refill(std::size_t n) {
    if (count_lines_) {
        hand_line();  // the hand's bytes leave the buffer
        line_of(offset_of(cur_));
    }
    commit();
    fp_.want(n);
    sync();
}

void LogReader::index() {
    base_ = cur_ = fp_.buffered_data();
    base_offset_ = fp_.offset();
    const std::size_t n = fp_.buffered();
    lim_ = base_ + n;
    at_end_ = fp_.at_end();
    // Three words to spare: a search may look that far past the end.
    if (lfs_.size() < n / 64 + 4) lfs_.resize(n / 64 + 4);
    bits_ = lfs_.data();
    nul_ = index_bytes(base_, n, bits_);
    lf_at_ = ~std::size_t{0};
    std::fill(lfs_.begin() + static_cast<std::ptrdiff_t>((n + 63) / 64), lfs_.end(), 0);
    indexed_fills_ = fp_.fills();
}

// The first line feed in [at, at + n) (n up to 128), or n.
__attribute__((always_inline)) inline std::size_t LogReader::next_lf(const char* at, std::size_t n) const {
    const auto pos = static_cast<std::size_t>(at - base_);
    const std::size_t w = pos / 64, shift = pos % 64;
    // The 64 bytes from `at` on in one word: most lines end within them.
    const std::uint64_t first = (bits_[w] >> shift) | ((bits_[w + 1] << 1) << (63 - shift));
    if (first != 0) return std::min(n, static_cast<std::size_t>(__builtin_ctzll(first)));
    const std::uint64_t second = (bits_[w + 1] >> shift) | ((bits_[w + 2] << 1) << (63 - shift));
    if (second != 0) return std::min(n, 64 + static_cast<std::size_t>(__builtin_ctzll(second)));
    return n;
}

// The place after the last line feed in [from, at), or `from`.
__attribute__((always_inline)) inline const char* LogReader::line_begin(const char* from, const char* at) const {
    const auto low = static_cast<std::size_t>(from - base_);
    auto pos = static_cast<std::size_t>(at - base_);
    while (pos > low) {
        const std::size_t w = (pos - 1) / 64;
        std::uint64_t bits = bits_[w];
        if (const std::size_t top = pos - 64 * w; top < 64) bits &= (std::uint64_t{1} << top) - 1;
        if (bits != 0) {
            const std::size_t lf = 64 * w + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
            return lf + 1 > low ? base_ + lf + 1 : from;
        }
        pos = 64 * w;
    }
    return from;
}

// One read of at most `chars` characters, as fgets makes it; false at the
// end of the log or of the part.
__attribute__((always_inline)) inline bool LogReader::take(std::size_t chars, Piece& piece, const char*& at) {
    if (avail() <= chars && !at_end_) refill(chars + 1);
    const std::size_t avail = this->avail();
    if (avail == 0) return false;
    at = cur_;
    const std::size_t scan = std::min(avail, chars + 1);
    // The line feeds come one after the other from the word in hand: most
    // reads need no more than its lowest bit.
    const auto pos = static_cast<std::size_t>(cur_ - base_);
    if (pos != lf_at_) {
        lf_w_ = pos / 64;
        lf_word_ = bits_[lf_w_] & (~std::uint64_t{0} << (pos % 64));
    }
    while (lf_word_ == 0 && (lf_w_ + 1) * 64 < pos + scan) lf_word_ = bits_[++lf_w_];
    const std::size_t i =
        lf_word_ == 0 ? scan : std::min(scan, lf_w_ * 64 + static_cast<std::size_t>(__builtin_ctzll(lf_word_)) - pos);
    if (i < chars && i < scan) {
        // The usual line, ending within the limit: where the next read
        // begins does not wait for the look at the byte before the line end.
        const bool crlf = i >= 1 && at[i - 1] == '\r';  // CR LF is one character
        piece = {crlf ? i : i + 1, i + 1, crlf};
        lf_word_ &= lf_word_ - 1;
        cur_ += i + 1;
        lf_at_ = pos + i + 1;
        line_start_ = true;
        return true;
    }
    piece = {std::min(avail, chars), std::min(avail, chars), false};
    if (i == chars && i < scan && at[i - 1] == '\r') piece = {i, i + 1, true};  // CR LF still fits
    line_start_ = i < scan && piece.raw == i + 1;
    if (line_start_) lf_word_ &= lf_word_ - 1;
    cur_ += piece.raw;
    lf_at_ = pos + piece.raw;
    return true;
}

// On to the next piece of 108 characters at most that begins with "----",
// which is taken; false at the end.
bool LogReader::find_separator() {
    for (;;) {
        if (avail() <= kScanChars && !at_end_) refill(kScanChars + 1);
        if (avail() == 0) return false;
        const bool found = dashes_at(cur_, avail());
        Piece piece{};
        const char* at = cur_;
        take(kScanChars, piece, at);
        if (found) return true;
    }
}

void LogReader::report_read_over(const char* from, const char* to, bool begins_line) {
    auto told = [&](const char* s) {
        if (!dashes_at(s, static_cast<std::size_t>(lim_ - s))) return;
        const std::uint64_t at = offset_of(s);
        const std::uint64_t line = event_lines_ ? line_of(at) : 0;
        observer_->read_over({at, line, state_.header_offset, event_lines_ ? at : lines_to_, event_lines_ ? line : lines_});
    };
    if (begins_line && from < to) told(from);
    // The other line starts: after each line feed the index has.
    const auto pos = static_cast<std::size_t>(from - base_), end = static_cast<std::size_t>(to - base_);
    for (std::size_t w = pos / 64; w * 64 < end; ++w) {
        std::uint64_t bits = bits_[w];
        if (w == pos / 64) bits &= ~std::uint64_t{0} << (pos % 64);
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t start = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)) + 1;
            if (start >= end) return;
            if (base_[start] == '-') told(base_ + start);
        }
    }
}

// The log-off search over the last bytes there are: piece by piece.
bool LogReader::logoff_in_last(RawRecord& raw) {
    Piece piece{};
    const char* at = cur_;
    for (bool begins = line_start_; take(kBodyChars, piece, at); begins = line_start_) {
        if (observer_ != nullptr && begins && dashes_at(at, piece.raw)) report_read_over(at, at + 1, true);
        keep(raw.logoff, at, piece.len, piece.crlf);
        hold(at);
        if (holds(raw.logoff.view(), kLogged)) return true;
    }
    return false;
}

// On to the first piece of 89 characters at most that holds "Logged:"
// before any NUL: true with it in raw.logoff. False at the end, the last
// piece read in raw.logoff (unchanged when none was read).
bool LogReader::find_logoff(RawRecord& raw) {
    for (;;) {
        if (avail() <= kBodyChars && !at_end_) refill(kBodyChars + 1);
        if (avail() == 0) return false;
        if (at_end_) return logoff_in_last(raw);
        const char* const p = cur_;
        const char* const e = lim_;
        // A place of "Logged:" counts where a read would have it whole in one
        // piece: the pieces of a line (or of the rest of the line the search
        // began in) are 89 bytes each but the last, which holds the line end.
        for (const char* h = find_logged(p, e); h != nullptr; h = find_logged(h + 1, e)) {
            const char* const line = line_begin(p, h);
            const auto off = static_cast<std::size_t>(h - line) % kBodyChars;
            if (off + kLogged.size() > kBodyChars) continue;
            const char* const start = h - off;
            if (nul_ && has_nul(start, off)) continue;
            const bool begins = start == p ? line_start_ : start[-1] == '\n';
            if (observer_ != nullptr) report_read_over(p, start, line_start_);
            if (static_cast<std::size_t>(e - start) <= kBodyChars) {
                // The piece's end is not in the buffer yet: on from its start.
                cur_ = start;
                line_start_ = begins;
                if (avail() <= kBodyChars) refill(kBodyChars + 1);
                return logoff_in_last(raw);
            }
            cur_ = start;
            line_start_ = begins;
            Piece piece{};
            const char* at = cur_;
            take(kBodyChars, piece, at);
            if (observer_ != nullptr && begins && dashes_at(at, piece.raw)) report_read_over(at, at + 1, true);
            keep(raw.logoff, at, piece.len, piece.crlf);
            hold(at);
            return true;
        }
        // None here: pass over the complete lines, the last piece of the last
        // of them kept as the line in hand.
        if (const char* const end = line_begin(p, e); end > p) {
            if (observer_ != nullptr) report_read_over(p, end, line_start_);
            const char* q = line_begin(p, end - 1);
            for (;;) {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - q), kBodyChars + 1);
                Piece piece{std::min(n, kBodyChars), std::min(n, kBodyChars), false};
                if (const std::size_t i = next_lf(q, n); i < n) {
                    if (i >= 1 && q[i - 1] == '\r')
                        piece = {i, i + 1, true};
                    else if (i + 1 <= kBodyChars)
                        piece = {i + 1, i + 1, false};
                }
                if (q + piece.raw >= end) {
                    keep(raw.logoff, q, piece.len, piece.crlf);
                    hold(q);
                    break;
                }
                q += piece.raw;
            }
            cur_ = end;
            line_start_ = true;
        } else {
            // Within one long line: whole pieces, each with the line end out of reach.
            const std::size_t k = (avail() - 1) / kBodyChars;
            if (observer_ != nullptr) report_read_over(p, p + 1, line_start_);
            keep(raw.logoff, p + (k - 1) * kBodyChars, kBodyChars, false);
            hold(p + (k - 1) * kBodyChars);
            cur_ += k * kBodyChars;
            line_start_ = false;
        }
    }
}

// next() could not go on: the end of the log, or of the part.
bool LogReader::stop_here(RawRecord& raw) {
    if (fp_.paused()) {
        stop_ = Stop::pause;
        if (state_.step >= ReadState::Step::first_body) {
            state_.record = raw;
            carry_ = true;
        }
        if (state_.step == ReadState::Step::second_body && !skip_kept_)
            keep(state_.skipped, skip_at_, skip_piece_.len, skip_piece_.crlf);
        if (count_lines_) {
            hand_line();
            line_of(offset_of(cur_));
        }
    } else {
        stop_ = Stop::end;
    }
    commit();
    return false;
}

bool LogReader::next(RawRecord& raw) {
    using Step = ReadState::Step;
    ends_of_log_ = 0;
    if (stop_ == Stop::end) return false;
    stop_ = Stop::none;
    if (carry_) {
        raw = state_.record;
        carry_ = false;
    }
    sync();
    Piece piece{};
    const char* at = cur_;
    for (;;) {
        switch (state_.step) {
            case Step::separator:
                if (!find_separator()) return stop_here(raw);
                state_.step = Step::header;
                if (marks_ != nullptr && marks_->size() < most_marks_)
                    marks_->push_back({offset_of(cur_), accepted_, headers_});
                if (meet_ != nullptr) {
                    const std::uint64_t here = offset_of(cur_);
                    while (meet_at_ < meet_->size() && (*meet_)[meet_at_].offset < here) ++meet_at_;
                    if (meet_at_ < meet_->size() && (*meet_)[meet_at_].offset == here) {
                        stop_ = Stop::met;
                        commit();
                        return false;
                    }
                }
                [[fallthrough]];
            case Step::header: {
                if (!take(kScanChars, piece, at)) return stop_here(raw);
                keep(raw.header, at, piece.len, piece.crlf);
                ++headers_;
                const bool out = rules_->rejected(raw.header.view());
                if (observer_ != nullptr) {
                    const std::uint64_t offset = offset_of(at);
                    const std::optional<Rejection> why = out ? rules_->rejection(raw.header.view()) : std::nullopt;
                    state_.header_offset = offset;
                    state_.header_line = event_lines_ ? line_of(offset) : 0;
                    observer_->header({offset, state_.header_line, raw.header.view(), why ? &*why : nullptr,
                                       event_lines_ ? offset : lines_to_, event_lines_ ? state_.header_line : lines_});
                }
                if (out) {
                    if (hook_ != nullptr) hook_->rejected(raw.header.view(), *rules_->rejection(raw.header.view()));
                    state_.step = Step::separator;
                    continue;
                }
                raw.newuser = false;
                state_.hand_offset = state_.header_offset;
                state_.hand_line = state_.header_line;
                hand_counted_ = true;
                state_.step = Step::first_body;
                [[fallthrough]];
            }
            case Step::first_body: {
                // Passed over; it stands for the second if the log ends before that.
                const bool begins = line_start_;
                first_read_ = take(kBodyChars, piece, at);
                if (!first_read_) {
                    if (fp_.paused()) return stop_here(raw);
                    ++ends_of_log_;
                } else {
                    if (observer_ != nullptr && begins && dashes_at(at, piece.raw)) report_read_over(at, at + 1, true);
                    skip_at_ = at;
                    skip_piece_ = piece;
                    skip_kept_ = false;
                    hold(at);
                }
                state_.step = Step::second_body;
                [[fallthrough]];
            }
            case Step::second_body: {
                if (first_read_ && !skip_kept_ && avail() <= kBodyChars && !at_end_) {
                    // The first body line leaves the buffer with the next fill.
                    keep(state_.skipped, skip_at_, skip_piece_.len, skip_piece_.crlf);
                    skip_kept_ = true;
                }
                const bool begins = line_start_;
                if (take(kBodyChars, piece, at)) {
                    if (observer_ != nullptr && begins && dashes_at(at, piece.raw)) report_read_over(at, at + 1, true);
                    keep(raw.logoff, at, piece.len, piece.crlf);
                    hold(at);
                } else {
                    if (fp_.paused()) return stop_here(raw);
                    ++ends_of_log_;  // a read that fails leaves the line as it was
                    if (!first_read_)
                        raw.logoff = raw.header;  // the line in hand is still the header line
                    else if (skip_kept_)
                        raw.logoff = state_.skipped;
                    else
                        keep(raw.logoff, skip_at_, skip_piece_.len, skip_piece_.crlf);
                }
                bool logged = false;
                body_marks(raw.logoff.view(), raw.newuser, logged);
                if (logged) break;  // the second body line is the log-off line
                state_.step = Step::logoff;
                [[fallthrough]];
            }
            case Step::logoff:
                if (!find_logoff(raw)) {
                    if (fp_.paused()) return stop_here(raw);
                    // The end of the log: the line in hand ends the record.
                    if (observer_ != nullptr)
                        observer_->logoff({state_.header_offset, state_.hand_offset, hand_line(), raw.logoff.view(),
                                           false, offset_of(cur_)});
                    state_.step = Step::separator;
                    ++accepted_;
                    commit();
                    return true;
                }
                break;
        }
        break;
    }
    if (observer_ != nullptr)
        observer_->logoff({state_.header_offset, state_.hand_offset, hand_line(), raw.logoff.view(), true,
                           ends_of_log_ > 0 ? offset_of(cur_) : state_.hand_offset});
    state_.step = Step::separator;
    ++accepted_;
    commit();
    return true;
}

}  // namespace trelko
