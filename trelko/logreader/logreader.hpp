// The activity log reader: the record scanner with its reject rules, and the
// reading of an accepted record's body up to its log-off line. It reads; it
// draws nothing and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/logreader/matcher.hpp"
#include "trelko/logreader/record.hpp"
#include "trelko/platform/bytes.hpp"
#include "trelko/platform/textfile.hpp"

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

// Told, in the order of the log, of every header line the scanner reads and
// of where each accepted record's body ended: what an explanation of the
// run's decisions needs. Offsets are bytes of the log file.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // A header line read from `begin` to `end`: accepted when `why` is null,
    // else passed over for the first rule it met.
    virtual void header(std::uint64_t begin, std::uint64_t end, std::string_view text, const Rejection* why) = 0;
    // The accepted record told last read its body up to `end`: the end of
    // its log-off line, or of the last line read when the log ended first.
    virtual void body_end(std::uint64_t end) = 0;
};

class LogReader {
public:
    // `fp` is the open activity log.
    LogReader(const Config& cfg, TextFile& fp);

    // Reads on to the next record the configuration lets through and reads
    // its body up to its log-off line. Fills `raw` and returns true; at the
    // end of the log returns false and leaves `raw` as it was.
    bool next(RawRecord& raw);

    // How many reads of the body of the record `next` returned last found
    // the end of the log (0, 1 or 2): the run says "End of Log" for each.
    int ends_of_log() const { return ends_of_log_; }

    // The header lines the scanner has read so far: the records accepted and
    // those passed over by the reject rules.
    std::int64_t headers_read() const { return headers_read_; }

    // The reject rules on a header line: whether it is passed over, and why.
    bool rejected(std::string_view header) const;
    std::optional<Rejection> rejection(std::string_view header) const;

    void set_reject_hook(RejectHook* hook) { hook_ = hook; }
    void set_observer(ReadObserver* observer) { observer_ = observer; }

private:
    // Reads on to the next record the configuration lets through and leaves
    // its header line in `line`, or sets `nomore` at the end of the log.
    void goforward();
    // The two readers of the body: the second body line tells a new user or
    // an early log-off; then on to the log-off line.
    void newusercheck();
    void find_time();

    std::string_view text() const { return std::string_view(line, line_len_); }

    const Config cfg_;  // a copy: the reasons of the reject rules are worked out from it
    TextFile& fp_;
    // The current line: 110 bytes as a line holds, and room behind them for
    // the short-text searches.
    char line[110 + kSlack] = {};
    std::size_t line_len_ = 0;
    bool nomore = false;
    bool newuser = false;
    bool loggedoff = false;
    int ends_of_log_ = 0;
    std::int64_t headers_read_ = 0;
    AnyMatcher reject_;  // every text that rejects a record
    bool only_local_;    // records without "on locally" are rejected too
    RejectHook* hook_ = nullptr;
    ReadObserver* observer_ = nullptr;
};

}  // namespace trelko
