// Reading the log on several threads must give what one thread gives, byte
// for byte: the records, their order, the count, the "End of Log" reads,
// the reader's decisions as an observer sees them, the run screen and the
// bulletin.
#include "trelko/logreader/parallel.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "tests/support/activity_log.hpp"
#include "tests/support/binary.hpp"
#include "tests/support/failing_reads.hpp"
#include "tests/support/readings.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/bulletin/bulletin.hpp"
#include "trelko/bulletin/columns.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/control/runscreen.hpp"
#include "trelko/run/generate.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Call;
using testing::dos;
using testing::FailingReads;
using testing::for_every_reading;
using testing::Reading;
using testing::TempDir;
using testing::write_file;

// The kinds of place a cut can fall on.
enum class Place { unended_record, long_line, cr_lf, separator, trailing_ctrl_z, nul, anywhere };

// A log made of records, with the places of each kind noted.
struct MadeLog {
    std::string bytes;
    std::map<Place, std::vector<std::uint64_t>> places;
};

MadeLog make_log(std::mt19937& rng, int records) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    MadeLog log;
    std::string& b = log.bytes;
    auto note = [&](Place p, std::uint64_t at) { log.places[p].push_back(at); };
    auto line = [&](const std::string& text) {
        const std::size_t start = b.size();
        if (text.size() > 108)
            for (std::size_t at :
                 {std::size_t{50}, std::size_t{88}, std::size_t{89}, std::size_t{108}, std::size_t{109}})
                if (at < text.size()) note(Place::long_line, start + at);
        b += text;
        for (std::size_t i = start; i < b.size(); ++i)
            if (b[i] == '\0') note(Place::nul, i);
        switch (pick(8)) {
            case 0: b += "\n"; break;
            case 1: b += "\r"; break;  // a lone CR: the line goes on
            default:
                note(Place::cr_lf, b.size() + 1);
                b += "\r\n";
                break;
        }
    };
    const std::vector<std::string> towns = {"Marrow Bay, OQ", "Little Fennick, RN", "Saltmarsh End, TV", "Home Office"};
    line("Activity log of the Quayside Lantern BBS");
    for (int r = 0; r < records; ++r) {
        note(Place::separator, b.size());
        if (!b.empty()) note(Place::separator, b.size() - 1);
        line(pick(10) == 0 ? std::string(120 + pick(100), '-') : std::string(40, '-'));
        const std::string who = "Caller " + std::to_string(r);
        const bool local = pick(8) == 0;
        switch (pick(12)) {
            case 0: line(std::to_string(10 + r % 14) + ":00 EVENT nightly mail " + std::to_string(r)); break;
            case 1:
                line(std::to_string(10 + r % 14) + ":01 " + who + " [255] - " + towns[pick(towns.size())] +
                     " at 2400 bps 03/04/93");
                break;
            case 2:
                line(std::to_string(10 + r % 14) + ":02 " + who + " [20] - " + std::string(100, 'W') +
                     " at 9600 bps 03/04/93");
                break;
            default:
                line(std::to_string(10 + r % 14) + ":03 " + who + " [20] - " + towns[pick(towns.size())] +
                     (local ? " on locally 03/04/93" : " at " + std::to_string(300 << pick(8)) + " bps 03/04/93"));
        }
        const bool unended = pick(6) == 0;
        const std::size_t body_start = b.size();
        const std::size_t body = pick(5);
        for (std::size_t i = 0; i < body; ++i) {
            switch (pick(9)) {
                case 0: line("New user added"); break;
                case 1:
                    line(std::string(1 + pick(3), ' ') + "Read bulletin " + std::string(1, '\0') + " Logged: 9");
                    break;
                case 2: line(std::string(80 + pick(40), 'a') + "Logged: 7"); break;  // across a piece's end or not
                case 3: line("Typed a Ctrl-Z \x1A into a file name"); break;
                case 4: line("---- not a separator of the log, inside a body"); break;
                default: line("      Downloaded FILE" + std::to_string(pick(100)) + ".ZIP"); break;
            }
        }
        if (unended) {
            for (std::size_t at = body_start; at < b.size(); at += 1 + pick(30)) note(Place::unended_record, at);
        } else {
            line("      Logged: " + std::to_string(pick(300)) + (pick(4) == 0 ? " min DROPPING CARRIER" : " min"));
        }
    }
    if (pick(3) == 0) b.resize(b.size() - pick(std::min<std::size_t>(b.size(), 30)));  // ends inside a record
    if (pick(2) == 0) {
        const std::size_t z = 1 + pick(400);
        for (std::size_t i = 0; i < z; i += 1 + pick(40)) note(Place::trailing_ctrl_z, b.size() + i);
        b += std::string(z, '\x1A');
    }
    for (std::size_t i = 0; i < b.size(); i += 1 + pick(200)) note(Place::anywhere, i);
    return log;
}

