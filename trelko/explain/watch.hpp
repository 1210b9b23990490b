// What --explain learns of the reader's decisions, part by part. The log may
// be read in parts on several threads (logreader/parallel.hpp): each reading
// of a part has a Watch of its own, which counts and keeps a little of what
// it is told; the readings that hold come back in the order of the log,
// each with the span of the log whose events count, and are merged into one
// Findings. Everything is bounded: counters and short lists (rings of the
// newest, logreader/ring.hpp).
//
// A regular log is looked at again, for the few lines a report shows,
// through a descriptor of the file the reading has open, never by its name.
// The bytes of a FIFO or a device cannot be read again: what the report
// shows of such a log is kept as it is read, line numbers counted at every
// event; the header line of a record that was never read as one is not
// known (Match::kept).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/observer.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/logreader/ring.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// Counts that add up over the parts of a log.
struct Tally {
    std::int64_t headers = 0;
    std::int64_t accepted = 0;
    std::int64_t read_over = 0;
    std::int64_t matched = 0;  // records whose header line holds the text asked about
    // Records whose header line was not kept, which may hold it: read over,
    // or never read as headers, in a log that is not a regular file.
    std::int64_t unseen = 0;
    std::array<std::int64_t, std::size(kRejectWords)> by_word{};
    std::int64_t by_local_login = 0;
    std::int64_t by_not_local = 0;
    std::array<std::int64_t, kExclusions> by_name{}, by_level{};
    // Accepted header lines that hold an exclusion in another case only;
    // counted in full for an exclusion that rejects no record (for one that
    // does, a watch stops counting once it is sure of a rejection).
    std::array<std::int64_t, kExclusions> name_other_case{}, level_other_case{};
};

// What became of one record of the log.
struct Fate {
    enum class Kind {
        accepted,    // the accepted record number `accepted`, counted from the oldest
        rejected,    // passed over for `why`
        read_over,   // inside the body of the record whose header is at line `reader`
        never_read,  // its separator was read as the header of the record before
    };
    Kind kind = Kind::accepted;
    Rejection why{Rejection::Rule::word, 0};
    std::int64_t accepted = 0;
    std::uint64_t reader = 0;         // its header's line ...
    std::uint64_t reader_offset = 0;  // ... and offset
};

// A record whose header line holds the text asked about, or whose header
// line was not kept (a log that is not a regular file).
struct Match {
    std::uint64_t offset = 0;  // of the event it came from
    std::uint64_t line = 0;    // of its header line
    std::string header;        // without its line end
    Fate fate;
    bool kept = true;
};

// Where a line begins, and how to number it: there were `anchor_line` line
// feeds before `anchor`, which is at or before `offset`. The line's number is
// counted from there only for the few lines a report shows.
struct Place {
    std::uint64_t offset = 0, anchor = 0, anchor_line = 0;
};

// An accepted record: where its header stands; its line number and header
// are found when the report shows it (or kept, in a log that is not a
// regular file).
struct Listed {
    Place at;
    std::int64_t accepted = 0;  // its number among the accepted, from the oldest
    std::uint64_t line = 0;
    std::string header;
};

// A record that read over others, and how many.
struct ReadOverBy {
    std::uint64_t header = 0;     // the offset of its header line
    std::optional<Place> reader;  // where its header stands, when known
    std::int64_t records = 0;
    std::uint64_t first = 0;  // the offset of the first separator it read over
    std::uint64_t line = 0;   // of its header, found when the report shows it (or kept)
};

// A header line holding an exclusion in another case only.
struct Example {
    std::uint64_t offset = 0;
    std::string header;
};

// Keeps, of caller names and the offsets of their last header lines, the
// `keep` with the latest ones, once there are twice as many.
void prune_names(std::unordered_map<std::string, std::uint64_t>& names, std::size_t keep);

// The text of the line that begins at `offset` of the regular log `log`,
// as the scanner reads it: at most 108 characters, CR LF as one line end, up
// to a NUL; without its line end.
std::string line_text(const TextReader& log, std::uint64_t offset);

// What a Watch needs to know, shared by the watches of one log.
struct WatchSetup {
    const Config* cfg = nullptr;
    std::optional<std::string> text;  // in lower case
    // A regular log, to be looked at again at any offset (read_at); null for
    // one that is not a regular file.
    const TextReader* log = nullptr;
    std::size_t keep_listed = 0;  // the callers a bulletin lists
};

// In a log that is not a regular file, the last separator line that may
// begin a record not read: read over, or read as a header. It begins none
// when it is the log's last line, which is known only at the end.
struct Unsure {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;  // line feeds before it
    std::uint64_t by = 0;    // for a read-over: the header of the record that read it
    bool read_over = false;
    bool noted = false;  // a Match was kept for the record it begins
};

class Watch final : public ReadObserver {
public:
    static constexpr std::uint64_t kNoEvent = ~std::uint64_t{0};
    static constexpr std::size_t kMatchesKept = 1000;
    // One more, should the newest be of a record that a separator on the
    // last line of the log does not begin (Unsure).
    static constexpr std::size_t kMatchesRing = kMatchesKept + 1;
    static constexpr std::size_t kReadOverCases = 10;
    static constexpr std::size_t kNamesKept = 10000;

    explicit Watch(const WatchSetup& setup);

    // Every line number when a text is asked about (its matches show them
    // all) or the log cannot be looked at again; else anchors, from which a
    // few are counted at the end.
    bool wants_line_numbers() const override { return setup_.text.has_value() || setup_.log == nullptr; }
    bool wants_line_anchors() const override { return true; }
    void header(const HeaderSeen& seen) override;
    void read_over(const ReadOverSeen& seen) override;

