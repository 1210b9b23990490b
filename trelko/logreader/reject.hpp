// The reject rules: which records the scanner passes over, by the text of
// their header lines, as a configuration has it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/logreader/matcher.hpp"

namespace trelko {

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

// The reject rules of a configuration. Built once and only read after, so
// that the readers of several threads can share them. Each rule looks for a
// text anywhere in the header line, line end included ("\n").
class RejectRules {
public:
    explicit RejectRules(const Config& cfg);
    // Whether a header line is passed over, and why; `header` as read, its
    // line end included.
    bool rejected(std::string_view header) const;
    std::optional<Rejection> rejection(std::string_view header) const;
    // The same for a header line whose text is followed by "\n" when
    // `line_end`, as a read hands it out: no text of the rules holds a line
    // feed (a configuration's texts are lines of their own) unless one was
    // made so, which alone makes it look at one.
    bool rejected_text(std::string_view text, bool line_end) const {
        return line_end && sees_line_end_ ? rejected_with_line_end(text) : rejected(text);
    }

private:
    bool rejected_with_line_end(std::string_view text) const;

    LocalLogins local_logins_;  // as read once: ONLY rejects records without "on locally" too
    std::array<std::string, kExclusions> excname_;
    std::array<std::string, kExclusions> excsec_;  // each between its brackets
    AnyMatcher reject_;                            // every text that rejects a record
    bool sees_line_end_ = false;                   // a text to match holds a line feed
};

}  // namespace trelko
