#include <cstring>

#include "trelko/logreader/logreader.hpp"

namespace trelko {

LogReader::LogReader(Console& con, const Config& cfg, TextFile& fp)
    : con_(con), fp_(fp), only_local_(cfg.showlocal == "ONLY") {
    // The first rule that matches rejects, so their order does not change the
    // outcome: every text that rejects goes into one matcher.
    for (const char* word : {"READY", "EVENT", "FAILURE", "ILLEGAL", "Access denied", "DENIED"}) reject_.add(word);
    if (cfg.showlocal == "NO") reject_.add("locally");
    for (const std::string& name : cfg.excname) reject_.add(name);  // empty entries are skipped
    for (const std::string& level : cfg.excsec) reject_.add("[" + level + "]");  // "[]" too
    reject_.build();
}

bool LogReader::rejected(std::string_view header) const {
    if (reject_.found_in(header)) return true;
    return only_local_ && header.find("on locally") == std::string_view::npos;
}

void LogReader::goforward() {
    for (;;) {
        // The separator line, of which nothing is kept; at the end of the log
        // the next read fails too.
        fp_.seek_starting("----", kScanLimit, nullptr);
        if (!fp_.gets(line, kScanLimit)) {
            nomore = 1;
            line_len_ = std::strlen(line);
            return;
        }
        line_len_ = fp_.text_length(line, fp_.last_length());
        if (!rejected(text())) return;
    }
}

}  // namespace trelko
