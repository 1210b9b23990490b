#include "trelko/logreader/logfile.hpp"

#include <algorithm>

#include "trelko/platform/messages.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {

OpenedLog open_log(TextReader& fp, const std::string& path, const LogReading& asked) {
    OpenedLog log;
    // A Ctrl-Z inside the log (a caller can put one in a file name that it
    // records) is an ordinary byte; only those that end it end it.
    fp.set_ctrl_z(CtrlZ::ends_trailing);
    if (!fp.open(path)) {
        const std::string_view refused = refusal_reason(fp.refusal());
        log.error = refused.empty() ? reason_of(fp.error()) : std::string(refused);
        return log;
    }
    log.read.threads = std::max(asked.threads, 1);
    log.read.part_bytes = asked.part_bytes;
    if (asked.one_thread_below) log.read.one_thread_below = *asked.one_thread_below;
    log.read.cuts = asked.cuts;
    return log;
}

}  // namespace trelko
