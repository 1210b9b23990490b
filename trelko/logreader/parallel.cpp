#include "trelko/logreader/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/ring.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trelko {

namespace {

// A part's read buffer: large enough that the reads of the file cost
// little, small enough to stay in the core's own cache.
constexpr std::size_t kPartBuffer = 128 * 1024;
// Parts of a small log are no smaller than this, of a large one no larger
// than kPartMax: about kPartsPerThread parts a thread balance the threads.
constexpr std::uint64_t kPartMin = 256u << 10;
constexpr std::uint64_t kPartMax = 16u << 20;
constexpr std::size_t kPartsPerThread = 8;
constexpr std::size_t kMarks = kMarksKept;
constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
// A reading on the calling thread gives its observer to the factory's
// `confirmed` every so many records.
constexpr std::int64_t kConfirmEvery = 1 << 15;

// The newest records of a reading, up to `total`, with a free slot that the
// next record is read into.
using RecordRing = SlotRing<RawRecord>;

// The newest `count` records of `ring` (as many as it keeps) into the table, oldest first.
void append_newest(CallerTable& table, const RecordRing& ring, std::int64_t count) {
    const std::size_t kept = ring.kept();
    const std::size_t n = count < 0 ? 0 : std::min(kept, static_cast<std::size_t>(count));
    for (std::size_t i = kept - n; i < kept; ++i) {
        table.incoming() = ring.oldest(i);
        table.push();
    }
}

// The refusals that a test asks for (LogReadOptions::refuse), thrown as the
// system throws its own: std::thread's system_error, operator new's bad_alloc.
class Refusals {
public:
    explicit Refusals(const std::function<bool(Refusable, int)>& ask) : ask_(ask) {}
    // Asked before a thread is started, on the calling thread only, and
    // before a part's buffer is had: throws where the test refuses it.
    void before_thread() {
        if (ask_ && ask_(Refusable::thread, ++threads_)) throw std::system_error(EAGAIN, std::generic_category());
    }
    void before_buffer() {
        if (ask_ && ask_(Refusable::buffer, buffers_.fetch_add(1) + 1)) throw std::bad_alloc();
    }

private:
    const std::function<bool(Refusable, int)>& ask_;
    int threads_ = 0;
    std::atomic<int> buffers_{0};
};

// One reading of a part.
struct PartRead {
    std::uint64_t start = 0, stop = 0;
    std::int64_t accepted = 0;
    std::int64_t headers = 0;
    int ends_of_log = 0;   // of its last record
    bool ended = false;    // the log ended inside the part (it was cut short meanwhile)
    bool at_mark = false;  // stopped where the first reading took the same separator ...
    std::size_t mark = 0;  // ... its marks[mark]
    std::unique_ptr<RecordRing> ring;
    std::vector<Mark> marks;  // of a first reading: its first kMarks
    ReadState state;          // where the reading stood at the part's end
    std::unique_ptr<ReadObserver> observer;
    std::uint64_t lines = 0;  // line feeds in the part, when counted
};

// What every reading of a part of one log shares.
struct PartSetup {
    const RejectRules& rules;
    const TextReader& log;
    long total;  // the newest records a reading keeps
    ObserverFactory* observers;
    Refusals& refusals;
};

// One reading of a part to make.
struct PartJob {
    const PartSetup& setup;
    std::uint64_t start = 0, stop = 0;
    // Null for a first reading, which seeks a separator, keeps its marks and
    // counts its lines from the part's start. Else the state the reading
    // goes on from, the first reading's marks it stops at, and the line
    // feeds before the part.
    const ReadState* from = nullptr;
    const std::vector<Mark>* meet = nullptr;
    std::uint64_t first_line = 0;
};

// Reads a part through `part`, a file of the thread's own.
PartRead read_part(const PartJob& job, TextReader& part) {
    const PartSetup& setup = job.setup;
    PartRead r;
    r.start = job.start;
    r.stop = job.stop;
    setup.refusals.before_buffer();
    r.ring = std::make_unique<RecordRing>(setup.total);
    if (!part.open_part(setup.log, job.start, job.stop)) throw std::system_error(part.error(), std::generic_category());
    LogReader reader(setup.rules, part);
    if (job.from != nullptr) reader.resume(*job.from);
    if (setup.observers != nullptr) {
        r.observer = setup.observers->make();
        reader.set_observer(r.observer.get(), job.first_line);
    }
    if (job.meet != nullptr)
        reader.marks().stop_at(*job.meet);
    else
        reader.marks().keep_first(kMarks);
    while (reader.next(r.ring->incoming())) {
        r.ring->push();
        r.ends_of_log = reader.ends_of_log();
    }
    r.accepted = reader.accepted();
    r.headers = reader.headers();
    switch (reader.stopped()) {
        case LogReader::Stop::at_mark:
            r.at_mark = true;
            r.mark = reader.marks().met();
            break;
        case LogReader::Stop::end: r.ended = true; break;
        default: r.state = reader.state(); break;
    }
    r.lines = reader.line_feeds() - job.first_line;
    r.marks = reader.marks().take_kept();
    return r;
}

// The first line start at or after `at`: 0, or the place after a line feed.
std::uint64_t line_start(const TextReader& log, std::uint64_t at, std::uint64_t limit) {
    if (at == 0) return 0;
    char block[4096];
    for (std::uint64_t from = at - 1; from < limit;) {
        const std::size_t n =
            log.read_at(block, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, limit - from)), from);
        if (n == 0) return limit;
        if (const void* lf = std::memchr(block, '\n', n))
            return std::min(limit, from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - block) + 1);
        from += n;
    }
    return limit;
}

