#include "trelko/logreader/logreader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/platform/bytes.hpp"

// The record logic: the scanner's and the body readers' reads, in the order
// a record has them, over the pieces the line cutter hands out. Every read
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

inline bool dashes_at(const char* p, std::size_t avail) { return avail >= 4 && std::memcmp(p, "----", 4) == 0; }

}  // namespace

LogReader::LogReader(const Config& cfg, TextReader& fp)
    : own_rules_(std::in_place, cfg), rules_(&*own_rules_), cut_(fp) {}

LogReader::LogReader(const RejectRules& rules, TextReader& fp) : rules_(&rules), cut_(fp) {}

void LogReader::set_observer(ReadObserver* observer, std::uint64_t first_line) {
    observer_ = observer;
    event_lines_ = observer != nullptr && observer->wants_line_numbers();
    if (event_lines_ || (observer != nullptr && observer->wants_line_anchors()))
        cut_.start_counting(first_line);
    else
        cut_.stop_counting();
}

void LogReader::resume(const ReadState& state) {
    state_ = state;
    hand_counted_ = true;  // counted by the reading that read it
    record_carried_ = state.step >= ReadState::Step::first_body;
    first_body_read_ = true;  // a reading pauses before the second body read only after a first one
    first_held_ = hand_held_ = false;
    stop_ = Stop::none;
}

std::uint64_t LogReader::hand_line() {
    if (!cut_.counting() || hand_counted_) return state_.hand_line;
    state_.hand_line = cut_.lines_before(state_.hand_offset);
    hand_counted_ = true;
    return state_.hand_line;
}

inline void LogReader::copy_out_held_lines() {
    if (first_held_) {
        first_.copy_to(state_.skipped);
        first_held_ = false;
    }
    if (hand_held_) {
        hand_.copy_to(record_->logoff);
        hand_held_ = false;
    }
}

void LogReader::refill(std::size_t n) {
    copy_out_held_lines();
    if (cut_.counting()) hand_line();  // the hand's bytes leave the buffer
    cut_.refill(n);
}

void LogReader::report_read_over(const char* from, const char* to, bool begins_line) {
    auto told = [&](const char* s) {
        if (!dashes_at(s, static_cast<std::size_t>(cut_.end() - s))) return;
        const std::uint64_t at = cut_.offset_of(s);
        const std::uint64_t line = event_lines_ ? cut_.count_to(at) : 0;
        const Anchor a = anchor(at, line);
        observer_->read_over(
            {.offset = at, .line = line, .by = state_.header_offset, .anchor = a.at, .anchor_line = a.line});
    };
    if (begins_line && from < to) told(from);
    cut_.each_line_start(from, to, [&](const char* s) {
        if (*s == '-') told(s);
    });
}

inline void LogReader::check_read_over(bool began_line, const BufferedPiece& piece) {
    if (observer_ != nullptr && began_line && dashes_at(piece.data(), piece.bytes()))
        report_read_over(piece.data(), piece.data() + 1, true);
}

void LogReader::tell_header(const RawRecord& raw, const BufferedPiece& piece, bool out) {
    const std::uint64_t offset = cut_.offset_of(piece.data());
    const std::optional<Rejection> why = out ? rules_->rejection(raw.header.view()) : std::nullopt;
    state_.header_offset = offset;
    state_.header_line = event_lines_ ? cut_.count_to(offset) : 0;
    const Anchor a = anchor(offset, state_.header_line);
    observer_->header({.offset = offset,
                       .line = state_.header_line,
                       .text = raw.header.view(),
                       .rejected = why ? &*why : nullptr,
                       .anchor = a.at,
                       .anchor_line = a.line});
}

__attribute__((always_inline)) inline void LogReader::tell_logoff(const RawRecord& raw, bool found, std::uint64_t at) {
    observer_->logoff({.header = state_.header_offset,
                       .offset = state_.hand_offset,
                       .line = hand_line(),
                       .text = raw.logoff.view(),
                       .found = found,
                       .at = at});
}

