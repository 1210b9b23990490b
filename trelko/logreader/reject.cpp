/*
 * Decides by the text of its header line whether a record is passed over. The constructor turns
 * the configuration into one matcher holding every text that rejects, so rejected() needs a single
 * search plus the one test for a text that is lacking. rejection() goes through the same rules one
 * at a time to name the first that applies. A rule added to one of the two has to be added to the
 * other.
 */
#include "trelko/logreader/reject.hpp"

#include <algorithm>
#include <cstring>

#include "trelko/logreader/record.hpp"

namespace trelko {

RejectRules::RejectRules(const Config& cfg)
    : local_logins_(local_logins(cfg.showlocal)), excname_(cfg.excname), excsec_(cfg.excsec) {
    // The first rule that matches rejects, so their order does not change the
    // outcome: every text that rejects goes into one matcher.
    for (std::string_view word : kRejectWords) reject_.add(word);
    if (local_logins_ == LocalLogins::no) reject_.add("locally");
    for (const std::string& name : cfg.excname) reject_.add(name);  // empty entries are skipped
    for (std::string& level : excsec_) {
        level = "[" + level + "]";  // "[]" too
        reject_.add(level);
    }
    reject_.build();
    for (const std::string& name : excname_) sees_line_end_ = sees_line_end_ || name.find('\n') != std::string::npos;
    for (const std::string& level : excsec_) sees_line_end_ = sees_line_end_ || level.find('\n') != std::string::npos;
}

bool RejectRules::rejected_with_line_end(std::string_view text) const {
    char line[KeptLine::kCapacity] = {};
    // One byte is kept back for the line feed, so a longer text is cut to kCapacity - 1 bytes
    // before the search.
    const std::size_t n = std::min(text.size(), KeptLine::kCapacity - 1);
    std::memcpy(line, text.data(), n);
    line[n] = '\n';
    return rejected(std::string_view(line, n + 1));
}

bool RejectRules::rejected(std::string_view header) const {
    if (reject_.found_in(header)) return true;
    // This rule rejects for a text that is absent, which the matcher cannot express.
    return local_logins_ == LocalLogins::only && header.find("on locally") == std::string_view::npos;
}

// Here the order counts, since it picks the reason given: with NO, a header holding both "FAILURE"
// and "locally" gives {word, 2}.
std::optional<Rejection> RejectRules::rejection(std::string_view header) const {
    using Rule = Rejection::Rule;
    auto holds_text = [&](std::string_view part) { return header.find(part) != std::string_view::npos; };
    for (int i = 0; i < static_cast<int>(std::size(kRejectWords)); ++i)
        if (holds_text(kRejectWords[i])) return Rejection{Rule::word, i};
    if (local_logins_ == LocalLogins::no && holds_text("locally")) return Rejection{Rule::local_login, 0};
    if (local_logins_ == LocalLogins::only && !holds_text("on locally")) return Rejection{Rule::not_local, 0};
    for (int i = 0; i < kExclusions; ++i) {
        const std::string& name = excname_[static_cast<std::size_t>(i)];
        // An empty name would be found in every header.
        if (!name.empty() && holds_text(name)) return Rejection{Rule::excluded_name, i};
    }
    for (int i = 0; i < kExclusions; ++i)
        if (holds_text(excsec_[static_cast<std::size_t>(i)])) return Rejection{Rule::excluded_level, i};
    return std::nullopt;
}

}  // namespace trelko
