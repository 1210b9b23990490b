// `kallobee --explain NAME.CFG`: why each caller is listed or not. The
// configuration and the log are read exactly as a generation run reads them,
// and the reader's own decisions are reported; nothing is written but the
// report, nothing is drawn.
//
// The report, plain text on standard output:
//   the configuration as read, with a warning for each value that is read as
//   something other than what its text suggests;
//   the log summarized: lines, records read, accepted, rejected per rule in
//   the scanner's order, records read over inside the body of a record
//   without a log-off line, accepted but older than the newest callers,
//   listed;
//   the exclusions that reject nothing, and where another case would have;
//   the listed callers, newest first.
// With a text (--explain=TEXT): the newest 1,000 records whose header line
// holds it, ignoring case, oldest first, one a line with its line number and
// its fate; or, when none does, the three caller names nearest to it among
// those of the newest 10,000 callers. A text longer than a header line can
// be (108 characters) is in none, and the report says so instead.
// Every text from a file is shown in UTF-8 with control bytes in caret
// notation. Line numbers count line feeds, from 1.
//
// The report is the same bytes whatever the threads that read the log. The
// log is opened once: what the report quotes of a regular log is read again
// through a descriptor of the file read; a FIFO or a device is read once,
// and the header lines that went by unread are said to be not kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trelko/platform/sink.hpp"

namespace trelko {

struct ExplainRequest {
    std::string config_name;
    std::optional<std::string> text;
    int threads = 1;  // that read the log: reading_threads(), as a run's
    // The parts the log is read in, the size below which one thread reads
    // it, and places to cut it instead (see LogReadOptions): tests make small
    // logs take the way of large ones.
    std::uint64_t part_bytes = 0;
    std::optional<std::uint64_t> one_thread_below;
    std::vector<std::uint64_t> cuts;
    // Told once the log is open, before it is read: tests move the file
    // away then.
    std::function<void()> opened;
};

// Writes the report to `out`; a file that cannot be read is also said on
// `err` as a fatal error is. Returns the exit status: 0 when the report was
// written, 1 when the configuration or the log could not be read.
int explain(const ExplainRequest& request, ByteSink& out, ByteSink& err);

}  // namespace trelko
