#include "trelko/logreader/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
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
// A reading on the calling thread hands its observer over every so many records.
constexpr std::int64_t kSettleEvery = 1 << 15;

// The newest records of a reading, up to `total`, with a free slot that the
// next record is read into.
using RecordRing = SlotRing<RawRecord>;

// The newest `count` records of `ring` (as many as it keeps) into the table, oldest first.
void fold(CallerTable& table, const RecordRing& ring, std::int64_t count) {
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
    // On the calling thread only.
    void thread() {
        if (ask_ && ask_(Refusable::thread, ++threads_)) throw std::system_error(EAGAIN, std::generic_category());
    }
    void buffer() {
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
    int ends_of_log = 0;     // of its last record
    bool ended = false;      // the log ended inside the part (it was cut short meanwhile)
    bool met = false;        // stopped where the first reading took the same separator
    std::size_t met_mark = 0;
    std::unique_ptr<RecordRing> ring;
    std::vector<LogReader::Mark> marks;
    ReadState state;         // where the reading stood at the part's end
    std::unique_ptr<ReadObserver> observer;
    std::uint64_t lines = 0;  // line feeds in the part, when counted
};

// A first reading (`from` null) counts its lines from the part's start; a
// reading that goes on from another's state counts on from `first_line`.
PartRead read_part(const RejectRules& rules, const TextFile& log, std::uint64_t start, std::uint64_t stop,
                   const ReadState* from, const std::vector<LogReader::Mark>* meet, long total,
                   ObserverFactory* observers, TextFile& part, Refusals& refusals, std::uint64_t first_line = 0) {
    PartRead r;
    r.start = start;
    r.stop = stop;
    refusals.buffer();
    r.ring = std::make_unique<RecordRing>(total);
    if (!part.open_part(log, start, stop)) throw std::system_error(part.error(), std::generic_category());
    LogReader reader(rules, part);
    if (from != nullptr) reader.resume(*from);
    if (observers != nullptr) {
        r.observer = observers->make();
        reader.set_observer(r.observer.get(), first_line);
    }
    if (meet != nullptr)
        reader.stop_at_marks(meet);
    else
        reader.keep_marks(&r.marks, kMarks);
    while (reader.next(r.ring->incoming())) {
        r.ring->push();
        r.ends_of_log = reader.ends_of_log();
    }
    r.accepted = reader.accepted();
    r.headers = reader.headers();
    switch (reader.stopped()) {
        case LogReader::Stop::met:
            r.met = true;
            r.met_mark = reader.met_mark();
            break;
        case LogReader::Stop::end: r.ended = true; break;
        default: r.state = reader.state(); break;
    }
    r.lines = reader.line_feeds() - first_line;
    return r;
}

// The first line start at or after `at`: 0, or the place after a line feed.
std::uint64_t line_start(const TextFile& log, std::uint64_t at, std::uint64_t limit) {
    if (at == 0) return 0;
    char block[4096];
    for (std::uint64_t from = at - 1; from < limit;) {
        const std::size_t n = log.read_at(block, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, limit - from)), from);
        if (n == 0) return limit;
        if (const void* lf = std::memchr(block, '\n', n))
            return std::min(limit, from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - block) + 1);
        from += n;
    }
    return limit;
}

// The place after the last line feed before `size`, or 0.
std::uint64_t last_line_start(const TextFile& log, std::uint64_t size) {
    char block[65536];
    for (std::uint64_t to = size; to > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, to));
        const std::uint64_t from = to - want;
        const std::size_t n = log.read_at(block, want, from);
        if (n < want) return 0;  // the log shrank: no parts
        if (const void* lf = ::memrchr(block, '\n', n)) return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - block) + 1;
        to = from;
    }
    return 0;
}