// On to the next piece of 108 characters at most that begins with "----",
// which is taken; false at the end.
bool LogReader::find_separator() {
    for (;;) {
        if (cut_.must_refill(kScanChars)) refill(kScanChars + 1);
        if (cut_.available() == 0) return false;
        const bool found = dashes_at(cut_.position(), cut_.available());
        cut_.skip_piece(kScanChars);
        if (found) return true;
    }
}

// The log-off search over the last bytes there are: piece by piece.
bool LogReader::logoff_in_last() {
    BufferedPiece piece;
    for (bool began = cut_.at_line_start(); read(kBodyChars, piece); began = cut_.at_line_start()) {
        check_read_over(began, piece);
        put_in_hand(piece);
        if (holds(piece.text(), kLogged)) return true;
    }
    return false;
}

// No "Logged:" in [from, to), the rest of the buffer: the complete lines are
// passed over, the last piece of the last of them the line in hand.
void LogReader::pass_over_lines(const char* from, const char* to) {
    if (const char* const end = cut_.line_begin(from, to); end > from) {
        if (observer_ != nullptr) report_read_over(from, end, cut_.at_line_start());
        for (const char* q = cut_.line_begin(from, end - 1);;) {
            const BufferedPiece piece = cut_.piece_at(q, kBodyChars);
            if (q + piece.bytes() >= end) {
                put_in_hand(piece);
                break;
            }
            q += piece.bytes();
        }
        cut_.move_to(end, true);
    } else {
        // Within one long line: whole pieces, each with the line end out of reach.
        const std::size_t k = (cut_.available() - 1) / kBodyChars;
        if (observer_ != nullptr) report_read_over(from, from + 1, cut_.at_line_start());
        put_in_hand(cut_.piece_at(from + (k - 1) * kBodyChars, kBodyChars));
        cut_.move_to(from + k * kBodyChars, false);
    }
}

// On to the first piece of 89 characters at most that holds "Logged:"
// before any NUL: true with it in hand. False at the end, the last piece
// read in hand (the hand unchanged when none was read).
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
            if (observer_ != nullptr) report_read_over(p, start, cut_.at_line_start());
            cut_.move_to(start, begins);
            if (static_cast<std::size_t>(e - start) <= kBodyChars) {
                // The piece's end is not in the buffer yet: on from its start.
                if (cut_.available() <= kBodyChars) refill(kBodyChars + 1);
                return logoff_in_last();
            }
            BufferedPiece piece;
            cut_.cut_piece(kBodyChars, piece);
            check_read_over(begins, piece);
            end_with(piece);
            return true;
        }
        pass_over_lines(p, e);
    }
}

// next() could not go on: the end of the log, or of the part.
bool LogReader::stop_here(RawRecord& raw) {
    if (cut_.paused()) {
        stop_ = Stop::pause;
        copy_out_held_lines();
        if (state_.step >= ReadState::Step::first_body) {
            state_.record = raw;
            record_carried_ = true;
        }
        if (cut_.counting()) {
            hand_line();
            cut_.count_to(cut_.offset_of(cut_.position()));
        }
    } else {
        stop_ = Stop::end;
    }
    cut_.return_position();
    return false;
}

bool LogReader::meets_mark() {
    const std::uint64_t here = cut_.offset_of(cut_.position());
    while (next_meet_ < meet_marks_->size() && (*meet_marks_)[next_meet_].offset < here) ++next_meet_;
    return next_meet_ < meet_marks_->size() && (*meet_marks_)[next_meet_].offset == here;
}

__attribute__((always_inline)) inline LogReader::Went LogReader::end_record(RawRecord& raw, bool found) {
    copy_out_held_lines();
    if (observer_ != nullptr) {
        // Where the reading stood when it decided: at the log-off line, or
        // where the log ended, however far past the line in hand.
        const std::uint64_t here = cut_.offset_of(cut_.position());
        tell_logoff(raw, found, found && ends_of_log_ == 0 ? state_.hand_offset : here);
    }
    state_.step = ReadState::Step::separator;
    ++accepted_;
    cut_.return_position();
    return Went::record;
}

