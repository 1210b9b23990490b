// The activity log reader: the record scanner with its reject rules, and the
// reading of an accepted record's body up to its log-off line. It reads; it
// draws nothing and writes nothing.
//
// The reader cuts the log into lines itself, straight out of the read
// buffer, exactly as fgets would read them (TextReader's gets): the scanner
// reads at most 108 characters a line and the body reads 89, so that a longer
// line comes in pieces, each a line of its own; CR LF is one line end; the
// text of a line ends at its first NUL.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/matcher.hpp"
#include "trelko/logreader/observer.hpp"
#include "trelko/logreader/record.hpp"
#include "trelko/platform/bytes.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// The scanner reads at most 108 characters a line, the body readers 89.
inline constexpr int kScanLimit = 109;
inline constexpr int kBodyLimit = 90;

// The texts that reject a record wherever they stand in its header line, in
// the order the scanner tests them.
inline constexpr std::string_view kRejectWords[] = {"READY", "EVENT", "FAILURE", "ILLEGAL", "Access denied", "DENIED"};

// Why the scanner passed over a record: the first rule its header line met.
struct Rejection {
    enum class Rule {
        word,            // holds kRejectWords[index]
        local_login,     // holds "locally", and local logins are not listed (NO)
        not_local,       // lacks "on locally", and only local logins are listed (ONLY)
        excluded_name,   // holds the user-name exclusion excname[index]
        excluded_level,  // holds "[" excsec[index] "]"
    };
    Rule rule;
    int index = 0;
    bool operator==(const Rejection&) const = default;
};

// Told of every record the scanner passes over, with the reason. The reader
// works out the reason only when a hook is set: unused, it costs nothing.
class RejectHook {
public:
    virtual ~RejectHook() = default;
    virtual void rejected(std::string_view header, const Rejection& why) = 0;
};

// The reject rules of a configuration. Built once and only read after, so
// that the readers of several threads can share them.
class RejectRules {
public:
    explicit RejectRules(const Config& cfg);
    // `header` has kSlack bytes of room behind it.
    bool rejected(std::string_view header) const;
    std::optional<Rejection> rejection(std::string_view header) const;

private:
    std::string showlocal_;
    std::array<std::string, kExclusions> excname_;
    std::array<std::string, kExclusions> excsec_;  // each between its brackets
    AnyMatcher reject_;  // every text that rejects a record
    bool only_local_;    // records without "on locally" are rejected too
};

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
    // end of the log returns false, `raw` then holding nothing of use (the
    // header lines passed over are read into it).
    bool next(RawRecord& raw);

    // How many reads of the body of the record `next` returned last found
    // the end of the log (0, 1 or 2): the run says "End of Log" for each.
    int ends_of_log() const { return ends_of_log_; }

    // The reject rules on a header line: whether it is passed over, and why.
    bool rejected(std::string_view header) const { return rules_->rejected(header); }
    std::optional<Rejection> rejection(std::string_view header) const { return rules_->rejection(header); }

    void set_reject_hook(RejectHook* hook) { hook_ = hook; }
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
    }
    // Stops (Stop::met) at the first mark of this reading that `marks`
    // (sorted by offset) also holds; met_mark() is its index there.
    void stop_at_marks(const std::vector<Mark>* marks) {
        meet_ = marks;
        meet_at_ = 0;
    }
    std::size_t met_mark() const { return meet_at_; }
    // Line feeds from the reading's start up to its read position, counted
    // only for an observer that wants line numbers; brought up to date here.
    std::uint64_t line_feeds();

private:
    struct Piece {
        std::size_t len;  // characters handed out
        std::size_t raw;  // bytes consumed
        bool crlf;
    };
    bool take(std::size_t chars, Piece& piece, const char*& at);
    void refill(std::size_t n);
    // The line feeds of the buffered bytes, a bit each, made anew after each
    // fill: the reads find their line ends there without looking at bytes.
    void index();
    void sync() {
        if (fp_.fills() != indexed_fills_) index();
    }
    std::size_t next_lf(const char* at, std::size_t n) const;
    const char* line_begin(const char* from, const char* at) const;
    bool find_separator();
    bool find_logoff(RawRecord& raw);
    bool logoff_in_last(RawRecord& raw);
    bool stop_here(RawRecord& raw);
    void report_read_over(const char* from, const char* to, bool begins_line);
    void hold(const char* at);
    std::uint64_t hand_line();
    void keep(KeptLine& line, const char* at, std::size_t chars, bool crlf) const;
    std::uint64_t offset_of(const char* p) const { return base_offset_ + static_cast<std::uint64_t>(p - base_); }
    std::size_t avail() const { return static_cast<std::size_t>(lim_ - cur_); }
    // Hands the reading's position back to the file.
    void commit() { fp_.advance(static_cast<std::size_t>(cur_ - fp_.buffered_data())); }
    std::uint64_t line_of(std::uint64_t offset);

    std::vector<std::uint64_t> lfs_;
    std::uint64_t* bits_ = nullptr;
    // The reads' line-feed cursor: the bits of word lf_w_ from lf_at_ on,
    // and none between lf_at_ and that word.
    std::size_t lf_at_ = ~std::size_t{0};
    std::size_t lf_w_ = 0;
    std::uint64_t lf_word_ = 0;
    // The buffer as the reading sees it: the byte of bit 0, the read
    // position, the end, and whether more can come.
    const char* base_ = nullptr;
    const char* cur_ = nullptr;
    const char* lim_ = nullptr;
    bool at_end_ = false;
    std::uint64_t base_offset_ = 0;
    std::uint64_t indexed_fills_ = ~std::uint64_t{0};
    bool nul_ = true;  // a NUL may be among the buffered bytes
    std::optional<RejectRules> own_rules_;
    const RejectRules* rules_;
    TextReader& fp_;
    ReadState state_;
    bool carry_ = false;         // state_.record holds the record under way
    bool line_start_ = true;     // the read position is at the start of a line
    bool first_read_ = false;    // the first body read found a line
    const char* skip_at_ = nullptr;  // that line, while still in the buffer
    Piece skip_piece_{};
    bool skip_kept_ = false;     // ... or kept in state_.skipped
    Stop stop_ = Stop::none;
    int ends_of_log_ = 0;
    std::int64_t accepted_ = 0;
    std::int64_t headers_ = 0;
    RejectHook* hook_ = nullptr;
    ReadObserver* observer_ = nullptr;
    bool count_lines_ = false;   // line feeds are counted, at least a buffer at a time ...
    bool event_lines_ = false;   // ... and up to every event
    bool hand_counted_ = true;       // state_.hand_line is up to date
    std::uint64_t lines_ = 0;        // line feeds counted ...
    std::uint64_t lines_to_ = 0;     // ... up to this offset
    std::vector<Mark>* marks_ = nullptr;
    std::size_t most_marks_ = 0;
    const std::vector<Mark>* meet_ = nullptr;
    std::size_t meet_at_ = 0;
};

}  // namespace trelko