    // Leaves out what came before `from`: the events of a reading that was
    // read again from another state up to there. `from` must stand within
    // the first (kMarksKept + 1) header lines this watch was told of.
    void cut_before(std::uint64_t from);
    // Line numbers count on from `base` line feeds.
    void rebase(std::uint64_t base);
    // The counts of the events that hold.
    Tally tally() const;
    // The line of the last accepted header, when lines are counted at every
    // event; else 0.
    std::uint64_t last_line() const { return last_accepted_line_; }
    // The newest keep_listed accepted records, and the newest kMatchesRing
    // matches; oldest first when walked.
    const SlotRing<Listed>& newest() const { return newest_; }
    const SlotRing<Match>& matches() const { return matches_; }

    std::vector<ReadOverBy> read_over_by;  // the first ten
    std::array<std::optional<Example>, kExclusions> name_example, level_example;
    // The names of the newest kNamesKept callers: a caller name, and its
    // last header's offset (more, up to twice as many, between two prunings).
    std::unordered_map<std::string, std::uint64_t> names;
    std::optional<Unsure> unsure;

private:
    // What one header line added, with what came after it up to the next:
    // kept for the first header lines, so that a cut before one of them can
    // take it back.
    struct Step {
        std::uint64_t offset = kNoEvent;
        std::int8_t rule = kNoHeader;  // kAccepted, or the Rejection::Rule that passed it over
        std::uint8_t index = 0;        // of the reject word or exclusion
        std::uint32_t other_case = 0;  // the exclusions it held in another case, a bit each
        std::uint32_t read_over = 0;   // records its body read over
        std::uint32_t matched = 0;     // records that hold the text asked about
    };
    static constexpr std::int8_t kNoHeader = -2, kAccepted = -1;

    // A header line among the first ones that holds exclusions in another
    // case: the example of each, should the examples before it be cut away.
    struct Candidate {
        std::uint32_t bits = 0;  // as Step::other_case
        Example example;
    };

    // The parts of header(): the journal's step, the caller's name, the
    // record's fate, and whether the line holds the text asked about.
    void begin_step(const HeaderSeen& seen);
    void note_name(const HeaderSeen& seen);
    Fate accepted(Tally& t, const HeaderSeen& seen, std::uint64_t line);
    Fate rejected(Tally& t, const Rejection& why);
    void look_for_text(Tally& t, const HeaderSeen& seen, std::uint64_t line, const Fate& fate);
    void note_match(Tally& t, std::uint64_t offset, std::uint64_t line, std::string header, const Fate& fate);
    void note_unseen(std::uint64_t offset, std::uint64_t line, const Fate& fate);
    void other_case(Tally& t, std::uint64_t offset, std::string_view text);
    void rebuild_other_case();
    void unwatch(std::size_t bit);

    std::string line_after(std::uint64_t offset);

    static constexpr std::size_t kSteps = kMarksKept + 2;
    const WatchSetup& setup_;
    SlotRing<Listed> newest_;
    SlotRing<Match> matches_;
    std::array<std::string, kExclusions> exact_levels_{}, lower_names_{}, lower_levels_{};
    AnyMatcher any_other_case_;
    // The exclusions watched for in another case, a bit each: names from
    // bit 0, levels from bit kExclusions.
    std::uint32_t watched_ = 0;
    std::vector<Step> steps_;            // before the first header line, and the first header lines
    Step* journal_ = nullptr;            // the step of the header line told last, while they are kept
    std::vector<Candidate> candidates_;  // among the first header lines, in the order of the log
    // The first example of each exclusion after the first header lines:
    // names from 0, levels from kExclusions.
    std::array<std::optional<Example>, 2 * kExclusions> later_examples_;
    Tally total_;
    std::optional<Place> last_accepted_;
    std::uint64_t last_accepted_line_ = 0;  // when lines are counted at every event
    std::int64_t accepted_seen_ = 0;
    bool next_exists_ = false;  // the last line_after found a line
};

// The merged outcome of all the readings, in the order of the log.
class Findings final : public ObserverFactory {
public:
    explicit Findings(const WatchSetup& setup);

    std::unique_ptr<ReadObserver> make() override;
    void confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) override;
    // The log, read to its end, has `lines` lines (the last one counted
    // whether a line feed ends it or not): a separator on the last line
    // begins no record.
    void ended(std::uint64_t lines);

    Tally tally;
    std::vector<Listed> listed() const;            // newest first, numbered, with their headers
    std::vector<Match> matches() const;            // oldest first
    std::vector<ReadOverBy> read_over_by() const;  // numbered
    std::array<std::optional<Example>, kExclusions> name_example, level_example;
    std::vector<std::string> names() const;  // of the newest kNamesKept callers, sorted

private:
    std::uint64_t line_of(const Place& place) const;

    const WatchSetup& setup_;
    std::int64_t accepted_before_ = 0;  // by the readings merged so far
    std::optional<Place> last_accepted_;
    std::uint64_t last_accepted_line_ = 0;
    std::vector<ReadOverBy> read_over_by_;
    SlotRing<Listed> newest_;
    SlotRing<Match> matches_;
    // The readings' names, newest last; merged into one, newest first, once
    // they hold many: only as many readings as hold the newest names count.
    using Names = std::unordered_map<std::string, std::uint64_t>;
    void merge_names();
    std::vector<Names> names_;
    std::size_t names_held_ = 0;
    std::optional<Unsure> unsure_;
};

}  // namespace trelko
