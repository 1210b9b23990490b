// Reading the whole activity log into the caller table, on one thread or on
// several, with the same outcome either way: the same records in the same
// order, the same count, the same "End of Log" reads at the end.
//
// How the log is read on several threads. Every read of the reader ends at
// a line end at the latest, and between two reads the reading is in one of
// a few states (see ReadState). The log, as large as it is when the reading
// begins, is cut at line starts into parts, and each part is read on a
// thread of its own, first from the likeliest state, seeking a separator
// line. Then, in the order of the log, each part's reading is merged into
// the outcome, checked first against the state the part before it really
// ended in: when that state was another one, the part is read again from
// it, on the calling thread, only as far as the first separator line that
// both readings took at the same place (a mark, marks.hpp); from there on
// the two readings are the same. Counts add up, and only
// the newest `total` records of each reading are kept. What the log holds
// past the size it had at the start (a BBS writing on) is read after that,
// on the calling thread, as one reading over the file goes on.
//
// A log that is not a regular file, one under 2 MiB, or a run with one
// thread is read on the calling thread from start to end. Memory stays bounded: a part
// is read only while it is at most a couple of parts per thread ahead of the
// part being merged.
//
// What the system refuses changes nothing of the outcome. A thread that cannot
// be started, or a part's buffer that cannot be had, leaves the work to the
// threads that did start, or to the calling thread alone. The end of the log
// is always met as one thread meets it: a part whose reading found the log
// ending inside it (a read error, a log cut short) is read again on the
// calling thread from its start, on the log's own descriptor, and the reading
// goes on from there to the end as one reading; so a read error ends the log
// where it stands at every thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/observer.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko {

// Logs smaller than this are read on one thread: below about 1 MiB starting
// the threads costs more than they save (bench/small.sh), and up to 2 MiB
// they save little.
inline constexpr std::uint64_t kOneThreadBelow = 2u << 20;
// No more threads than this read a log: memory stays small whatever is asked.
inline constexpr int kMostThreads = 32;
// The separator lines kept of a part's first reading, where a reading again
// from another state may meet it: the readings meet within the first few
// records where they meet at all. An observer's span thus never begins past
// the header of its reading's (kMarksKept + 1)-th separator.
inline constexpr std::size_t kMarksKept = 256;

// What a system short of threads or memory can refuse the reading.
enum class Refusable { thread, buffer };

struct LogReadOptions {
    int threads = 1;
    // The size of a part; 0: chosen from the log's size and the threads.
    std::uint64_t part_bytes = 0;
    // Where to cut instead (sorted offsets); each cut moves on to the next
    // line start. For tests that cut at every kind of place.
    std::vector<std::uint64_t> cuts;
    std::uint64_t one_thread_below = kOneThreadBelow;
    // The read buffer of the files the parts are read through, in bytes (at
    // least 256); 0: the usual size. For tests whose every record crosses a
    // refill.
    std::size_t part_buffer = 0;
    // Observers of the reader's decisions, one per reading (observer.hpp).
    ObserverFactory* observers = nullptr;
    // Told the records accepted so far, on the calling thread, as readings
    // are merged (every 1024 records on one thread).
    std::function<void(std::int64_t)> progress;
    // For tests only, unset in the program: asked before each thread is
    // started and each part buffer is made, with the count of that kind so
    // far (from 1); true refuses it, with the exception the system's own
    // refusal throws. Asked on the threads that read, too.
    std::function<bool(Refusable, int)> refuse;
};

struct LogReadResult {
    std::int64_t accepted = 0;  // records accepted
    std::int64_t headers = 0;   // header lines read, accepted or not
    // Line feeds in the log as read, when an observer wanted line numbers.
    std::uint64_t line_feeds = 0;
    int ends_of_log = 0;     // reads of the last record's body that met the end of the log
    int threads = 1;         // threads that read parts (1: read on the calling thread)
    std::size_t parts = 0;   // parts read on threads
    std::size_t reread = 0;  // parts read again from another state
};

// Reads the log open in `fp`, from where it stands, to its end; every
// accepted record goes into `table` in the order of the log.
LogReadResult read_log(const Config& cfg, TextReader& fp, CallerTable& table, const LogReadOptions& options);

}  // namespace trelko
