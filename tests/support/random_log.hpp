// Random records of a board's log, of every kind a reading decides on:
// callers whom the tests' configurations list or reject by name, case,
// level or local login, an event, a separator where the header line should
// be; bodies of new users and of mail; log-off lines with and without the
// carrier, and records that have none. For the tests that read one log in
// many ways and must say the same every time.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/support/activity_log.hpp"

namespace trelko::testing {

// Header lines without their time: the kinds every such log holds, then
// `own`, a caller of the test's own, then a separator.
inline std::vector<std::string> every_kind_of_header(const std::string& own) {
    return {"Ada Pomfrey [20] - Marrowby Fen, QX at 2400 bps 04/11/95",
            "ADA POMFREY [20] - Eastmere, QX at 300 bps 04/11/95",
            "Rook Tallis [255] - Board Room on locally 04/11/95",
            "EVENT nightly mail exchange 04/11/95",
            "Mott Vesey [] - Tarnside, QX at 9600 bps 04/11/95",
            "Una Skerry [30] - Hollin Cross, QX at 14400 bps 04/11/95",
            own,
            std::string(40, '-')};
}

struct RandomRecords {
    std::vector<std::string> headers;  // one of them a record, picked at random
    // One record in this many has a number of its own after its header
    // line, names for the search for the nearest ones; 0: none.
    std::size_t own_names = 0;
    // One record in this many types a line of up to 20,000 bytes; 0: none.
    std::size_t long_lines = 0;
    // One record in this many has no log-off line.
    std::size_t unended = 5;
};

// Appends the r-th record of a random log of `kind` to `log`, its lines
// ending in LF. The two draws of the header line and the two of the log-off
// line each stand in one expression, as they did where each test made its
// own: a compiler takes them in an order of its own, and so makes the logs
// it always made.
inline void random_record(std::string& log, std::mt19937& rng, const RandomRecords& kind, int r) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    log += kSep;
    log += std::to_string(10 + r % 14) + ":" + std::to_string(10 + pick(50)) + " " +
           kind.headers[pick(kind.headers.size())];
    if (kind.own_names != 0 && pick(kind.own_names) == 0) log += " " + std::to_string(r);
    log += "\n";
    for (std::size_t i = pick(4); i > 0; --i) log += pick(3) == 0 ? "      New user added\n" : "      Read mail\n";
    if (kind.long_lines != 0 && pick(kind.long_lines) == 0)
        log += "      Typed " + std::string(pick(20000), 'z') + "\n";
    if (pick(kind.unended) != 0)
        log += "      Logged: " + std::to_string(pick(99)) + (pick(4) == 0 ? " DROPPING CARRIER" : "") + "\n";
}

}  // namespace trelko::testing
