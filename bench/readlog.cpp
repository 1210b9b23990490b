// readlog: reads an activity log through the log reader as a generation run
// does, without the run screen and the bulletin, and says how it went.
//
//   readlog CFG [-j N] [--parallel-from BYTES] [--observe | --watch] [--runs R]
//
// CFG is a configuration file in the current directory, whose activity log
// is read. -j N reads on N threads (default: the run's default, given
// KALLOBEE_JOBS and the online cores); --parallel-from sets the size below
// which a log is read on one thread (default: the run's); --observe attaches
// an observer to every reading that wants line numbers and keeps every
// event it is told until its reading is merged, as a report of the
// reader's decisions must; --watch one that wants line numbers and does
// nothing with what it is told: the reader's own cost of being watched.
// Prints one line a run:
//
//   threads T parts P reread R accepted A events E seconds S
//
// seconds is the wall time of the reading alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/run/generate.hpp"

namespace {

using namespace trelko;

// What a report keeps of an event until its reading is merged: where, the
// line (from the reading's start) and what befell it.
struct Kept {
    std::uint64_t offset;
    std::uint32_t line;
    std::uint32_t what;
};

class Keeper : public ReadObserver {
public:
    Keeper() { kept.reserve(1 << 16); }
    bool wants_line_numbers() const override { return true; }
    void header(const HeaderSeen& h) override {
        kept.push_back({h.offset, static_cast<std::uint32_t>(h.line),
                        h.rejected == nullptr ? 0u : 1u + static_cast<std::uint32_t>(h.rejected->rule)});
    }
    void read_over(const ReadOverSeen& r) override {
        kept.push_back({r.offset, static_cast<std::uint32_t>(r.line), 16});
    }
    void logoff(const LogoffSeen& l) override {
        kept.push_back({l.at, static_cast<std::uint32_t>(l.line), l.found ? 17u : 18u});
    }
    std::vector<Kept> kept;
};

class Watcher : public ReadObserver {
public:
    bool wants_line_numbers() const override { return true; }
};

class Keepers : public ObserverFactory {
public:
    explicit Keepers(bool keep) : keep_(keep) {}
    std::unique_ptr<ReadObserver> make() override {
        if (!keep_) return std::make_unique<Watcher>();
        return std::make_unique<Keeper>();
    }
    void confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) override {
        if (!keep_) return;
        for (const Kept& k : static_cast<Keeper&>(*observer).kept) {
            if (k.offset < span.from || k.offset >= span.to) continue;
            ++events;
            sum = sum * 31 + (k.line + span.line_base) * 7 + k.what;
        }
    }
    std::uint64_t events = 0, sum = 0;

private:
    bool keep_;
};

int usage() {
    std::fprintf(stderr, "usage: readlog CFG [-j N] [--parallel-from BYTES] [--observe | --watch] [--runs R]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cfg_name = argv[1];
    int jobs = default_jobs();
    std::uint64_t parallel_from = kOneThreadBelow;
    bool observe = false, keep = false;
    int runs = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--observe" || a == "--watch") {
            observe = true;
            keep = a == "--observe";
        } else if (i + 1 < argc && a == "-j") {
            const auto n = parse_jobs(argv[++i]);
            if (!n) return usage();
            jobs = *n;
        } else if (i + 1 < argc && a == "--parallel-from") {
            parallel_from = std::strtoull(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && a == "--runs") {
            runs = std::atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    Config cfg;
    if (read_config(cfg, cfg_name) != FileError::none) {
        std::fprintf(stderr, "readlog: cannot read %s\n", cfg_name.c_str());
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        TextReader fp;
        fp.set_ctrl_z(CtrlZ::ends_trailing);
        if (!fp.open(cfg.actpath)) {
            std::fprintf(stderr, "readlog: cannot open %s: %s\n", cfg.actpath.c_str(), std::strerror(fp.error()));
            return 1;
        }
        CallerTable table(cfg.total);
        Keepers keepers(keep);
        LogReadOptions options;
        options.threads = jobs;
        options.one_thread_below = parallel_from;
        if (observe) options.observers = &keepers;
        const auto start = std::chrono::steady_clock::now();
        const LogReadResult r = read_log(cfg, fp, table, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("threads %d parts %zu reread %zu accepted %lld events %llu seconds %.6f\n", r.threads, r.parts,
                    r.reread, static_cast<long long>(r.accepted), static_cast<unsigned long long>(keepers.events),
                    took.count());
    }
    return 0;
}