LogReader::Went LogReader::seek_separator(RawRecord& raw) {
    if (!find_separator()) return stop_here(raw), Went::stopped;
    state_.step = ReadState::Step::header;
    if (marks_ != nullptr && marks_->size() < most_marks_)
        marks_->push_back({cut_.offset_of(cut_.position()), accepted_, headers_});
    if (meet_marks_ != nullptr && meets_mark()) {
        stop_ = Stop::met;
        cut_.return_position();
        return Went::stopped;
    }
    return Went::on;
}

LogReader::Went LogReader::read_header(RawRecord& raw) {
    BufferedPiece piece;
    if (!read(kScanChars, piece)) return stop_here(raw), Went::stopped;
    ++headers_;
    // A rejected header line is copied only for an observer.
    const bool out = rules_->rejected_text(piece.text(), piece.ends_line());
    if (!out || observer_ != nullptr) piece.copy_to(raw.header);
    if (observer_ != nullptr) tell_header(raw, piece, out);
    if (out) {
        state_.step = ReadState::Step::separator;
        return Went::passed_over;
    }
    raw.newuser = false;
    state_.hand_offset = state_.header_offset;
    state_.hand_line = state_.header_line;
    hand_counted_ = true;
    state_.step = ReadState::Step::first_body;
    return Went::on;
}

// Passed over; it stands for the second if the log ends before that.
LogReader::Went LogReader::read_first_body(RawRecord& raw) {
    const bool began = cut_.at_line_start();
    BufferedPiece piece;
    first_body_read_ = read(kBodyChars, piece);
    if (!first_body_read_) {
        if (cut_.paused()) return stop_here(raw), Went::stopped;
        ++ends_of_log_;
    } else {
        check_read_over(began, piece);
        first_ = piece;
        first_held_ = true;
        hand_is_at(piece.data());
    }
    state_.step = ReadState::Step::second_body;
    return Went::on;
}

LogReader::Went LogReader::read_second_body(RawRecord& raw) {
    const bool began = cut_.at_line_start();
    BufferedPiece piece;
    bool logged = false;
    if (read(kBodyChars, piece)) {
        first_held_ = false;
        check_read_over(began, piece);
        body_marks(piece.text(), raw.newuser, logged);
        if (logged) {
            end_with(piece);  // the second body line is the log-off line
            return end_record(raw, true);
        }
        put_in_hand(piece);
    } else {
        if (cut_.paused()) return stop_here(raw), Went::stopped;
        ++ends_of_log_;  // a read that fails leaves the line as it was
        if (!first_body_read_)
            raw.logoff = raw.header;  // the line in hand is still the header line
        else if (first_held_)
            first_.copy_to(raw.logoff);
        else
            raw.logoff = state_.skipped;
        first_held_ = false;
        body_marks(raw.logoff.view(), raw.newuser, logged);
        if (logged) return end_record(raw, true);
    }
    state_.step = ReadState::Step::logoff;
    return Went::on;
}

LogReader::Went LogReader::read_to_logoff(RawRecord& raw) {
    if (find_logoff()) return end_record(raw, true);
    if (cut_.paused()) return stop_here(raw), Went::stopped;
    return end_record(raw, false);  // the end of the log: the line in hand ends the record
}

bool LogReader::next(RawRecord& raw) {
    using Step = ReadState::Step;
    ends_of_log_ = 0;
    if (stop_ == Stop::end) return false;
    stop_ = Stop::none;
    if (record_carried_) {
        raw = state_.record;
        record_carried_ = false;
    }
    record_ = &raw;
    cut_.follow_file();
    // Each step goes on to the next, in the order of a record, unless it
    // returns: a rejected header line begins the search for a separator anew.
    for (;;) {
        Went went = Went::on;
        switch (state_.step) {
            case Step::separator:
                if ((went = seek_separator(raw)) != Went::on) break;
                [[fallthrough]];
            case Step::header:
                if ((went = read_header(raw)) != Went::on) break;
                [[fallthrough]];
            case Step::first_body:
                if ((went = read_first_body(raw)) != Went::on) break;
                [[fallthrough]];
            case Step::second_body:
                if ((went = read_second_body(raw)) != Went::on) break;
                [[fallthrough]];
            case Step::logoff: went = read_to_logoff(raw); break;
        }
        if (went != Went::passed_over) return went == Went::record;
    }
}

}  // namespace trelko
