// The ways of reading one log that the tests hold to the reading on one
// thread: thread counts, part sizes and read buffers, in one table that the
// tests of the parallel reading, of --explain and of a run share, so that a
// case one of them needs is a case for all. Each reading is named in every
// failure within it:
//
//   for_every_reading(dir / "ACTIVITY.LOG", [&](const Reading& r) {
//       EXPECT_EQ(explain_in(dir, "GULL.CFG", std::nullopt, r), one);
//   });
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/platform/textreader.hpp"

namespace trelko::testing {

// A part costs a reading of its own: a reading that would cut the log into
// more parts than this is left out, as it takes long and meets nothing that
// fewer parts of the same log do not meet many times over.
inline constexpr std::uint64_t kMostParts = 256;

struct Reading {
    int threads = 1;
    // The size of the parts, which a log of any size is cut into; 0: as a
    // run cuts them, a log under 2 MiB not at all.
    std::uint64_t part_bytes = 0;
    std::size_t buffer = 0;  // the read buffer of the log and of each part; 0: the usual one

    std::string label() const {
        std::string s = threads == 1 ? "one thread" : std::to_string(threads) + " threads";
        if (threads > 1) s += part_bytes == 0 ? ", parts as a run cuts them" : ", parts of " + size(part_bytes);
        if (buffer != 0) s += ", a read buffer of " + size(buffer);
        return s;
    }
    static std::string size(std::uint64_t bytes) {
        return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes";
    }
    // Whether a log of `bytes` is cut into no more than kMostParts.
    bool fits(std::uint64_t bytes) const { return part_bytes == 0 || bytes / part_bytes <= kMostParts; }
    // The options of read_log.
    LogReadOptions options() const {
        LogReadOptions o;
        o.threads = threads;
        o.part_bytes = part_bytes;
        if (part_bytes != 0) o.one_thread_below = 0;
        o.part_buffer = buffer;
        return o;
    }
};

// The table. Its cases are those of every test that reads one log in many
// ways: take none out.
inline const std::vector<Reading> kReadings = {
    // As a run cuts the parts: a small log is read on one thread. The test of
    // cuts at every kind of place (parallel_test) cuts the log at random
    // places in their stead, drawing each one's places from the numbers that
    // make its logs: these thread counts, in this order, are its inputs.
    {.threads = 2},
    {.threads = 3},
    {.threads = 5},
    {.threads = 8},
    {.threads = 16},
    // Parts of a line or two to a few dozen: many a part begins in another
    // state than the one its first reading took, and is read again.
    {.threads = 2, .part_bytes = 97},
    {.threads = 3, .part_bytes = 97},
    {.threads = 8, .part_bytes = 97},
    {.threads = 16, .part_bytes = 97},
    {.threads = 3, .part_bytes = 200},
    {.threads = 2, .part_bytes = 256},
    {.threads = 3, .part_bytes = 256},
    {.threads = 8, .part_bytes = 256},
    {.threads = 4, .part_bytes = 512},
    {.threads = 16, .part_bytes = 512},
    {.threads = 2, .part_bytes = 1000},
    {.threads = 3, .part_bytes = 1000},
    {.threads = 8, .part_bytes = 1000},
    {.threads = 16, .part_bytes = 1000},
    {.threads = 2, .part_bytes = 1500},
    {.threads = 3, .part_bytes = 1500},
    {.threads = 8, .part_bytes = 1500},
    {.threads = 8, .part_bytes = 4096},
    // Parts of many records, and of 256 KiB, where a part begins inside a
    // line of 300,000 bytes in the log of --explain's example of an exclusion.
    {.threads = 2, .part_bytes = 16 << 10},
    {.threads = 3, .part_bytes = 16 << 10},
    {.threads = 2, .part_bytes = 64 << 10},
    {.threads = 5, .part_bytes = 64 << 10},
    {.threads = 2, .part_bytes = 256 << 10},
    {.threads = 3, .part_bytes = 256 << 10},
    // The smallest read buffer, which every record crosses a refill of: the
    // reader's alone, as the program reads through a buffer of its own.
    {.threads = 1, .buffer = 256},
    {.threads = 3, .part_bytes = 1500, .buffer = 256},
};

// Calls `check(reading)` for every reading of the table that the program can
// be asked for (a thread count and a part size, not a buffer) and that fits
// a log of `log_bytes`, the reading's label on every failure within it. A
// fatal failure in one ends the loop, as it would end a test.
template <class Check>
void for_every_reading(std::uint64_t log_bytes, Check check) {
    for (const Reading& r : kReadings) {
        if (r.buffer != 0 || !r.fits(log_bytes)) continue;
        SCOPED_TRACE(r.label());
        check(r);
        if (::testing::Test::HasFatalFailure()) return;
    }
}
// The same for the log at `log`.
template <class Check>
void for_every_reading(const std::string& log, Check check) {
    for_every_reading(static_cast<std::uint64_t>(std::filesystem::file_size(log)), check);
}

// What a reading of the log left: the reader's result and the caller table.
struct LogReading {
    LogReadResult result;
    CallerTable table;
};

// Reads the log at `log` with `cfg`, as a run reads it (Ctrl-Z bytes end it
// only where nothing else follows), in every reading of the table that fits
// it, and calls `check(reading, what it left)`, the reading's label on every
// failure within it.
template <class Check>
void for_every_reading(const std::string& log, const Config& cfg, Check check) {
    const std::uint64_t bytes = std::filesystem::file_size(log);
    for (const Reading& r : kReadings) {
        if (!r.fits(bytes)) continue;
        SCOPED_TRACE(r.label());
        std::optional<TextReader> file;
        TextReader& fp = r.buffer == 0 ? file.emplace() : file.emplace(r.buffer);
        fp.set_ctrl_z(CtrlZ::ends_trailing);
        ASSERT_TRUE(fp.open(log)) << log;
        LogReading got{{}, CallerTable(cfg.total)};
        got.result = read_log(cfg, fp, got.table, r.options());
        check(r, std::as_const(got));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace trelko::testing