// What a reading leaves: the count, the last record's "End of Log" reads and
// every row of the table.
struct Outcome {
    std::int64_t accepted = 0;
    int ends = 0;
    std::vector<std::string> rows;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << o.accepted << " records, " << o.ends << " ends:";
    for (const std::string& r : o.rows) os << "\n  " << ::testing::PrintToString(r);
    return os;
}

struct Capture : ByteSink {
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// With `bulletin`, also the bulletin a run writes from the table; with
// `buffer`, the log is read through a read buffer of that size.
// What a reading left in its caller table.
Outcome outcome_of(const Config& cfg, const CallerTable& table, const LogReadResult& got) {
    Outcome o{got.accepted, got.ends_of_log, {}};
    for (long r = 1; r <= std::min<long>(cfg.total, static_cast<long>(got.accepted)); ++r) {
        const Record& rec = table.row(r);
        const CallerCells cells = compose(rec);
        o.rows.push_back(cells[0] + "|" + cells[1] + "|" + cells[2] + "|" + cells[3] + "|" + rec.date);
    }
    return o;
}

Outcome read_with(const std::string& path, const Config& cfg, const LogReadOptions& options,
                  LogReadResult* result = nullptr, std::string* bulletin = nullptr, std::size_t buffer = 0) {
    std::optional<TextReader> file;
    TextReader& fp = buffer == 0 ? file.emplace() : file.emplace(buffer);
    fp.set_ctrl_z(CtrlZ::ends_trailing);
    EXPECT_TRUE(fp.open(path));
    CallerTable table(cfg.total);
    const LogReadResult got = read_log(cfg, fp, table, options);
    if (result != nullptr) *result = got;
    Outcome o = outcome_of(cfg, table, got);
    if (bulletin != nullptr && got.accepted > 0) {
        Capture out;
        writebull(cfg, run_state(cfg, got.accepted), table, out);
        *bulletin = out.text;
    }
    return o;
}

Config config_for(int n) {
    Config cfg;
    cfg.showlocal = n % 3 == 0 ? "YES" : n % 3 == 1 ? "NO" : "ONLY";
    cfg.total = std::vector<long>{90, 1, 10, 90}[static_cast<std::size_t>(n % 4)];
    cfg.excsec.fill("none");
    cfg.excname[0] = "Caller 7";
    return cfg;
}

// A caller of a log of many: level 5, at the dock, at 10:00 unless `time` says otherwise.
Call at_the_dock(const std::string& name, const std::string& time = "10:00") {
    return {.time = time, .name = name, .level = "[5]", .place = "Dock", .speed = "300", .date = "03/04/93"};
}

TEST(ParallelReading, GivesWhatOneThreadGivesWhereverTheLogIsCut) {
    std::mt19937 rng(77);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    std::map<Place, int> cut_at;  // the kinds of place that cuts fell on
    for (int round = 0; round < 400; ++round) {
        const MadeLog log = make_log(rng, 5 + static_cast<int>(rng() % 60));
        write_file(path, log.bytes);
        const Config cfg = config_for(round);
        LogReadOptions one;
        one.threads = 1;
        const Outcome expected = read_with(path, cfg, one);
        // The readings whose parts a run would cut, cut here instead at places
        // of every kind, a few of each, and some anywhere.
        for_every_reading(path, [&](const Reading& r) {
            if (r.part_bytes != 0) return;
            LogReadOptions many;
            many.threads = r.threads;
            for (const auto& [place, offsets] : log.places) {
                for (int k = 0; k < 3 && !offsets.empty(); ++k) {
                    many.cuts.push_back(offsets[rng() % offsets.size()]);
                    ++cut_at[place];
                }
            }
            std::sort(many.cuts.begin(), many.cuts.end());
            LogReadResult got;
            ASSERT_EQ(read_with(path, cfg, many, &got), expected)
                << "round " << round << ", log " << ::testing::PrintToString(log.bytes);
            EXPECT_GE(got.parts, 1u);
        });
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Every kind of place was cut at, many times over.
    for (Place p : {Place::unended_record, Place::long_line, Place::cr_lf, Place::separator, Place::trailing_ctrl_z,
                    Place::nul, Place::anywhere})
        EXPECT_GT(cut_at[p], 100) << static_cast<int>(p);
}

// Parts cut every few bytes: nearly every part begins in another state than
// the one its first reading took, and is read again.
TEST(ParallelReading, TinyPartsAreReadAgainWhereTheirStateWasAnother) {
    std::mt19937 rng(5);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    std::size_t reread = 0;
    for (int round = 0; round < 60; ++round) {
        const MadeLog log = make_log(rng, 40);
        write_file(path, log.bytes);
        const Config cfg = config_for(round);
        LogReadOptions one;
        const Outcome expected = read_with(path, cfg, one);
        LogReadOptions many;
        many.threads = 1 + round % 16;
        many.part_bytes = 1 + static_cast<std::uint64_t>(round % 97);
        many.one_thread_below = 0;
        LogReadResult got;
        ASSERT_EQ(read_with(path, cfg, many, &got), expected) << "round " << round;
        reread += got.reread;
    }
    EXPECT_GT(reread, 1000u);
}

// A log without a single log-off line: after its first record the reading
// never again seeks a separator, and every part is read again whole.
TEST(ParallelReading, ALogWhoseReadingsNeverMeet) {
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    ActivityLog text;
    for (int i = 0; i < 3000; ++i) text.call(at_the_dock("Caller " + std::to_string(i))).line("x").line("y");
    write_file(path, dos(text.text()));
    Config cfg = config_for(0);
    const Outcome expected = read_with(path, cfg, {});
    EXPECT_EQ(expected.accepted, 1);
    for_every_reading(path, cfg, [&](const Reading&, const testing::LogReading& got) {
        EXPECT_EQ(outcome_of(cfg, got.table, got.result), expected);
        if (got.result.parts > 0) {
            EXPECT_EQ(got.result.reread, got.result.parts - 1);
        }
    });
}

// ------------------------------------------------------------- observers --

// An event as an observer saw it, with its line number made whole.
struct Event {
    char kind;  // 'h' header, 'o' read over, 'l' log-off
    std::uint64_t offset, line, other;
    std::string text;
    int rule;          // for a header: -1 accepted, else the rule and index
    std::uint64_t at;  // the offset that says which reading it belongs to
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.kind << "@" << e.offset << " line " << e.line << " (" << e.other << ", " << e.rule << ") "
              << ::testing::PrintToString(e.text);
}

struct Recorder : ReadObserver {
    bool wants_line_numbers() const override { return true; }
    void header(const HeaderSeen& h) override {
        events.push_back({'h', h.offset, h.line, 0, std::string(h.text),
                          h.rejected == nullptr ? -1 : static_cast<int>(h.rejected->rule) * 100 + h.rejected->index,
                          h.offset});
    }
    void read_over(const ReadOverSeen& r) override { events.push_back({'o', r.offset, r.line, r.by, "", 0, r.offset}); }
    void logoff(const LogoffSeen& l) override {
        events.push_back({'l', l.offset, l.line, l.header, std::string(l.text), l.found ? 1 : 0, l.at});
    }
    std::vector<Event> events;
};

// Keeps the events of each merged reading within its span, in order.
struct Collector : ObserverFactory {
    std::unique_ptr<ReadObserver> make() override {
        made.fetch_add(1);
        return std::make_unique<Recorder>();
    }
    void confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) override {
        EXPECT_GE(span.from, last_to);  // in the order of the log
        last_to = span.to;
        for (Event e : static_cast<Recorder&>(*observer).events) {
            if (e.at < span.from || e.at >= span.to) continue;
            e.line += span.line_base;
            events.push_back(e);
        }
    }
    std::atomic<int> made{0};
    std::uint64_t last_to = 0;
    std::vector<Event> events;
};

// The line feeds before `offset` in `bytes`, counted plainly.
std::uint64_t line_feeds_before(const std::string& bytes, std::uint64_t offset) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                 '\n'));
}

