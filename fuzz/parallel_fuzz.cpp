// Arbitrary bytes as the activity log, read on one thread and in parts on
// several. The first byte picks a configuration, the second the thread
// count and how the parts are cut: every few bytes or every few records, at
// places the input's own bytes choose, or where a CR, a NUL, a Ctrl-Z or a
// separator stands.
//
// The readings must agree in everything: the records accepted, the "End of
// Log" reads of the last one, every row of the caller table, and the
// reader's decisions as an observer that wants line numbers sees them, the
// line numbers being the line feeds before each line. So must the reading
// in parts through 256-byte read buffers, the log's own and the parts',
// where every record crosses a refill. So must --explain,
// byte for byte, with its exit status and what it says on standard error:
// the whole report or the report on a text, as the first byte picks. The
// whole report on the same bytes through a FIFO, read once, is the same too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzzing.hpp"
#include "trelko/bulletin/columns.hpp"
#include "trelko/explain/explain.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/parallel.hpp"

using namespace trelko;
using namespace trelko::fuzzing;

namespace {

struct Event {
    char kind;
    std::uint64_t offset, line, other, at;
    std::string text;
    bool operator==(const Event&) const = default;
};

struct Recorder : ReadObserver {
    bool wants_line_numbers() const override { return true; }
    void header(const HeaderSeen& h) override {
        const std::uint64_t why = h.rejected == nullptr ? 0
                                                        : 1 + static_cast<std::uint64_t>(h.rejected->rule) * 100 +
                                                              static_cast<std::uint64_t>(h.rejected->index);
        events.push_back({'h', h.offset, h.line, why, h.offset, std::string(h.text)});
    }
    void read_over(const ReadOverSeen& r) override { events.push_back({'o', r.offset, r.line, r.by, r.offset, ""}); }
    void logoff(const LogoffSeen& l) override {
        events.push_back({'l', l.offset, l.line, l.header * 2 + (l.found ? 1 : 0), l.at, std::string(l.text)});
    }
    std::vector<Event> events;
};

struct Collector : ObserverFactory {
    std::unique_ptr<ReadObserver> make() override { return std::make_unique<Recorder>(); }
    void confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) override {
        if (span.from < last) finding("readings merged out of the order of the log");
        last = span.to;
        for (Event e : static_cast<Recorder&>(*observer).events)
            if (e.at >= span.from && e.at < span.to) {
                e.line += span.line_base;
                events.push_back(e);
            }
    }
    std::uint64_t last = 0;
    std::vector<Event> events;
};

struct Reading {
    std::int64_t accepted;
    int ends;
    std::vector<std::string> rows;
    std::vector<Event> events;
    bool operator==(const Reading&) const = default;
};

// `buffer`: the size of the log's read buffer, 0 the usual.
Reading read(const Config& cfg, const LogReadOptions& base, std::size_t buffer = 0) {
    std::optional<TextReader> file;
    TextReader& fp = buffer == 0 ? file.emplace() : file.emplace(buffer);
    fp.set_ctrl_z(CtrlZ::ends_trailing);
    if (!fp.open("ACTIVITY.LOG")) finding("cannot open the log");
    CallerTable table(cfg.total);
    Collector seen;
    LogReadOptions options = base;
    options.observers = &seen;
    const LogReadResult got = read_log(cfg, fp, table, options);
    Reading r{got.accepted, got.ends_of_log, {}, std::move(seen.events)};
    for (long row = 1; row <= std::min<long>(cfg.total, static_cast<long>(got.accepted)); ++row) {
        const Record& rec = table.row(row);
        const CallerCells c = compose(rec);
        r.rows.push_back(c[0] + "|" + c[1] + "|" + c[2] + "|" + c[3] + "|" + rec.date);
    }
    return r;
}

struct Explained {
    int status;
    std::string out, err;
    bool operator==(const Explained&) const = default;
};

Explained explained(const std::optional<std::string>& text, const LogReadOptions& how) {
    Explained e{0, {}, {}};
    StringSink out(e.out), err(e.err);
    ExplainRequest request;
    request.config_name = "PARTS.CFG";
    request.text = text;
    request.threads = how.threads;
    request.part_bytes = how.part_bytes;
    request.one_thread_below = how.one_thread_below;
    request.cuts = how.cuts;
    e.status = explain(request, out, err);
    return e;
}

