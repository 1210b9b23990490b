// The golden bulletins of tests/fixtures/run: the configurations that make
// them from the fixture's ACTIVITY.LOG (with its trelko.ini), and the file
// each must equal byte for byte in expected/. The end-to-end test makes them
// with the program, the style test through the bulletin writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/sink.hpp"

namespace trelko::testing {

struct GoldenBulletin {
    long total;
    std::string showlocal, pause, title, expected;
};

inline const std::vector<GoldenBulletin> kGoldenBulletins = {
    {1, "NO", "NO", "Harbor Light", "T1.BBS"},
    {10, "YES", "YES", "Harbor Light Last Callers", "T10.BBS"},
    {11, "ONLY", "YES", "Local Logins Only", "T11.BBS"},
    {15, "YES", "YES", "Last Callers", "T15.BBS"},
    {20, "YES", "NO", "", "T20.BBS"},
    {90, "YES", "YES", std::string(56, '='), "T90.BBS"},
};

// The bulletin as a text-mode file holds it: each LF written as CR LF.
struct TextModeString : ByteSink {
    void write(std::string_view text) override {
        for (char c : text) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
    }
    std::string bytes;
};

}  // namespace trelko::testing
