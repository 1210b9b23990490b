// The activity log reader: the record scanner with its reject rules, and the
// reading of an accepted record's body up to its log-off line.
#pragma once

#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/matcher.hpp"
#include "trelko/logreader/record.hpp"
#include "trelko/platform/bytes.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/textfile.hpp"

namespace trelko {

// The scanner reads at most 108 characters a line, the body readers 89.
inline constexpr int kScanLimit = 109;
inline constexpr int kBodyLimit = 90;

class LogReader {
public:
    // `fp` is the open activity log; `con` shows "End of Log".
    LogReader(Console& con, const Config& cfg, TextFile& fp);

    // Reads on to the next record the configuration lets through and leaves
    // its header line in `line`, or sets `nomore` at the end of the log.
    void goforward();
    bool rejected(std::string_view header) const;

    // The two readers of the body: the second body line tells a new user or
    // an early log-off; then on to the log-off line.
    void newusercheck();
    void find_time();

    // Keeps the accepted record whose header is in `line` and reads its body.
    void read_record(RawRecord& raw);

    std::string_view text() const { return std::string_view(line, line_len_); }

    // The current line: 110 bytes as a line holds, and room behind them for
    // the short-text searches.
    char line[110 + kSlack] = {};
    int nomore = 0;
    int newuser = 0;
    int loggedoff = 0;

private:
    Console& con_;
    TextFile& fp_;
    std::size_t line_len_ = 0;
    AnyMatcher reject_;  // every text that rejects a record
    bool only_local_;    // records without "on locally" are rejected too
};

}  // namespace trelko
