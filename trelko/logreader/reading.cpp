#include "trelko/logreader/logreader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/platform/bytes.hpp"

// The record logic: the scanner's and the body readers' reads, in the order
// a record has them, over the pieces the line cutter cuts. Every read
// stops at a line end at the latest, so the reading can stop at any line
// start and go on from there.

namespace trelko {

namespace {

constexpr std::size_t kScanChars = kScanLimit - 1;
constexpr std::size_t kBodyChars = kBodyLimit - 1;
constexpr std::string_view kLogged = "Logged:";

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

// Whether a body line (at most 89 characters, with readable bytes behind it
// as a KeptLine has) holds "New user added", and whether it holds "Logged:":
// one look for either first letter, sixteen places at a time.
inline void body_marks(std::string_view t, bool& newuser, bool& logged) {
    newuser = logged = false;
#if defined(__SSE2__)
    const char* const p = t.data();
    const std::size_t n = t.size();
    const __m128i big_n = _mm_set1_epi8('N'), big_l = _mm_set1_epi8('L');
    for (std::size_t k = 0; k + 7 <= n; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        auto at =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, big_n), _mm_cmpeq_epi8(b, big_l))));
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

}  // namespace

LogReader::LogReader(const Config& cfg, TextReader& fp)
    : own_rules_(std::in_place, cfg), rules_(&*own_rules_), cut_(fp) {}

LogReader::LogReader(const RejectRules& rules, TextReader& fp) : rules_(&rules), cut_(fp) {}

void LogReader::resume(const ReadState& state) {
    state_ = state;
    notifier_.resume(state.observed);
    record_in_state_ = state.step >= ReadState::Step::first_body;
    first_body_read_ = true;  // a reading pauses before the second body read only after a first one
    first_held_ = current_held_ = false;
    stop_ = Stop::none;
}

__attribute__((always_inline)) inline void LogReader::copy_out_held_lines() {
    if (first_held_) {
        first_.copy_to(state_.skipped);
        first_held_ = false;
    }
    if (current_held_) {
        current_.copy_to(record_->logoff);
        current_held_ = false;
    }
}

void LogReader::refill(std::size_t n) {
    copy_out_held_lines();
    notifier_.before_refill();
    cut_.refill(n);
}

// On to the next piece of 108 characters at most that begins with "----",
// which is taken; false at the end.
bool LogReader::find_separator() {
    for (;;) {
        if (cut_.must_refill(kScanChars)) refill(kScanChars + 1);
        if (cut_.available() == 0) return false;
        const bool found = cutting::dashes_at(cut_.position(), cut_.available());
        cut_.skip_piece(kScanChars);
        if (found) return true;
    }
}

// The log-off search over the last bytes there are: piece by piece.
bool LogReader::logoff_in_last() {
    BufferedPiece piece;
    for (bool began = cut_.at_line_start(); read(kBodyChars, piece); began = cut_.at_line_start()) {
        notifier_.body_piece(began, piece);
        hold_current(piece);
        if (holds(piece.text(), kLogged)) return true;
    }
    return false;
}

// No "Logged:" in [from, to), the rest of the buffer: the complete lines are
// passed over, the last piece of the last of them the current line.
void LogReader::pass_over_lines(const char* from, const char* to) {
    if (const char* const end = cut_.line_begin(from, to); end > from) {
        notifier_.body_lines(from, end, cut_.at_line_start());
        for (const char* q = cut_.line_begin(from, end - 1);;) {
            const BufferedPiece piece = cut_.piece_at(q, kBodyChars);
            if (q + piece.bytes() >= end) {
                hold_current(piece);
                break;
            }
            q += piece.bytes();
        }
        cut_.move_to(end, true);
    } else {
        // Within one long line: whole pieces, each with the line end out of reach.
        const std::size_t k = (cut_.available() - 1) / kBodyChars;
        notifier_.body_lines(from, from + 1, cut_.at_line_start());
        hold_current(cut_.piece_at(from + (k - 1) * kBodyChars, kBodyChars));
        cut_.move_to(from + k * kBodyChars, false);
    }
}

// On to the first piece of 89 characters at most that holds "Logged:"
// before any NUL: true with it the current line. False at the end, the
// last piece read the current line (unchanged when none was read).
bool LogReader::find_logoff() {
    for (;;) {
        if (cut_.must_refill(kBodyChars)) refill(kBodyChars + 1);
        if (cut_.available() == 0) return false;
        if (cut_.at_end()) return logoff_in_last();
        const char* const p = cut_.position();
        const char* const e = cut_.end();
        // A place of "Logged:" counts where a read would have it whole in one
        // piece: the pieces of a line (or of the rest of the line the search
        // began in) are 89 bytes each but the last, which holds the line end.
        for (const char* h = find_logged(p, e); h != nullptr; h = find_logged(h + 1, e)) {
            const auto off = static_cast<std::size_t>(h - cut_.line_begin(p, h)) % kBodyChars;
            if (off + kLogged.size() > kBodyChars) continue;
            const char* const start = h - off;
            if (cut_.may_hold_nul() && cutting::first_nul(start, off) < off) continue;
            const bool begins = start == p ? cut_.at_line_start() : start[-1] == '\n';
            notifier_.body_lines(p, start, cut_.at_line_start());
            cut_.move_to(start, begins);
            if (static_cast<std::size_t>(e - start) <= kBodyChars) {
                // The piece's end is not in the buffer yet: on from its start.
                if (cut_.available() <= kBodyChars) refill(kBodyChars + 1);
                return logoff_in_last();
            }
            BufferedPiece piece;
            cut_.cut_piece(kBodyChars, piece);
            notifier_.body_piece(begins, piece);
            end_with(piece);
            return true;
        }
        pass_over_lines(p, e);
    }
}

