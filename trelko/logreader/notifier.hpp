// What the log reader tells an observer (observer.hpp), and what only an
// observer needs kept: where the record under way has its header line and
// its current line, and the numbers of the lines. The record machine
// (reading.cpp) calls it at each decision it makes; with no observer each
// call is one test of a pointer that stays null, and no line is counted.
#pragma once

#include <cstdint>

#include "trelko/logreader/linecutter.hpp"
#include "trelko/logreader/observer.hpp"
#include "trelko/logreader/record.hpp"
#include "trelko/logreader/reject.hpp"

namespace trelko {

// For an observer: where the record under way has its header line and its
// current line (the line it ends with if the log ends now), as offsets and
// as line numbers. A reading that pauses leaves them in its state
// (ReadState), so that the reading that goes on from it tells of the same
// record.
struct ObservedPlaces {
    std::uint64_t header_offset = 0, header_line = 0;
    std::uint64_t current_offset = 0, current_line = 0;
    // The places of a reading that counted its lines from `base` line feeds
    // too few.
    void add_lines(std::uint64_t base) {
        header_line += base;
        current_line += base;
    }
};

class ReadNotifier {
public:
    // Tells of the reading through `cut`.
    explicit ReadNotifier(LineCutter& cut) : cut_(cut) {}
    ReadNotifier(const ReadNotifier&) = delete;
    ReadNotifier& operator=(const ReadNotifier&) = delete;

    // Tells `observer` (null: none) from now on; its line numbers count on
    // from `first_line` at the read position.
    void attach(ReadObserver* observer, std::uint64_t first_line);
    bool on() const { return observer_ != nullptr; }
    // The places, to leave in a reading's state where it pauses, and to go
    // on from (counted by the reading that paused).
    const ObservedPlaces& places() const { return at_; }
    void resume(const ObservedPlaces& places) {
        at_ = places;
        current_counted_ = true;
    }

    // ----- what the record machine tells, in the order of the log
    // The header line read as `piece`, kept in `header`; `rejected_by`: the
    // rules that rejected it, or null.
    void header(const BufferedPiece& piece, const KeptLine& header, const RejectRules* rejected_by) {
        if (on()) tell_header(piece, header, rejected_by);
    }
    // The header line is the accepted record's current line.
    void header_is_current() {
        at_.current_offset = at_.header_offset;
        at_.current_line = at_.header_line;
        current_counted_ = true;
    }
    // The line at `at` is the current line now; its number is worked out
    // only if it ends the record (or before the buffer moves on).
    void current_line_at(const char* at) {
        if (!on()) return;
        at_.current_offset = cut_.offset_of(at);
        current_counted_ = false;
    }
    // A body read of `piece`, which `began_line`: a separator line read over.
    void body_piece(bool began_line, const BufferedPiece& piece) {
        if (on() && began_line && cutting::dashes_at(piece.data(), piece.bytes()))
            tell_read_over(piece.data(), piece.data() + 1, true);
    }
    // The body reading passed over [from, to), which `begins_line`: every
    // separator line that begins there is read over.
    void body_lines(const char* from, const char* to, bool begins_line) {
        if (on()) tell_read_over(from, to, begins_line);
    }
    // The record ended: `found` whether with its log-off line. It was
    // decided at the current line when `at_current`, else where the reading
    // stands (where the log ended, however far past the current line).
    __attribute__((always_inline)) void logoff(const RawRecord& raw, bool found, bool at_current) {
        if (!on()) return;
        const std::uint64_t at = at_current ? at_.current_offset : cut_.offset_of(cut_.position());
        observer_->logoff({.header = at_.header_offset,
                           .offset = at_.current_offset,
                           .line = current_line(),
                           .text = raw.logoff.view(),
                           .found = found,
                           .at = at});
    }

    // ----- counting lines, when an observer wants them
    // The buffer moves on: the current line's number is worked out while
    // its bytes are there.
    void before_refill() {
        if (cut_.counting()) current_line();
    }
    // The reading pauses at the end of its part: every count brought up to
    // the read position.
    void at_pause() {
        if (!cut_.counting()) return;
        current_line();
        cut_.count_to(cut_.offset_of(cut_.position()));
    }
    // Line feeds from the reading's start up to its read position, counted
    // only for an observer that wants line numbers (else 0); brought up to
    // date here.
    std::uint64_t line_feeds() { return cut_.counting() ? cut_.count_to(cut_.offset_of(cut_.position())) : 0; }

private:
    // The current line's number, worked out once it is asked for.
    std::uint64_t current_line() {
        if (!cut_.counting() || current_counted_) return at_.current_line;
        return count_current_line();
    }
    std::uint64_t count_current_line();
    void tell_header(const BufferedPiece& piece, const KeptLine& header, const RejectRules* rejected_by);
    void tell_read_over(const char* from, const char* to, bool begins_line);
    // Where the line feeds were counted, for an event at `offset` on `line`.
    struct Anchor {
        std::uint64_t at, line;
    };
    Anchor anchor(std::uint64_t offset, std::uint64_t line) const {
        return event_lines_ ? Anchor{offset, line} : Anchor{cut_.counted_to(), cut_.lines_counted()};
    }

    LineCutter& cut_;
    ObservedPlaces at_;
    ReadObserver* observer_ = nullptr;
    bool event_lines_ = false;     // lines are counted up to every event
    bool current_counted_ = true;  // at_.current_line is up to date
};

}  // namespace trelko