TEST(ParallelReading, ObserversSeeWhatTheOneThreadReadingSees) {
    std::mt19937 rng(31);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    std::size_t read_over = 0, headers = 0;
    for (int round = 0; round < 150; ++round) {
        const MadeLog log = make_log(rng, 10 + static_cast<int>(rng() % 50));
        write_file(path, log.bytes);
        Config cfg = config_for(round);
        cfg.excname[1] = "Caller 3";
        Collector whole;
        LogReadOptions one;
        one.observers = &whole;
        read_with(path, cfg, one);
        EXPECT_EQ(whole.made, 1);
        for (const Event& e : whole.events) {
            EXPECT_EQ(e.line, line_feeds_before(log.bytes, e.offset)) << e;
            read_over += e.kind == 'o';
            headers += e.kind == 'h';
        }
        Collector parts;
        LogReadOptions many;
        many.threads = 2 + round % 7;
        many.part_bytes = 16 + static_cast<std::uint64_t>(rng() % 400);
        many.one_thread_below = 0;
        many.observers = &parts;
        read_with(path, cfg, many);
        std::size_t same = 0;
        while (same < parts.events.size() && same < whole.events.size() && parts.events[same] == whole.events[same])
            ++same;
        if (parts.events.size() != whole.events.size()) {
            for (std::size_t i = same; i < whole.events.size(); ++i) std::cerr << "whole " << whole.events[i] << "\n";
            for (std::size_t i = same; i < parts.events.size(); ++i) std::cerr << "parts " << parts.events[i] << "\n";
        }
        ASSERT_EQ(parts.events.size(), whole.events.size()) << "round " << round << ", the same up to event " << same;
        ASSERT_EQ(same, whole.events.size())
            << "round " << round << ": " << parts.events[same] << " for " << whole.events[same];
    }
    EXPECT_GT(read_over, 200u);
    EXPECT_GT(headers, 3000u);
}