// The place after the last line feed before `size`, or 0.
std::uint64_t last_line_start(const TextReader& log, std::uint64_t size) {
    char block[65536];
    for (std::uint64_t to = size; to > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, to));
        const std::uint64_t from = to - want;
        const std::size_t n = log.read_at(block, want, from);
        if (n < want) return 0;  // the log shrank: no parts
        if (const void* lf = ::memrchr(block, '\n', n))
            return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - block) + 1;
        to = from;
    }
    return 0;
}

// Reads on from where `fp` stands to the end of the log, as one reading,
// its line numbers counted on from `line_base`.
void read_on(const RejectRules& rules, TextReader& fp, CallerTable& table, const ReadState* from,
             const LogReadOptions& options, std::uint64_t line_base, LogReadResult& result) {
    LogReader reader(rules, fp);
    if (from != nullptr) reader.resume(*from);
    std::unique_ptr<ReadObserver> observer;
    if (options.observers != nullptr) {
        observer = options.observers->make();
        reader.set_observer(observer.get(), line_base);
    }
    std::uint64_t start = fp.offset();
    const std::int64_t before = result.accepted;
    while (reader.next(table.incoming())) {
        table.push();
        result.ends_of_log = reader.ends_of_log();
        if ((reader.accepted() & 1023) == 0 && options.progress) options.progress(before + reader.accepted());
        if (observer && (reader.accepted() & (kConfirmEvery - 1)) == 0) {
            // Between two records: what was seen so far is confirmed, and a
            // fresh observer goes on, so that none holds a whole large log.
            const std::uint64_t here = fp.offset();
            const std::uint64_t lines = reader.line_feeds();
            options.observers->confirmed(std::move(observer), {start, here, 0});
            observer = options.observers->make();
            reader.set_observer(observer.get(), lines);
            start = here;
        }
    }
    result.accepted = before + reader.accepted();
    result.headers += reader.headers();
    result.line_feeds = reader.line_feeds();
    if (observer) options.observers->confirmed(std::move(observer), {start, kToTheEnd, 0});
}

