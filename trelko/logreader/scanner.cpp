/*
 * Moves the log reader to the next record that the configuration does not reject. goforward()
 * looks for a separator line, reads the header line behind it and tests it with rejected(); a
 * rejected header sends it on to the next separator, an accepted one stays in `line`, and a failed
 * read sets nomore.
 */
#include <cstring>

#include "trelko/logreader/logreader.hpp"

namespace trelko {

LogReader::LogReader(const Config& cfg, TextFile& fp) : cfg_(cfg), fp_(fp), only_local_(cfg.showlocal == "ONLY") {
    // The first rule that matches rejects, so their order does not change the
    // outcome: every text that rejects goes into one matcher.
    for (std::string_view word : kRejectWords) reject_.add(word);
    if (cfg.showlocal == "NO") reject_.add("locally");
    for (const std::string& name : cfg.excname) reject_.add(name);  // empty entries are skipped
    for (const std::string& level : cfg.excsec) reject_.add("[" + level + "]");  // "[]" too
    reject_.build();
}

bool LogReader::rejected(std::string_view header) const {
    if (reject_.found_in(header)) return true;
    return only_local_ && header.find("on locally") == std::string_view::npos;
}

std::optional<Rejection> LogReader::rejection(std::string_view header) const {
    using Rule = Rejection::Rule;
    auto holds_text = [&](std::string_view part) { return header.find(part) != std::string_view::npos; };
    for (int i = 0; i < static_cast<int>(std::size(kRejectWords)); ++i)
        if (holds_text(kRejectWords[i])) return Rejection{Rule::word, i};
    if (cfg_.showlocal == "NO" && holds_text("locally")) return Rejection{Rule::local_login, 0};
    if (only_local_ && !holds_text("on locally")) return Rejection{Rule::not_local, 0};
    for (int i = 0; i < kExclusions; ++i) {
        const std::string& name = cfg_.excname[static_cast<std::size_t>(i)];
        if (!name.empty() && holds_text(name)) return Rejection{Rule::excluded_name, i};
    }
    for (int i = 0; i < kExclusions; ++i)
        if (holds_text("[" + cfg_.excsec[static_cast<std::size_t>(i)] + "]")) return Rejection{Rule::excluded_level, i};
    return std::nullopt;
}

void LogReader::goforward() {
    for (;;) {
        // The separator line, of which nothing is kept; at the end of the log
        // the next read fails too.
        fp_.seek_starting("----", kScanLimit, nullptr);
        // Taken before the read, so that `at` and the offset after it enclose just the header
        // line.
        const std::uint64_t at = fp_.offset();
        if (!fp_.gets(line, kScanLimit)) {
            nomore = true;
            line_len_ = std::strlen(line);
            return;
        }
        line_len_ = fp_.text_length(line, fp_.last_length());
        // Rejected headers count as well as accepted ones; a failed read does not.
        ++headers_read_;
        if (!rejected(text())) {
            if (observer_ != nullptr) observer_->header(at, fp_.offset(), text(), nullptr);
            return;
        }
        // The rule is worked out only when someone listens: rejected() has already decided, and
        // rejection() searches the line again for text after text.
        if (hook_ != nullptr || observer_ != nullptr) {
            // The dereference relies on rejection() finding a rule for every header that
            // rejected() turns down, so a text added to the matcher needs its counterpart there.
            // The observer's pointer to `why` is good only during the call.
            const Rejection why = *rejection(text());
            if (hook_ != nullptr) hook_->rejected(text(), why);
            if (observer_ != nullptr) observer_->header(at, fp_.offset(), text(), &why);
        }
    }
}

}  // namespace trelko