// A reading on one thread hands its observer over on the way, so that no
// observer holds a whole large log: nothing is lost or told twice.
TEST(ParallelReading, ALongOneThreadReadingHandsItsObserversOverOnTheWay) {
    std::mt19937 rng(4);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    ActivityLog log;
    for (int i = 0; i < 70000; ++i) {
        log.call(at_the_dock("Caller " + std::to_string(i % 1000)));
        if (i % 7 == 0) log.line("----- a body line");
        log.line("x");
        if (i % 3 != 0) log.logoff("1");
    }
    const std::string& text = log.text();
    write_file(path, dos(text));
    Config cfg = config_for(0);
    Collector one;
    LogReadOptions options;
    options.observers = &one;
    read_with(path, cfg, options);
    EXPECT_GT(one.made, 1);
    Collector many;
    LogReadOptions parts;
    parts.threads = 6;
    parts.one_thread_below = 0;
    parts.part_bytes = 100000;
    parts.observers = &many;
    read_with(path, cfg, parts);
    EXPECT_EQ(many.events.size(), one.events.size());
    EXPECT_TRUE(many.events == one.events);
    const std::string bytes = dos(text);
    std::uint64_t at = 0, lines = 0;  // counted on from event to event
    for (const Event& e : one.events) {
        if (e.offset < at) {
            at = 0;
            lines = 0;
        }
        lines += static_cast<std::uint64_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                       bytes.begin() + static_cast<std::ptrdiff_t>(e.offset), '\n'));
        at = e.offset;
        ASSERT_EQ(e.line, lines) << e;
    }
}

