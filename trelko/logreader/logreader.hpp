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
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/linecutter.hpp"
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
    // From first_body on: the record's header line and the line in hand
    // (`logoff`, the line the record ends with if the log ends now).
    RawRecord record;
    // second_body: the first body line, which stands for the second if the
    // log ends before it.
    KeptLine skipped;
    // For an observer: where the header line and the line in hand stand.
    std::uint64_t header_offset = 0, header_line = 0;
    std::uint64_t hand_offset = 0, hand_line = 0;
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
    // its body up to its log-off line. Fills `raw` and returns true; at the
    // end of the log returns false, `raw` then holding nothing of use.
    bool next(RawRecord& raw);

    // How many reads of the body of the record `next` returned last found
    // the end of the log (0, 1 or 2): the run says "End of Log" for each.
    int ends_of_log() const { return ends_of_log_; }

    // Tells `observer` every decision from now on; its line numbers count
    // on from `first_line` at the read position.
    void set_observer(ReadObserver* observer, std::uint64_t first_line = 0);

    // ----- reading a log in parts (see parallel.hpp) -----
    // Why the last `next` returned false: the end of the log; the end of the
    // part being read (`fp` a part); or a mark to stop at.
    enum class Stop { none, end, pause, met };
    Stop stopped() const { return stop_; }
    // Where the reading stands; after a pause, what the next part goes on from.
    const ReadState& state() const { return state_; }
    // Goes on from where another reading paused: `fp` stands at that place.
    void resume(const ReadState& state);
    // Records returned so far, and header lines read (accepted or not).
    std::int64_t accepted() const { return accepted_; }
    std::int64_t headers() const { return headers_; }

    // A separator line taken: the reading then stands at `offset` expecting a
    // header line, with `accepted` records returned before. Two readings
    // that stand so at the same offset read the same from there on.
    struct Mark {
        std::uint64_t offset;
        std::int64_t accepted;
        std::int64_t headers;
    };
    // Keeps the first `most` marks of this reading in `marks`.
    void keep_marks(std::vector<Mark>* marks, std::size_t most) {
        marks_ = marks;
        most_marks_ = most;
        marks->reserve(most);  // nothing allocated per record
    }
    // Stops (Stop::met) at the first mark of this reading that `marks`
    // (sorted by offset) also holds; met_mark() is its index there.
    void stop_at_marks(const std::vector<Mark>* marks) {
        meet_marks_ = marks;
        next_meet_ = 0;
    }
    std::size_t met_mark() const { return next_meet_; }
    // Line feeds from the reading's start up to its read position, counted
    // only for an observer that wants line numbers; brought up to date here.
    std::uint64_t line_feeds() { return cut_.counting() ? cut_.count_to(cut_.offset_of(cut_.position())) : 0; }

private:
    // What next() does at each step: go on to the next step, or return.
    enum class Went : std::uint8_t {
        on,           // to the next step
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

    // A read, refilling first where the buffer may end inside it.
    __attribute__((always_inline)) bool read(std::size_t chars, BufferedPiece& piece) {
        if (cut_.must_refill(chars)) refill(chars + 1);
        return cut_.cut_piece(chars, piece);
    }
    // Copies what the reading still holds only in the buffer, and refills.
    void refill(std::size_t n);
    void copy_out_held_lines();
    bool meets_mark();
    bool find_separator();
    bool find_logoff();
    bool logoff_in_last();
    void pass_over_lines(const char* from, const char* to);
    bool stop_here(RawRecord& raw);

    // The line at `at` is the line in hand now; its line number is worked
    // out only if it ends the record (or before the buffer moves on). Only
    // an observer is told where it stands.
    void hand_is_at(const char* at) {
        if (observer_ == nullptr) return;
        state_.hand_offset = cut_.offset_of(at);
        hand_counted_ = false;
    }
    // The piece is the line in hand, the record's log-off line if the record
    // ends with it: kept once the record ends or the buffer moves.
    void put_in_hand(const BufferedPiece& piece) {
        hand_ = piece;
        hand_held_ = true;
        hand_is_at(piece.data());
    }
    // The piece is the record's log-off line: kept at once.
    void end_with(const BufferedPiece& piece) {
        piece.copy_to(record_->logoff);
        hand_held_ = false;
        hand_is_at(piece.data());
    }
    std::uint64_t hand_line();
    // For an observer: the read of `piece` began a line that begins with
    // "----", which the body of the record under way reads over.
    void check_read_over(bool began_line, const BufferedPiece& piece);
    void report_read_over(const char* from, const char* to, bool begins_line);
    void tell_header(const RawRecord& raw, const BufferedPiece& piece, bool out);
    void tell_logoff(const RawRecord& raw, bool found, std::uint64_t at);
    // Where the line feeds were counted, for an event at `offset` on `line`.
    struct Anchor {
        std::uint64_t at, line;
    };
    Anchor anchor(std::uint64_t offset, std::uint64_t line) const {
        return event_lines_ ? Anchor{offset, line} : Anchor{cut_.counted_to(), cut_.lines_counted()};
    }

    std::optional<RejectRules> own_rules_;
    const RejectRules* rules_;
    LineCutter cut_;
    ReadState state_;
    RawRecord* record_ = nullptr;   // the record next() fills, while it does
    bool record_carried_ = false;   // state_.record holds the record under way
    bool first_body_read_ = false;  // the first body read found a line
    // The first body line while it is only in the buffer (not yet kept in
    // state_.skipped), and the line in hand while it is only there (not yet
    // kept in the record's logoff).
    BufferedPiece first_;
    bool first_held_ = false;
    BufferedPiece hand_;
    bool hand_held_ = false;
    Stop stop_ = Stop::none;
    int ends_of_log_ = 0;
    std::int64_t accepted_ = 0;
    std::int64_t headers_ = 0;
    ReadObserver* observer_ = nullptr;
    bool event_lines_ = false;  // lines are counted up to every event
    bool hand_counted_ = true;  // state_.hand_line is up to date
    std::vector<Mark>* marks_ = nullptr;
    std::size_t most_marks_ = 0;
    const std::vector<Mark>* meet_marks_ = nullptr;
    std::size_t next_meet_ = 0;  // the first of meet_marks_ not passed yet
};

}  // namespace trelko