// Reads on from where `fp` stands to the end of the log, as one reading,
// its line numbers counted on from `line_base`.
void read_on(const RejectRules& rules, TextFile& fp, CallerTable& table, const ReadState* from,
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
        if (observer && (reader.accepted() & (kSettleEvery - 1)) == 0) {
            // Between two records: what was seen so far is settled, and a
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
// read alone, then has the room that one thread has.
class PartFiles {
public:
    // Up to `most` files for threads: fewer where the system has too few
    // descriptors or too little memory, and none without room for two.
    PartFiles(const TextFile& log, std::size_t most, Refusals& refusals) {
        try {
            slots_ = std::make_unique<std::optional<TextFile>[]>(most + 1);
            for (; made_ < most + 1; ++made_) {
                refusals.buffer();
                if (!slots_[made_].emplace(kPartBuffer).open_part(log, 0, 0)) break;
            }
        } catch (const std::bad_alloc&) {
        }
        if (slots_ && made_ < most + 1) slots_[made_].reset();  // the one that could not be had
        if (made_ < 2) give_back_to_the_system();
    }
    PartFiles(const PartFiles&) = delete;
    PartFiles& operator=(const PartFiles&) = delete;

    std::size_t threads() const { return made_ > 1 ? made_ - 1 : 0; }
    TextFile& again() { return *slots_[0]; }
    TextFile& thread(std::size_t i) { return *slots_[i + 1]; }
    // Gives back the files of the threads from the n-th on.
    void keep(std::size_t n) {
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
    std::unique_ptr<std::optional<TextFile>[]> slots_;
    std::size_t made_ = 0;
};

// Where each part begins, the last entry `whole`: every part but the last
// ends at a nominal cut moved on to the next line start. Each place is found
// once, for both parts it divides, so the parts meet exactly whatever a read
// of the log meets; a cut that the line start of the one before passed over
// needs no read.
std::vector<std::uint64_t> part_starts(const TextFile& log, const LogReadOptions& options, std::uint64_t whole, int threads) {
    std::vector<std::uint64_t> cuts;
    if (!options.cuts.empty()) {
        for (std::uint64_t c : options.cuts)
            if (c > 0 && c < whole && (cuts.empty() || c > cuts.back())) cuts.push_back(c);
    } else {
        const std::uint64_t part = options.part_bytes != 0
                                       ? options.part_bytes
                                       : std::clamp<std::uint64_t>(whole / (static_cast<std::uint64_t>(threads) * kPartsPerThread),
                                                                   kPartMin, kPartMax);
        for (std::uint64_t c = part; c < whole; c += part) cuts.push_back(c);
    }
    std::vector<std::uint64_t> starts;
    starts.reserve(cuts.size() + 2);
    starts.push_back(0);
    for (std::uint64_t c : cuts) starts.push_back(starts.back() >= c ? starts.back() : line_start(log, c, whole));
    starts.push_back(whole);
    return starts;
}

}  // namespace

LogReadResult read_log(const Config& cfg, TextFile& fp, CallerTable& table, const LogReadOptions& options) {
    const RejectRules rules(cfg);
    LogReadResult result;
    const int threads = std::clamp(options.threads, 1, kMostThreads);
    std::uint64_t size = 0;
    const bool regular = fp.regular_size(size);
    const std::uint64_t whole = regular && fp.offset() == 0 ? last_line_start(fp, size) : 0;
    auto alone = [&] {
        read_on(rules, fp, table, nullptr, options, 0, result);
        if (options.progress) options.progress(result.accepted);
        return result;
    };
    if (threads == 1 || whole == 0 || (options.cuts.empty() && size < options.one_thread_below)) return alone();

    Refusals refusals(options.refuse);
    std::vector<std::uint64_t> starts;
    try {
        starts = part_starts(fp, options, whole, threads);
    } catch (const std::bad_alloc&) {
        return alone();
    }
    const std::size_t parts = starts.size() - 1;
    const long total = cfg.total;
    std::vector<std::unique_ptr<PartRead>> done;
    std::vector<std::exception_ptr> failed;
    std::vector<std::thread> pool;
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(threads), parts);
    try {
        done.resize(parts);
        failed.resize(parts);
        pool.reserve(wanted);
    } catch (const std::bad_alloc&) {
        return alone();
    }
    PartFiles files(fp, wanted, refusals);
    if (files.threads() == 0) return alone();

    // The threads read parts in order, each at most `window` parts ahead of
    // the part being settled.
    std::mutex mutex;
    std::condition_variable ready, room;
    std::size_t settled = 0;
    std::size_t window = 2 * files.threads();
    bool quit = false;
    std::atomic<std::size_t> next_part{0};
    auto work = [&](TextFile& part) {
        for (;;) {
            const std::size_t j = next_part.fetch_add(1);
            if (j >= parts) return;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return quit || j < settled + window; });
                if (quit) return;
            }
            std::unique_ptr<PartRead> r;
            std::exception_ptr error;
            try {
                r = std::make_unique<PartRead>(
                    read_part(rules, fp, starts[j], starts[j + 1], nullptr, nullptr, total, options.observers, part, refusals));
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[j] = std::move(r);
                failed[j] = error;
            }
            ready.notify_all();
        }
    };
    // A thread that cannot be started leaves its parts to those that did;
    // the next would most likely be refused too.
    for (std::size_t i = 0; i < files.threads(); ++i) {
        try {
            refusals.thread();
            pool.emplace_back(work, std::ref(files.thread(i)));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    auto stop_pool = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        room.notify_all();
        for (std::thread& t : pool) t.join();
        pool.clear();
    };
    if (pool.empty()) {
        files.give_back_to_the_system();
        return alone();
    }
    files.keep(pool.size());
    {
        std::lock_guard<std::mutex> lock(mutex);
        window = 2 * pool.size();
    }
    result.parts = parts;
    result.threads = static_cast<int>(pool.size());

    // Settling, in the order of the log, up to the part that the calling
    // thread reads on from: the end of the parts, or a part that its thread
    // could not read, whose reading again could not be had, or whose reading
    // met the end of the log (as one thread would meet it there: on the
    // log's own descriptor, and so at the same place after a read error).
    ReadState carry;  // the state the part before really ended in
    std::uint64_t line_base = 0;
    std::size_t j = 0;
    try {
        for (; j < parts; ++j) {
            std::unique_ptr<PartRead> first;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done[j] != nullptr || failed[j] != nullptr; });
                first = std::move(done[j]);
            }
            if (first == nullptr || first->ended) break;
            std::int64_t accepted = first->accepted;
            std::int64_t headers = first->headers;
            if (carry.step == ReadState::Step::separator) {
                // The first reading began in the state the part begins in.
                fold(table, *first->ring, first->accepted);
                if (first->accepted > 0) result.ends_of_log = first->ends_of_log;
                if (options.observers && first->observer)
                    options.observers->confirmed(std::move(first->observer), {first->start, first->stop, line_base});
                carry = first->state;
                carry.header_line += line_base;  // a first reading counts lines from its part's start
                carry.hand_line += line_base;
            } else {
                std::optional<PartRead> second;
                try {
                    second.emplace(read_part(rules, fp, first->start, first->stop, &carry, &first->marks, total,
                                             options.observers, files.again(), refusals, line_base));
                } catch (const std::bad_alloc&) {
                } catch (const std::system_error&) {
                }
                if (!second || second->ended) break;
                ++result.reread;
                fold(table, *second->ring, second->accepted);
                if (second->accepted > 0) result.ends_of_log = second->ends_of_log;
                if (second->met) {
                    // From the mark on, the first reading holds.
                    const LogReader::Mark& mark = first->marks[second->met_mark];
                    const std::int64_t after = first->accepted - mark.accepted;
                    fold(table, *first->ring, after);
                    if (after > 0) result.ends_of_log = first->ends_of_log;
                    accepted = second->accepted + after;
                    headers = second->headers + first->headers - mark.headers;
                    if (options.observers) {
                        if (second->observer)
                            options.observers->confirmed(std::move(second->observer), {first->start, mark.offset, 0});
                        if (first->observer)
                            options.observers->confirmed(std::move(first->observer), {mark.offset, first->stop, line_base});
                    }
                    carry = first->state;
                    carry.header_line += line_base;
                    carry.hand_line += line_base;
                } else {
                    accepted = second->accepted;
                    headers = second->headers;
                    if (options.observers && second->observer)
                        options.observers->confirmed(std::move(second->observer), {first->start, first->stop, 0});
                    carry = second->state;
                }
            }
            result.accepted += accepted;
            result.headers += headers;
            line_base += first->lines;
            {
                std::lock_guard<std::mutex> lock(mutex);
                settled = j + 1;
            }
            room.notify_all();
            if (options.progress) options.progress(result.accepted);
        }
    } catch (...) {
        stop_pool();
        throw;
    }
    stop_pool();
    files.give_back();

    // What the log holds from there on, and what it grew by.
    result.line_feeds = line_base;
    if (fp.read_from(starts[j])) read_on(rules, fp, table, j == 0 ? nullptr : &carry, options, line_base, result);
    if (options.progress) options.progress(result.accepted);
    return result;
}

}  // namespace trelko