// Whether the scanner passes over a header line, and the reason an observer
// is told, agree for every header line: the one with a reason is the one
// passed over.
TEST(ParallelReading, TheRejectRulesAndTheReasonAgreeOnEveryHeader) {
    std::mt19937 rng(8);
    const MadeLog log = make_log(rng, 300);
    TempDir dir;
    write_file(dir / "ACTIVITY.LOG", log.bytes);
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        Config cfg = config_for(n);
        cfg.excsec[3] = "20";
        const RejectRules rules(cfg);
        Recorder recorder;
        TextReader fp;
        fp.set_ctrl_z(CtrlZ::ends_trailing);
        ASSERT_TRUE(fp.open(dir / "ACTIVITY.LOG"));
        LogReader reader(cfg, fp);
        reader.set_observer(&recorder);
        std::vector<std::string> accepted;
        for (RawRecord raw; reader.next(raw);) accepted.emplace_back(raw.header.view());
        std::vector<std::string> told_accepted;
        int rejected = 0;
        for (const Event& e : recorder.events) {
            if (e.kind != 'h') continue;
            const std::optional<Rejection> why = rules.rejection(e.text);
            ASSERT_EQ(rules.rejected(e.text), why.has_value()) << e;
            ASSERT_EQ(e.rule, why ? static_cast<int>(why->rule) * 100 + why->index : -1) << e;
            if (why)
                ++rejected;
            else
                told_accepted.push_back(e.text);
        }
        EXPECT_GT(rejected, 10);
        EXPECT_EQ(told_accepted, accepted);
    }
}

// ------------------------------------------------- a log that changes meanwhile --

// The BBS writes on while the log is read: what it adds past the size the
// log had at the start is read after the parts, as one thread reads on.
TEST(ParallelReading, WhatIsAddedMeanwhileIsReadOn) {
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    std::mt19937 rng(3);
    ActivityLog log, later;
    for (int i = 0; i < 400; ++i) log.call(at_the_dock("Caller " + std::to_string(i))).line("x").logoff("1");
    for (int i = 0; i < 5; ++i) later.call(at_the_dock("Later " + std::to_string(i), "11:00")).line("x").logoff("2");
    const std::string &text = log.text(), &more = later.text();
    write_file(path, dos(text));
    Config cfg = config_for(0);
    cfg.excname[0].clear();
    bool added = false;
    LogReadOptions many;
    many.threads = 4;
    many.part_bytes = 2000;
    many.one_thread_below = 0;
    many.progress = [&](std::int64_t) {
        if (!added) std::ofstream(path, std::ios::binary | std::ios::app) << dos(more);
        added = true;
    };
    const Outcome got = read_with(path, cfg, many);
    write_file(dir / "WHOLE.LOG", dos(text + more));
    EXPECT_EQ(got, read_with(dir / "WHOLE.LOG", cfg, {}));
    EXPECT_EQ(got.accepted, 405);
}

// The log cut short while its parts are read: the reading ends where the
// parts met the cut, with what was read before it, and nothing breaks.
TEST(ParallelReading, ALogCutShortMeanwhile) {
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    ActivityLog log;
    for (int i = 0; i < 20000; ++i) log.call(at_the_dock("Caller " + std::to_string(i))).line("x").logoff("1");
    const std::string& text = log.text();
    write_file(path, dos(text));
    Config cfg = config_for(0);
    cfg.excname[0].clear();
    std::int64_t first = -1;
    LogReadOptions many;
    many.threads = 3;
    many.part_bytes = 50000;
    many.one_thread_below = 0;
    many.progress = [&](std::int64_t accepted) {
        if (first < 0) {
            first = accepted;
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(dos(text).size() / 3)), 0);
        }
    };
    Outcome got;
    ASSERT_NO_THROW(got = read_with(path, cfg, many));
    EXPECT_GE(got.accepted, first);
    EXPECT_LT(got.accepted, 20000);
}

// A log that is not a regular file has no size to cut: it is read on one
// thread whatever is asked, and reads the same.
TEST(ParallelReading, AFifoIsReadOnOneThread) {
    std::mt19937 rng(12);
    TempDir dir;
    const MadeLog log = make_log(rng, 2000);
    write_file(dir / "ACTIVITY.LOG", log.bytes);
    const Config cfg = config_for(0);
    const Outcome expected = read_with(dir / "ACTIVITY.LOG", cfg, {});
    const std::string fifo = dir / "FIFO.LOG";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << log.bytes;
    });
    LogReadOptions many;
    many.threads = 8;
    many.one_thread_below = 0;
    many.part_bytes = 100;
    LogReadResult got;
    const Outcome read = read_with(fifo, cfg, many, &got);
    writer.join();
    EXPECT_EQ(read, expected);
    EXPECT_EQ(got.threads, 1);
    EXPECT_EQ(got.parts, 0u);
}