// The files the parts are read through: the first for the readings done
// again, then one for each thread, each a descriptor of its own on the log
// and a buffer. The files are made in one block before their buffers, so that
// the buffers, given back, leave one free top of the heap, which can go back
// to the system: under a limit of address space the calling thread, left to
// read alone, then has the memory that one thread has.
class PartFiles {
public:
    // Up to `most` files for threads, each with a read buffer of `buffer`
    // bytes: fewer where the system has too few descriptors or too little
    // memory, and none where two cannot be had.
    PartFiles(const TextReader& log, std::size_t most, std::size_t buffer, Refusals& refusals) {
        try {
            slots_ = std::make_unique<std::optional<TextReader>[]>(most + 1);
            for (; made_ < most + 1; ++made_) {
                refusals.before_buffer();
                if (!slots_[made_].emplace(buffer).open_part(log, 0, 0)) break;
            }
        } catch (const std::bad_alloc&) {
        }
        if (slots_ && made_ < most + 1) slots_[made_].reset();  // the one that could not be had
        if (made_ < 2) give_back_to_the_system();
    }
    PartFiles(const PartFiles&) = delete;
    PartFiles& operator=(const PartFiles&) = delete;

    std::size_t threads() const { return made_ > 1 ? made_ - 1 : 0; }
    TextReader& for_rereading() { return *slots_[0]; }
    TextReader& thread(std::size_t i) { return *slots_[i + 1]; }
    // Gives back the files of the threads from the n-th on.
    void keep_for_threads(std::size_t n) {
        for (std::size_t i = n + 1; i < made_; ++i) slots_[i].reset();
        made_ = std::min(made_, n + 1);
    }
    void give_back() {
        slots_.reset();
        made_ = 0;
    }
    // The heap's free top too (a few tenths of a millisecond, so only where
    // the calling thread reads alone).
    void give_back_to_the_system() {
        give_back();
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    }

private:
    std::unique_ptr<std::optional<TextReader>[]> slots_;
    std::size_t made_ = 0;
};

// Where each part begins, the last entry `whole`: every part but the last
// ends at a nominal cut moved on to the next line start. Each place is found
// once, for both parts it divides, so the parts meet exactly whatever a read
// of the log meets; a cut that the line start of the one before passed over
// needs no read.
std::vector<std::uint64_t> part_starts(const TextReader& log, const LogReadOptions& options, std::uint64_t whole,
                                       int threads) {
    std::vector<std::uint64_t> cuts;
    if (!options.cuts.empty()) {
        for (std::uint64_t c : options.cuts)
            if (c > 0 && c < whole && (cuts.empty() || c > cuts.back())) cuts.push_back(c);
    } else {
        const std::uint64_t part =
            options.part_bytes != 0
                ? options.part_bytes
                : std::clamp<std::uint64_t>(whole / (static_cast<std::uint64_t>(threads) * kPartsPerThread), kPartMin,
                                            kPartMax);
        for (std::uint64_t c = part; c < whole; c += part) cuts.push_back(c);
    }
    std::vector<std::uint64_t> starts;
    starts.reserve(cuts.size() + 2);
    starts.push_back(0);
    for (std::uint64_t c : cuts) starts.push_back(starts.back() >= c ? starts.back() : line_start(log, c, whole));
    starts.push_back(whole);
    return starts;
}

// The threads that read the parts ahead of the calling thread: each part
// once, in the order of the log, at most `window` parts ahead of the part
// being merged. A part whose reading fails (no buffer, no descriptor)
// comes back empty, and the calling thread reads on from there itself.
class PartPool {
public:
    // The parts between `starts`, the last entry the end, for up to
    // `threads` threads. Throws bad_alloc where even the pool's own lists
    // cannot be had.
    PartPool(const PartSetup& setup, const std::vector<std::uint64_t>& starts, std::size_t threads)
        : setup_(setup), starts_(starts), parts_(starts.size() - 1), done_(parts_), finished_(parts_) {
        threads_.reserve(threads);
    }
    PartPool(const PartPool&) = delete;
    PartPool& operator=(const PartPool&) = delete;
    ~PartPool() { stop(); }

    // Starts a thread on each of the files' files for threads, as many as
    // the system lets start; returns how many did.
    std::size_t start(PartFiles& files);
    // The first reading of part j, once a thread has read it; null when it
    // could not be read.
    std::unique_ptr<PartRead> first_reading(std::size_t j);
    // The parts before `j` are merged: the threads may read further on.
    void merged(std::size_t j);
    // Stops the threads, once each has finished the part it is reading.
    void stop();

private:
    void work(TextReader& part);

