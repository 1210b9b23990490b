// The activity log reader: the record scanner with its reject rules and the
// seven extractors that cut a caller's fields out of an accepted record.
#pragma once

#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/matcher.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/textfile.hpp"

namespace trelko {

// The fields of the record in hand.
struct Record {
    std::string on;           // log-on time, 5 characters
    std::string name;         // caller name, at most 25 characters
    std::string from;         // location, at most 30 characters
    std::string bps;          // the speed cell, colour codes included
    std::string time_online;  // minutes online, at most 4 characters
    int newuser = 0;
    int loggedoff = 0;
};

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

    // The extractors, called in this order for each accepted record.
    void geton();
    void getname();
    void find_date(CallerTable& table);
    void getfrom();
    void getbps();
    void newusercheck();
    void find_time();

    // All seven in their order, for the record whose header is in `line`.
    void extract(CallerTable& table);

    std::string_view text() const { return std::string_view(line); }

    char line[110] = {};
    int nomore = 0;
    Record rec;

private:
    Console& con_;
    const Config& cfg_;
    TextFile& fp_;
    AnyMatcher reject_;   // rules 1 to 7, 9 and 10: any of these texts rejects
    bool only_local_;     // rule 8
};

}  // namespace trelko