LogReader::Went LogReader::stop_here(RawRecord& raw) {
    if (cut_.paused()) {
        stop_ = Stop::pause;
        copy_out_held_lines();
        if (state_.step >= ReadState::Step::first_body) {
            state_.record = raw;
            record_in_state_ = true;
        }
        notifier_.at_pause();
        state_.observed = notifier_.places();
    } else {
        stop_ = Stop::end;
    }
    cut_.return_position();
    return Went::stopped;
}

__attribute__((always_inline)) inline LogReader::Went LogReader::end_record(RawRecord& raw, bool found) {
    copy_out_held_lines();
    // Decided at the log-off line, or where the log ended.
    notifier_.logoff(raw, found, found && ends_of_log_ == 0);
    state_.step = ReadState::Step::separator;
    ++accepted_;
    cut_.return_position();
    return Went::record;
}

LogReader::Went LogReader::seek_separator(RawRecord& raw) {
    if (!find_separator()) return stop_here(raw);
    state_.step = ReadState::Step::header;
    if (marks_.taken({cut_.offset_of(cut_.position()), accepted_, headers_})) {
        stop_ = Stop::at_mark;
        cut_.return_position();
        return Went::stopped;
    }
    return Went::next_step;
}

LogReader::Went LogReader::read_header(RawRecord& raw) {
    BufferedPiece piece;
    if (!read(kScanChars, piece)) return stop_here(raw);
    ++headers_;
    // A rejected header line is copied only for an observer.
    const bool out = rules_->rejected_text(piece.text(), piece.ends_line());
    if (!out || notifier_.on()) piece.copy_to(raw.header);
    notifier_.header(piece, raw.header, out ? rules_ : nullptr);
    if (out) {
        state_.step = ReadState::Step::separator;
        return Went::passed_over;
    }
    raw.newuser = false;
    notifier_.header_is_current();
    state_.step = ReadState::Step::first_body;
    return Went::next_step;
}

// Passed over; it stands for the second if the log ends before that.
LogReader::Went LogReader::read_first_body(RawRecord& raw) {
    const bool began = cut_.at_line_start();
    BufferedPiece piece;
    first_body_read_ = read(kBodyChars, piece);
    if (!first_body_read_) {
        if (cut_.paused()) return stop_here(raw);
        ++ends_of_log_;
    } else {
        notifier_.body_piece(began, piece);
        first_ = piece;
        first_held_ = true;
        notifier_.current_line_at(piece.data());
    }
    state_.step = ReadState::Step::second_body;
    return Went::next_step;
}

LogReader::Went LogReader::read_second_body(RawRecord& raw) {
    const bool began = cut_.at_line_start();
    BufferedPiece piece;
    bool logged = false;
    if (read(kBodyChars, piece)) {
        first_held_ = false;
        notifier_.body_piece(began, piece);
        body_marks(piece.text(), raw.newuser, logged);
        if (logged) {
            end_with(piece);  // the second body line is the log-off line
            return end_record(raw, true);
        }
        hold_current(piece);
    } else {
        if (cut_.paused()) return stop_here(raw);
        ++ends_of_log_;  // a read that fails leaves the line as it was
        if (!first_body_read_)
            raw.logoff = raw.header;  // the current line is still the header line
        else if (first_held_)
            first_.copy_to(raw.logoff);
        else
            raw.logoff = state_.skipped;
        first_held_ = false;
        body_marks(raw.logoff.view(), raw.newuser, logged);
        if (logged) return end_record(raw, true);
    }
    state_.step = ReadState::Step::logoff;
    return Went::next_step;
}

LogReader::Went LogReader::read_to_logoff(RawRecord& raw) {
    if (find_logoff()) return end_record(raw, true);
    if (cut_.paused()) return stop_here(raw);
    return end_record(raw, false);  // the end of the log: the current line ends the record
}

bool LogReader::next(RawRecord& raw) {
    using Step = ReadState::Step;
    ends_of_log_ = 0;
    if (stop_ == Stop::end) return false;
    stop_ = Stop::none;
    if (record_in_state_) {
        raw = state_.record;
        record_in_state_ = false;
    }
    record_ = &raw;
    cut_.follow_file();
    // Each step goes on to the next, in the order of a record, unless it
    // returns: a rejected header line begins the search for a separator anew.
    for (;;) {
        Went went = Went::next_step;
        switch (state_.step) {
            case Step::separator:
                if ((went = seek_separator(raw)) != Went::next_step) break;
                [[fallthrough]];
            case Step::header:
                if ((went = read_header(raw)) != Went::next_step) break;
                [[fallthrough]];
            case Step::first_body:
                if ((went = read_first_body(raw)) != Went::next_step) break;
                [[fallthrough]];
            case Step::second_body:
                if ((went = read_second_body(raw)) != Went::next_step) break;
                [[fallthrough]];
            case Step::logoff: went = read_to_logoff(raw); break;
        }
        if (went != Went::passed_over) return went == Went::record;
    }
}

}  // namespace trelko