    const PartSetup& setup_;
    const std::vector<std::uint64_t>& starts_;
    const std::size_t parts_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_, window_moved_;
    std::vector<std::unique_ptr<PartRead>> done_;
    std::vector<std::uint8_t> finished_;  // read, or failed
    std::size_t merged_ = 0;
    std::size_t window_ = 0;
    bool quit_ = false;
    std::atomic<std::size_t> next_part_{0};
};

std::size_t PartPool::start(PartFiles& files) {
    window_ = 2 * files.threads();
    // A thread that cannot be started leaves its parts to those that did;
    // the next would most likely be refused too.
    for (std::size_t i = 0; i < files.threads(); ++i) {
        try {
            setup_.refusals.before_thread();
            threads_.emplace_back(&PartPool::work, this, std::ref(files.thread(i)));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = 2 * threads_.size();
    }
    return threads_.size();
}

void PartPool::work(TextReader& part) {
    for (;;) {
        const std::size_t j = next_part_.fetch_add(1);
        if (j >= parts_) return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            window_moved_.wait(lock, [&] { return quit_ || j < merged_ + window_; });
            if (quit_) return;
        }
        std::unique_ptr<PartRead> r;
        try {
            r = std::make_unique<PartRead>(read_part({.setup = setup_, .start = starts_[j], .stop = starts_[j + 1]},
                                                     part));
        } catch (...) {
            r.reset();  // the calling thread reads on from this part
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[j] = std::move(r);
            finished_[j] = 1;
        }
        ready_.notify_all();
    }
}

std::unique_ptr<PartRead> PartPool::first_reading(std::size_t j) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return finished_[j] != 0; });
    return std::move(done_[j]);
}

void PartPool::merged(std::size_t j) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        merged_ = j;
    }
    window_moved_.notify_all();
}

void PartPool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    window_moved_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

// What the parts merged so far leave: their records in the table, their
// counts in the result, their observers confirmed, and the state the last
// of them really ended in, with the line feeds before its end.
class PartMerger {
public:
    PartMerger(const PartSetup& setup, CallerTable& table, LogReadResult& result)
        : setup_(setup), table_(table), result_(result) {}

    // Merges the next part, whose first reading is `first`. False when it
    // cannot: its reading again, from the state the part before ended in,
    // could not be had or met the end of the log.
    bool merge(PartRead& first, TextReader& again);
    // The state the last part merged really ended in.
    const ReadState& state() const { return state_; }
    std::uint64_t line_base() const { return line_base_; }

private:
    // Takes the newest `records` of a reading, which read `headers` header
    // lines; its observer's events hold for `span`.
    void take(PartRead& reading, std::int64_t records, std::int64_t headers, const ReadSpan& span);
    // The part ends as its first reading ended, which counted its lines
    // from the part's start.
    void end_as(const PartRead& first) {
        state_ = first.state;
        state_.observed.add_lines(line_base_);
    }

    const PartSetup& setup_;
    CallerTable& table_;
    LogReadResult& result_;
    ReadState state_;  // the state the part before really ended in
    std::uint64_t line_base_ = 0;
};

void PartMerger::take(PartRead& reading, std::int64_t records, std::int64_t headers, const ReadSpan& span) {
    append_newest(table_, *reading.ring, records);
    if (records > 0) result_.ends_of_log = reading.ends_of_log;
    if (setup_.observers != nullptr && reading.observer) setup_.observers->confirmed(std::move(reading.observer), span);
    result_.accepted += records;
    result_.headers += headers;
}

