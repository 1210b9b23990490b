// The activity log reader: the record scanner with its reject rules, and the
// reading of an accepted record's body up to its log-off line. It reads; it
// draws nothing and writes nothing.
//
// A record begins with a separator line, one whose first 108-character read
// begins with "----"; the line after it is its header line, which the reject
// rules (reject.hpp) judge. The body of an accepted record is read 89
// characters at a time: the first read is passed over, the second may hold
// "New user added", and the record ends with the first read that holds
// "Logged:" (its log-off line), or where the log ends. The lines come from
// the line cutter (linecutter.hpp), as fgets would read them, as views of the
// read buffer: only what a record keeps is copied.
//
// LogReader is the record machine. What it tells an observer, and keeps
// only for one, is its notifier's (notifier.hpp); the separator lines a
// reading of a part keeps or stops at are its marks (marks.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/logreader/linecutter.hpp"
#include "trelko/logreader/marks.hpp"
#include "trelko/logreader/notifier.hpp"
#include "trelko/logreader/observer.hpp"
#include "trelko/logreader/record.hpp"
#include "trelko/logreader/reject.hpp"
#include "trelko/platform/bytes.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// The scanner reads at most 108 characters a line, the body readers 89.
inline constexpr int kScanLimit = 109;
inline constexpr int kBodyLimit = 90;

// Where a reading stands between two reads: which read comes next, and what
// the record under way has so far. A line start is where a log can be cut
// into parts: every read ends at a line end at the latest.
struct ReadState {
    enum class Step : std::uint8_t {
        separator,    // seeking a separator line
        header,       // the line after it is the header
        first_body,   // the new-user check's first read (passed over)
        second_body,  // its second read: a new user, or the log-off line already
        logoff,       // on to the line that holds "Logged:"
    };
    Step step = Step::separator;
    // From first_body on: the record's header line and its current line
    // (`logoff`, the line the record ends with if the log ends now).
    RawRecord record;
    // second_body: the first body line, which stands for the second if the
    // log ends before it.
    KeptLine skipped;
    // For an observer (notifier.hpp): the notifier's places where the
    // reading paused.
    ObservedPlaces observed;
};

class LogReader {
public:
    // `fp` is the open activity log.
    LogReader(const Config& cfg, TextReader& fp);
    // With rules shared by the readers of the parts of one log.
    LogReader(const RejectRules& rules, TextReader& fp);
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Reads on to the next record the configuration lets through and reads
    // its body up to its log-off line. Fills `raw` and returns true, with
    // stopped() == Stop::none; or returns false, with stopped() telling why
    // (never Stop::none), `raw` then holding nothing of use.
    bool next(RawRecord& raw);

    // How many reads of the body of the record `next` returned last found
    // the end of the log (0, 1 or 2): the run says "End of Log" for each.
    int ends_of_log() const { return ends_of_log_; }

    // Tells `observer` every decision from now on; its line numbers count
    // on from `first_line` at the read position.
    void set_observer(ReadObserver* observer, std::uint64_t first_line = 0) { notifier_.attach(observer, first_line); }

    // ----- reading a log in parts (see parallel.hpp) -----
    // Why the last `next` returned false: the end of the log; the end of the
    // part being read (`fp` a part); or a mark to stop at (marks()).
    enum class Stop { none, end, pause, at_mark };
    Stop stopped() const { return stop_; }
    // Where the reading stands; after a pause, what the next part goes on from.
    const ReadState& state() const { return state_; }
    // Goes on from where another reading paused: `fp` stands at that place.
    void resume(const ReadState& state);
    // Records returned so far, and header lines read (accepted or not).
    std::int64_t accepted() const { return accepted_; }
    std::int64_t headers() const { return headers_; }
    // The separator lines this reading takes: kept, or stopped at (Stop::at_mark).
    Marks& marks() { return marks_; }
    // Line feeds from the reading's start up to its read position, counted
    // only for an observer that wants line numbers; brought up to date here.
    std::uint64_t line_feeds() { return notifier_.line_feeds(); }

private:
    // What next() does at each step: go on to the next step, or return.
    enum class Went : std::uint8_t {
        next_step,    // on to the next step
        passed_over,  // a rejected header line: on to the next separator
        stopped,      // next() returns false
        record,       // next() returns the record
    };
    Went seek_separator(RawRecord& raw);
    Went read_header(RawRecord& raw);
    Went read_first_body(RawRecord& raw);
    Went read_second_body(RawRecord& raw);
    Went read_to_logoff(RawRecord& raw);
    // The record is whole: `found` whether its log-off line was.
    Went end_record(RawRecord& raw, bool found);
    // next() cannot go on: the end of the log, or of the part.
    Went stop_here(RawRecord& raw);

    // A read, refilling first where the buffer may end inside it.
    __attribute__((always_inline)) bool read(std::size_t chars, BufferedPiece& piece) {
        if (cut_.must_refill(chars)) refill(chars + 1);
        return cut_.cut_piece(chars, piece);
    }
    // Copies what the reading still holds only in the buffer, and refills.
    void refill(std::size_t n);
    void copy_out_held_lines();
    bool find_separator();
    bool find_logoff();
    bool logoff_in_last();
    void pass_over_lines(const char* from, const char* to);

    // The piece is the current line, the record's log-off line if the
    // record ends with it: kept once the record ends or the buffer moves.
    void hold_current(const BufferedPiece& piece) {
        current_ = piece;
        current_held_ = true;
        notifier_.current_line_at(piece.data());
    }
    // The piece is the record's log-off line: kept at once.
    void end_with(const BufferedPiece& piece) {
        piece.copy_to(record_->logoff);
        current_held_ = false;
        notifier_.current_line_at(piece.data());
    }

    std::optional<RejectRules> own_rules_;
    const RejectRules* rules_;
    LineCutter cut_;
    ReadState state_;
    ReadNotifier notifier_{cut_};
    Marks marks_;
    RawRecord* record_ = nullptr;  // the record next() fills, while it does
    // state_.record holds the record under way: set where a reading pauses
    // (or resumes) with state_.step at first_body or later, cleared as next()
    // takes the record back into its `raw`.
    bool record_in_state_ = false;
    bool first_body_read_ = false;  // the first body read found a line
    // The first body line while it is only in the buffer (not yet kept in
    // state_.skipped), and the current line while it is only there (not yet
    // kept in the record's logoff). refill() copies them out before the
    // buffer moves, so a held piece is a view of the buffer as it is (builds
    // with TRELKO_CHECK_VIEWS check it at every use).
    BufferedPiece first_;
    bool first_held_ = false;
    BufferedPiece current_;
    bool current_held_ = false;
    Stop stop_ = Stop::none;
    int ends_of_log_ = 0;
    std::int64_t accepted_ = 0;
    std::int64_t headers_ = 0;
};

}  // namespace trelko
