// One pass over the activity log beside the reader: every decision the
// reader makes, counted by rule, with the physical line of each header, the
// records read over inside a body, the newest callers and the records whose
// header holds a text. All of it bounded: counters and short lists.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/explain/logbytes.hpp"
#include "trelko/logreader/logreader.hpp"

namespace trelko {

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
    std::uint64_t reader = 0;
};

// A record whose header line holds the text asked about.
struct Match {
    std::uint64_t line = 0;  // of its header line
    std::string header;      // as read, without its line end
    Fate fate;
};

// A listed caller: the line of the header, and the header.
struct Listed {
    std::uint64_t line = 0;
    std::string header;
};

// An exclusion's case-insensitive matches: header lines that hold it in
// another case, and the first of them.
struct CaseMatches {
    std::int64_t lines = 0;
    std::string example;
};

class LogPass final : public ReadObserver {
public:
    static constexpr std::size_t kMatchesKept = 1000;
    static constexpr std::size_t kReadOverCases = 10;
    static constexpr std::size_t kNamesKept = 10000;

    // `bytes` is the log opened a second time; `text` the text asked about.
    LogPass(const Config& cfg, LogBytes& bytes, std::optional<std::string> text);

    void header(std::uint64_t begin, std::uint64_t end, std::string_view text, const Rejection* why) override;
    void body_end(std::uint64_t end) override;

    // Counts the lines of the whole log, once the reader is done.
    void finish();

    // The listed callers, newest first.
    std::vector<Listed> listed() const;

    std::uint64_t lines = 0;
    std::int64_t headers = 0;
    std::int64_t accepted = 0;
    std::array<std::int64_t, std::size(kRejectWords)> by_word{};
    std::int64_t by_local_login = 0;
    std::int64_t by_not_local = 0;
    std::array<std::int64_t, kExclusions> by_name{};
    std::array<std::int64_t, kExclusions> by_level{};
    std::array<CaseMatches, kExclusions> name_other_case{};
    std::array<CaseMatches, kExclusions> level_other_case{};
    std::int64_t read_over = 0;
    std::vector<std::pair<std::uint64_t, std::int64_t>> read_over_by;  // (header line, records), the first ten
    std::vector<Listed> newest;  // the newest accepted, a ring of `total` from `newest_at`
    std::size_t newest_at = 0;
    std::deque<Match> matches;  // the newest matches, oldest first
    std::int64_t matched = 0;
    std::unordered_set<std::string> names;  // distinct caller names, for the nearest ones

private:
    void note_match(std::uint64_t line, std::string header, const Fate& fate);
    void rejected_by(const Rejection& why);
    void other_case(std::string_view text);

    const Config& cfg_;
    LogBytes& bytes_;
    std::optional<std::string> text_;  // in lower case
    std::array<std::string, kExclusions> exact_levels_{}, lower_names_{}, lower_levels_{};
    AnyMatcher any_other_case_;  // every exclusion in lower case, over a header in lower case
    std::size_t keep_listed_;
    std::uint64_t body_from_ = 0;  // the body of the accepted record told last begins here
    std::uint64_t body_reader_ = 0;
};

}  // namespace trelko