bool PartMerger::merge(PartRead& first, TextReader& again) {
    if (state_.step == ReadState::Step::separator) {
        // The first reading began in the state the part begins in.
        take(first, first.accepted, first.headers, {first.start, first.stop, line_base_});
        end_as(first);
    } else {
        std::optional<PartRead> second;
        try {
            second.emplace(read_part({.setup = setup_,
                                      .start = first.start,
                                      .stop = first.stop,
                                      .from = &state_,
                                      .meet = &first.marks,
                                      .first_line = line_base_},
                                     again));
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
        if (!second || second->ended) return false;
        ++result_.reread;
        if (second->at_mark) {
            // From the mark on, the first reading holds.
            const Mark& mark = first.marks[second->mark];
            take(*second, second->accepted, second->headers, {first.start, mark.offset, 0});
            take(first, first.accepted - mark.accepted, first.headers - mark.headers,
                 {mark.offset, first.stop, line_base_});
            end_as(first);
        } else {
            take(*second, second->accepted, second->headers, {first.start, first.stop, 0});
            state_ = second->state;
        }
    }
    line_base_ += first.lines;
    return true;
}

// Reads the parts between `starts` on threads and merges them, in the
// order of the log, up to the part that the calling thread reads on from:
// the end of the parts, or a part that its thread could not read, whose
// reading again could not be had, or whose reading met the end of the log
// (as one thread would meet it there: on the log's own descriptor, and so
// at the same place after a read error). False, having read nothing, when
// not even one thread could be started.
bool read_parts(const PartSetup& setup, const std::vector<std::uint64_t>& starts, TextReader& fp, CallerTable& table,
                const LogReadOptions& options, LogReadResult& result) {
    const std::size_t parts = starts.size() - 1;
    const auto threads = static_cast<std::size_t>(std::clamp(options.threads, 1, kMostThreads));
    const std::size_t wanted = std::min(threads, parts);
    // The files outlive the pool, whose threads read through them, however
    // this ends; the pool's lists are had before them (see PartFiles).
    std::optional<PartFiles> files;
    std::optional<PartPool> pool;
    try {
        pool.emplace(setup, starts, wanted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    files.emplace(fp, wanted, options.part_buffer != 0 ? options.part_buffer : kPartBuffer, setup.refusals);
    if (files->threads() == 0) return false;
    const std::size_t started = pool->start(*files);
    if (started == 0) {
        files->give_back_to_the_system();
        return false;
    }
    files->keep_for_threads(started);
    result.parts = parts;
    result.threads = static_cast<int>(started);

    PartMerger merger(setup, table, result);
    std::size_t j = 0;
    for (; j < parts; ++j) {
        const std::unique_ptr<PartRead> first = pool->first_reading(j);
        if (first == nullptr || first->ended || !merger.merge(*first, files->for_rereading())) break;
        pool->merged(j + 1);
        if (options.progress) options.progress(result.accepted);
    }
    pool.reset();
    files->give_back();

    // What the log holds from there on, and what it grew by.
    result.line_feeds = merger.line_base();
    if (fp.read_from(starts[j]))
        read_on(setup.rules, fp, table, j == 0 ? nullptr : &merger.state(), options, merger.line_base(), result);
    return true;
}

}  // namespace

LogReadResult read_log(const Config& cfg, TextReader& fp, CallerTable& table, const LogReadOptions& options) {
    const RejectRules rules(cfg);
    LogReadResult result;
    const int threads = std::clamp(options.threads, 1, kMostThreads);
    std::uint64_t size = 0;
    const bool regular = fp.regular_size(size);
    const std::uint64_t whole = regular && fp.offset() == 0 ? last_line_start(fp, size) : 0;
    bool in_parts = threads > 1 && whole > 0 && (!options.cuts.empty() || size >= options.one_thread_below);
    std::vector<std::uint64_t> starts;
    if (in_parts) {
        try {
            starts = part_starts(fp, options, whole, threads);
        } catch (const std::bad_alloc&) {
            in_parts = false;
        }
    }
    Refusals refusals(options.refuse);
    const PartSetup setup{rules, fp, cfg.total, options.observers, refusals};
    if (in_parts) in_parts = read_parts(setup, starts, fp, table, options, result);
    if (!in_parts) read_on(rules, fp, table, nullptr, options, 0, result);
    if (options.progress) options.progress(result.accepted);
    return result;
}

}  // namespace trelko
