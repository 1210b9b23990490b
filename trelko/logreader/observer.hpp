// Watching the log reader decide: what it made of every header line and of
// every separator line that a record's body took in, as it reads.
//
// An observer is attached to one reading: the whole log on one thread, or
// one part of it when the log is read in parts on several threads (see
// parallel.hpp). Each reading of a part gets an observer of its own from the
// caller's ObserverFactory, on the thread that reads the part; it is told
// the reader's decisions in the order of the log. A part read first from the
// wrong state is read again from the right one as far as the two readings
// differ: the factory then gets both observers back, each with the span of
// the log whose events hold (ReadSpan), and an event outside its span belongs
// to a reading that was thrown away. The observers come back to the
// factory's `confirmed` on the calling thread, in the order of the log, as
// soon as everything before them is merged into the outcome.
//
// Offsets count bytes from the start of the log. A line number is the count
// of line feeds before the line: add ReadSpan::line_base to it (a reading
// run ahead on a thread of its own counts from the start of its part, not
// yet knowing the count before it). Lines are counted only for an observer
// whose wants_line_numbers() is true; else the numbers are 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace trelko {

struct Rejection;

// A header line the scanner read: the line after a separator line it took.
struct HeaderSeen {
    std::uint64_t offset = 0;  // its first byte
    std::uint64_t line = 0;
    std::string_view text;                // as read, line end included (only during the call)
    const Rejection* rejected = nullptr;  // the first rule it met; null: accepted
    // Where the line feeds were last counted, at or before `offset`: there
    // were `anchor_line` before `anchor` (see wants_line_anchors).
    std::uint64_t anchor = 0, anchor_line = 0;
};

// A line beginning with "----" that the body of an accepted record took in:
// the record it begins is read over and not listed.
struct ReadOverSeen {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t by = 0;                       // the offset of the header line of the record that read it
    std::uint64_t anchor = 0, anchor_line = 0;  // as for HeaderSeen
};

// The line an accepted record's body reading stopped at: its log-off line,
// the one its minutes and lost-carrier mark come from; or, when the log
// ended first (`found` false), the last line it read.
struct LogoffSeen {
    std::uint64_t header = 0;  // the offset of the record's header line
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::string_view text;
    bool found = false;
    // Where the reading stood when it decided: `offset`, or, when the end of
    // the log decided it, where the log ended (the line may be far before).
    std::uint64_t at = 0;
};

class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // Asked once, when the reading begins. Line numbers cost a count at
    // every event; anchors cost one a buffer, and leave it to the observer to
    // count the line feeds from an anchor to the few events it keeps.
    virtual bool wants_line_numbers() const { return false; }
    virtual bool wants_line_anchors() const { return false; }
    virtual void header(const HeaderSeen&) {}
    virtual void read_over(const ReadOverSeen&) {}
    virtual void logoff(const LogoffSeen&) {}
};

// The part of the log for which an observer's events hold: the
// events with offsets (for a LogoffSeen, its `at`) from `from` up to, not
// including, `to`.
struct ReadSpan {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t line_base = 0;  // to add to the line numbers of the observer's events
};

class ObserverFactory {
public:
    virtual ~ObserverFactory() = default;
    // A fresh observer for one reading; called on the reading's thread, by
    // several threads at once.
    virtual std::unique_ptr<ReadObserver> make() = 0;
    // An observer whose reading is merged, with the span its events hold
    // for; called on the calling thread, in the order of the log.
    virtual void confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) = 0;
};

}  // namespace trelko