// The whole report with the log a FIFO, in a directory of its own, the
// bytes written into it as they are read.
Explained explained_through_fifo(const std::string& log) {
    std::filesystem::create_directory("fifo");
    std::filesystem::copy_file("PARTS.CFG", "fifo/PARTS.CFG", std::filesystem::copy_options::overwrite_existing);
    std::remove("fifo/ACTIVITY.LOG");
    if (::mkfifo("fifo/ACTIVITY.LOG", 0600) != 0) finding("cannot make a FIFO");
    const std::string fifo = std::filesystem::absolute("fifo/ACTIVITY.LOG").string();  // the reader moves in
    std::thread writer([&log, &fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // once the report opens it
        for (std::size_t at = 0; fd >= 0 && at < log.size();) {
            const ssize_t n = ::write(fd, log.data() + at, log.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        if (fd >= 0) ::close(fd);
    });
    if (::chdir("fifo") != 0) finding("cannot enter the FIFO's directory");
    Explained e = explained(std::nullopt, LogReadOptions{});
    if (::chdir("..") != 0) finding("cannot leave the FIFO's directory");
    writer.join();
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_scratch_directory("parallel");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);
    put_file("ACTIVITY.LOG", log);

    Config cfg;
    cfg.showlocal = data[0] % 3 == 0 ? "YES" : data[0] % 3 == 1 ? "NO" : "ONLY";
    cfg.total = std::vector<long>{1, 3, 10, 90}[(data[0] / 3) % 4];
    if ((data[0] / 12) % 2 == 1) {
        cfg.excname[2] = "Ann Marlow";
        cfg.excsec[0] = "255";
        // Matched in another case only, as a sysop may have meant them.
        cfg.excname[5] = "x";
        cfg.excname[6] = "marlow";
        cfg.excsec[4] = "Sysop";
    } else {
        cfg.excsec.fill("none");
    }
    cfg.actpath = "ACTIVITY.LOG";
    cfg.outpath = "PARTS.BBS";
    if (write_config(cfg, "PARTS.CFG") != FileError::none) finding("cannot write the configuration");
    // The whole report, or the report on a text (one too long to match among them).
    const std::optional<std::string> texts[] = {std::nullopt, "marlow", std::nullopt, "-",
                                                "x",          "[20]",   "ann",        std::string(109, 'a')};
    const std::optional<std::string> text = texts[(data[0] / 24) % std::size(texts)];

    const Reading one = read(cfg, LogReadOptions{});
    for (const Event& e : one.events) {
        if (e.offset > log.size()) finding("an event past the end of the log");
        if (e.line != static_cast<std::uint64_t>(std::count(log.begin(),
                                                            log.begin() + static_cast<std::ptrdiff_t>(e.offset), '\n')))
            finding("a line number that is not the line feeds before the line");
    }

    LogReadOptions many;
    many.threads = 2 + data[1] % 15;
    many.one_thread_below = 0;
    switch ((data[1] / 16) % 4) {
        case 0: {  // every few bytes, or parts that hold a few records each
            const unsigned pick = data[1] % 16u;
            many.part_bytes = pick < 8 ? 1 + data[1] % 61 : std::uint64_t{32} << (pick - 8);
            break;
        }
        case 1:  // at places the input's bytes choose
            for (std::size_t i = 2, at = 0; i < size && many.cuts.size() < 64; ++i) {
                at += 1 + data[i] % 37;
                many.cuts.push_back(at);
            }
            break;
        default: {  // where the bytes that matter stand, and just before
            const char wanted = "\r\0\x1A-"[(data[1] / 64) % 4];
            for (std::size_t at = 0; at < log.size() && many.cuts.size() < 200; ++at)
                if (log[at] == wanted) {
                    if (at > 0 && (many.cuts.empty() || many.cuts.back() < at - 1)) many.cuts.push_back(at - 1);
                    if (many.cuts.empty() || many.cuts.back() < at) many.cuts.push_back(at);
                }
            break;
        }
    }
    if (!(read(cfg, many) == one)) finding("the reading in parts differs from the reading on one thread");
    LogReadOptions small = many;
    small.part_buffer = 256;
    if (!(read(cfg, small, 256) == one))
        finding("the reading in parts through the smallest buffers differs from the reading on one thread");
    if (!(explained(text, many) == explained(text, LogReadOptions{})))
        finding(text ? "--explain=TEXT in parts differs from the report on one thread"
                     : "--explain in parts differs from the report on one thread");
    if (!text && !(explained_through_fifo(log) == explained(std::nullopt, LogReadOptions{})))
        finding("--explain on a FIFO differs from the report on the same bytes in a file");
    return 0;
}
