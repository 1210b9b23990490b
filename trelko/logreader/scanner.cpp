#include "trelko/logreader/logreader.hpp"

namespace trelko {

LogReader::LogReader(Console& con, const Config& cfg, TextFile& fp)
    : con_(con), cfg_(cfg), fp_(fp), only_local_(cfg.showlocal == "ONLY") {
    // The outcome of the rules does not depend on their order (the first rule
    // that matches rejects), so every text that rejects goes into one matcher.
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
        // The separator line; at the end of the log the next read fails too.
        fp_.seek_starting("----", kScanLimit, line);
        if (!fp_.gets(line, kScanLimit)) {
            nomore = 1;
            return;
        }
        if (!rejected(text())) return;
    }
}

}  // namespace trelko