// With too few descriptors left for a thread each, fewer threads read, or the
// calling thread alone: the same outcome, no failure.
TEST(ParallelReading, FewerThreadsWhereDescriptorsRunShort) {
    std::mt19937 rng(21);
    TempDir dir;
    const MadeLog log = make_log(rng, 3000);
    write_file(dir / "ACTIVITY.LOG", log.bytes);
    const Config cfg = config_for(0);
    const Outcome expected = read_with(dir / "ACTIVITY.LOG", cfg, {});
    std::vector<int> spares = {0, 1, 3};
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Under the sanitizers a thread that starts wants a descriptor of the
    // runtime's own: only the cases without threads.
    spares = {0, 1};
#endif
#endif
    for (int spare : spares) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The log open (its walk takes a directory's descriptor for a
            // moment), then room for `spare` descriptors more.
            TextReader fp;
            fp.set_ctrl_z(CtrlZ::ends_trailing);
            if (!fp.open(dir / "ACTIVITY.LOG")) _exit(4);
            int top = ::open("/dev/null", O_RDONLY);
            const rlimit limit{static_cast<rlim_t>(top + spare), static_cast<rlim_t>(top + spare)};
            ::close(top);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
            LogReadOptions many;
            many.threads = 8;
            many.one_thread_below = 0;
            many.part_bytes = 4000;
            CallerTable table(cfg.total);
            const LogReadResult got = read_log(cfg, fp, table, many);
            _exit(!(outcome_of(cfg, table, got) == expected) ? 1 : got.threads > std::max(1, spare - 1) ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << spare << " descriptors to spare";
    }
}

// ------------------------------------------ what the system refuses or fails --

// All that a reading gives a run and --explain: the records and counts,
// every decision an observer saw with its line number, and the bulletin.
struct Everything {
    Outcome outcome;
    std::int64_t headers = 0;
    std::uint64_t line_feeds = 0;
    std::vector<Event> events;
    std::string bulletin;
    bool operator==(const Everything&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Everything& e) {
    os << e.outcome << "\n"
       << e.headers << " headers, " << e.line_feeds << " line feeds, " << e.events.size() << " events, a bulletin of "
       << e.bulletin.size() << " bytes";
    for (const Event& ev : e.events) os << "\n  " << ev;
    return os;
}

Everything read_everything(const std::string& path, const Config& cfg, LogReadOptions options,
                           LogReadResult* result = nullptr, std::size_t buffer = 0) {
    Collector seen;
    options.observers = &seen;
    LogReadResult got;
    Everything e;
    e.outcome = read_with(path, cfg, options, &got, &e.bulletin, buffer);
    e.headers = got.headers;
    e.line_feeds = got.line_feeds;
    e.events = std::move(seen.events);
    if (result != nullptr) *result = got;
    return e;
}

// A thread that cannot be started, or a buffer that cannot be had, leaves its
// work to the threads that did start, or to the calling thread: whichever is
// refused, the reading is one thread's. The buffers are counted as they are
// made: the one for the parts read again, then one for each thread's part
// reads, then one for each reading of a part.
TEST(ParallelReading, WhatTheSystemRefusesChangesNothing) {
    std::mt19937 rng(41);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    const MadeLog log = make_log(rng, 2500);
    write_file(path, log.bytes);
    Config cfg = config_for(0);
    cfg.excname[1] = "Caller 3";
    const Everything expected = read_everything(path, cfg, {});
    ASSERT_GT(expected.outcome.accepted, 100);

    constexpr int kThreads = 6;
    constexpr int kReadings = 12;  // buffers of part readings refused, beyond the threads' own
    struct Case {
        const char* what;
        Refusable kind;
        bool onward;  // every later one refused too, as a system that has run out refuses
        int most;
    };
    const Case cases[] = {
        {"the n-th thread and every later one", Refusable::thread, true, kThreads},
        {"the n-th buffer", Refusable::buffer, false, kThreads + 1 + kReadings},
        {"the n-th buffer and every later one", Refusable::buffer, true, kThreads + 1 + kReadings},
    };
    for (const Case& c : cases) {
        for (int n = 1; n <= c.most; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", n = " + std::to_string(n));
            std::atomic<int> refused{0};
            LogReadOptions many;
            many.threads = kThreads;
            many.part_bytes = 3000;
            many.one_thread_below = 0;
            many.refuse = [&](Refusable kind, int count) {
                const bool no = kind == c.kind && (c.onward ? count >= n : count == n);
                if (no) refused.fetch_add(1);
                return no;
            };
            LogReadResult got;
            const Everything e = read_everything(path, cfg, many, &got);
            EXPECT_GE(refused.load(), 1) << "nothing was refused";
            ASSERT_EQ(e, expected);
            // The threads that read: those started before the refusal, those
            // whose buffers were had, or the calling thread alone.
            int threads = kThreads;
            if (c.kind == Refusable::thread) threads = n - 1;
            if (c.kind == Refusable::buffer && n <= kThreads + 1) threads = n - 2;
            EXPECT_EQ(got.threads, std::max(threads, 1));
            EXPECT_EQ(got.parts == 0, threads < 1);
        }
    }
}

// Read through the smallest buffer, 256 bytes, every record crosses a
// refill, on one thread and in parts: what a reading keeps of the lines it
// has passed (the first body line, the current line, the line count) must
// outlive every move of the bytes.
TEST(ParallelReading, TheSmallestBuffersReadTheSame) {
    std::mt19937 rng(256);
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    std::size_t parts = 0;
    for (int round = 0; round < 40; ++round) {
        const MadeLog log = make_log(rng, 20 + static_cast<int>(rng() % 60));
        write_file(path, log.bytes);
        Config cfg = config_for(round);
        cfg.excname[1] = "Caller 3";
        const Everything expected = read_everything(path, cfg, {});
        ASSERT_EQ(read_everything(path, cfg, {}, nullptr, 256), expected) << "one thread, round " << round;
        LogReadOptions many;
        many.threads = 2 + round % 6;
        many.part_bytes = 500 + static_cast<std::uint64_t>(rng() % 3000);
        many.one_thread_below = 0;
        many.part_buffer = 256;
        LogReadResult got;
        ASSERT_EQ(read_everything(path, cfg, many, &got, 256), expected) << "in parts, round " << round;
        parts += got.parts;
    }
    EXPECT_GT(parts, 200u);
}

// A read error ends the log where it stands, at every thread count, as if
// the log ended there: one thread reads up to it and stops; a part that meets
// it is read again on the calling thread, as one thread reads it. `at` is the
// offset of the byte that cannot be read. Returns the reading; counts the
// readings that were done in parts in `in_parts`.
Everything check_read_error(const TempDir& dir, const std::string& bytes, std::uint64_t at, const Config& cfg,
                            std::mt19937& rng, int& in_parts) {
    const std::string path = dir / "ACTIVITY.LOG";
    write_file(path, bytes);
    write_file(dir / "CUT.LOG", bytes.substr(0, at));
    Everything expected = read_everything(dir / "CUT.LOG", cfg, {});
    FailingReads failing(path, at);
    EXPECT_EQ(read_everything(path, cfg, {}), expected) << "one thread";
    for (int threads : {2, 5, 8}) {
        LogReadOptions many;
        many.threads = threads;
        many.one_thread_below = 0;
        many.part_bytes = threads == 8 ? 0 : 500 + rng() % 20000;
        LogReadResult got;
        EXPECT_EQ(read_everything(path, cfg, many, &got), expected) << threads << " threads";
        in_parts += got.parts > 0;
    }
    EXPECT_GT(failing.failures(), 0) << "no read met the error";
    return expected;
}

// Ctrl-Z bytes just before the error end the log there, as they end it at
// its end; a part, whose own end is a line end, takes every Ctrl-Z as an
// ordinary byte.
TEST(ParallelReading, CtrlZBytesJustBeforeAReadErrorEndTheLog) {
    ActivityLog log;
    auto records = [&](int n) {
        for (int i = 0; i < n; ++i)
            log.call(at_the_dock("Caller " + std::to_string(i))).line("x").line("y").logoff("3");
    };
    records(3000);
    log.call(at_the_dock("Nell Quarry")).line("x").line("y").line("Typed \x1A\x1A into a file name");
    records(3000);
    const std::string& text = log.text();
    TempDir dir;
    std::mt19937 rng(2);
    int in_parts = 0;
    const Everything e = check_read_error(dir, text, text.find("\x1A\x1A") + 2, config_for(0), rng, in_parts);
    EXPECT_EQ(in_parts, 3);
    ASSERT_FALSE(e.events.empty());
    EXPECT_EQ(e.events.back().text, "Typed ");
    EXPECT_STARTS_WITH(e.outcome.rows.front(), " @1F@10:00@1A@ | @1E@Nell Quarry");
}

// Random logs, the bad byte at places of every kind.
TEST(ParallelReading, AReadErrorEndsTheLogWhereItStands) {
    std::mt19937 rng(58);
    TempDir dir;
    int failed = 0, in_parts = 0;
    for (int round = 0; round < 6; ++round) {
        const MadeLog log = make_log(rng, 1500);
        ASSERT_GT(log.bytes.size(), 3u * 65536);  // larger than the last block sought for the last line start
        // Where the reads fail: places of every kind, just after Ctrl-Z
        // bytes inside lines, the start, near the end.
        std::vector<std::uint64_t> errors = {0, 1, log.bytes.size() - 1, log.bytes.size() - 70000};
        for (const auto& [place, offsets] : log.places)
            for (int k = 0; k < 3 && !offsets.empty(); ++k) errors.push_back(offsets[rng() % offsets.size()]);
        for (std::size_t at = log.bytes.find('\x1A'); at != std::string::npos && errors.size() < 40;
             at = log.bytes.find('\x1A', at + 5000))
            errors.push_back(at + 1);
        for (const std::uint64_t at : errors) {
            if (at >= log.bytes.size()) continue;
            SCOPED_TRACE("round " + std::to_string(round) + ", the byte at " + std::to_string(at) + " cannot be read");
            check_read_error(dir, log.bytes, at, config_for(round), rng, in_parts);
            ++failed;
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(failed, 100);
    EXPECT_GT(in_parts, 2 * failed);  // all but the errors in the last block sought for the last line start
}

// ------------------------------------------------------------ the run screen --

// The run screen's progress, however the count moves on between drawings,
// ends as the records' own drawings one by one would leave it.
TEST(ReadingProgress, EndsAsIfEachRecordHadDrawnItsOwn) {
    std::mt19937 rng(9);
    for (int round = 0; round < 200; ++round) {
        const std::int64_t records = round < 150 ? round : static_cast<std::int64_t>(rng() % 5000);
        // Each record as it was drawn before counts came in batches.
        Console one;
        int bar_x = 8, bar_color = 10, bar_counter = 1;
        for (std::int64_t n = 1; n <= records; ++n) {
            if (n == 1) {
                one.gotoxy(8, 7);
                one.textattr(31);
                one.cputs("Reading Caller: ");
            }
            one.gotoxy(24, 7);
            one.textattr(31);
            one.cputs(std::to_string(n));
            if (bar_counter == 1) {
                one.gotoxy(bar_x, 9);
                one.textattr(bar_color);
                one.putch(177);
                ++bar_x;
            }
            if (bar_x == 44) {
                bar_x = 8;
                ++bar_color;
            }
            if (bar_color == 15) bar_color = 12;
            bar_counter = bar_counter == 2 ? 1 : bar_counter + 1;
        }
        Console batched;
        ReadingProgress progress;
        for (std::int64_t left = records; left > 0;) {
            const std::int64_t step =
                std::min<std::int64_t>(left, 1 + static_cast<std::int64_t>(rng() % (round % 3 == 0 ? 3 : 200)));
            progress.add(step);
            left -= step;
            if (rng() % 3 == 0) progress.draw(batched);
        }
        progress.draw(batched);
        ASSERT_EQ(batched.cells(), one.cells()) << records << " records";
        ASSERT_EQ(batched.wherex(), one.wherex()) << records;
        ASSERT_EQ(batched.wherey(), one.wherey()) << records;
        ASSERT_EQ(batched.attr(), one.attr()) << records;
    }
}

}  // namespace
}  // namespace trelko
