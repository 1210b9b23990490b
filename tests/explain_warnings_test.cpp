// The warnings of --explain on a configuration, made as a list before the
// report renders them: each from the line of the file it is about, in the
// order the report gives them.
#include "trelko/explain/warnings.hpp"
#include "trelko/platform/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::InDir;
using testing::TempDir;

// A configuration that calls for no warning (the one --init writes), and
// its lines each as long as its field keeps.
Config plain() {
    Config cfg = starting_config();
    cfg.config = "BOARD.CFG";
    return cfg;
}

LineLengths full_lengths() {
    LineLengths lengths(kConfigLines, 0);
    lengths[kTitleLine] = kTitleWidth;
    lengths[kActpathLine] = lengths[kOutpathLine] = kPathWidth;
    lengths[kShowlocalLine] = kShowlocalWidth;
    lengths[kPauseLine] = kPauseWidth;
    lengths[kCountLine] = 2;
    for (std::size_t k = 0; k < kExclusions; ++k) {
        lengths[excname_line(k)] = kExcnameWidth;
        lengths[excsec_line(k)] = kExcsecWidth;
    }
    return lengths;
}

std::string listed(const std::vector<Warning>& warnings) {
    std::string out;
    for (const Warning& w : warnings) out += std::to_string(static_cast<int>(w.what)) + " " + w.text + "\n";
    return out;
}

// One character more than its field keeps, line by line: the warning of
// that line's field, or none for the lines of the words and the count.
TEST(ExplainWarnings, EachLineTooLongForItsField) {
    TempDir dir;
    InDir in(dir.path());
    const Config cfg = plain();
    EXPECT_EQ(listed(configuration_warnings({cfg, full_lengths()})), "");
    for (std::size_t line = 0; line < kConfigLines; ++line) {
        SCOPED_TRACE(line);
        LineLengths lengths = full_lengths();
        const std::size_t n = ++lengths[line];
        const std::string has = " has " + std::to_string(n) + " characters: only its first ";
        std::vector<Warning> want;
        if (line == kTitleLine)
            want.push_back({Setting::title, "the title has 57 characters: the bulletin shows its first 56"});
        else if (line == kActpathLine)
            want.push_back({Setting::activity_log, "the path of the activity log" + has + "79 are read"});
        else if (line == kOutpathLine)
            want.push_back({Setting::bulletin, "the path of the bulletin" + has + "79 are read"});
        else if (line >= kFirstExcsecLine)
            want.push_back({Setting::levels, "security level exclusion " + std::to_string(line - kFirstExcsecLine + 1) +
                                                 has + "10 are used"});
        else if (line >= kFirstExcnameLine)
            want.push_back({Setting::user_names, "user name exclusion " + std::to_string(line - kFirstExcnameLine + 1) +
                                                     has + "25 are used"});
        EXPECT_EQ(listed(configuration_warnings({cfg, lengths})), listed(want));
    }
    // A file shorter than its 36 lines: the lines it lacks are empty.
    EXPECT_EQ(listed(configuration_warnings({cfg, LineLengths{kTitleWidth + 1}})),
              listed({{Setting::title, "the title has 57 characters: the bulletin shows its first 56"}}));
}

// Everything at once, in the report's order: the lines of the title and the
// paths, the paths and their files, the words and the count, the
// exclusions a user name and a level by turns, the empty level last.
TEST(ExplainWarnings, InTheReportsOrder) {
    TempDir dir;
    InDir in(dir.path());
    testing::write_file("BOARD.CFG", "x\r\n");
    Config cfg = plain();
    cfg.actpath = "BOARD.CFG";
    cfg.outpath = "c:\\lastcall.bbs";
    cfg.showlocal = "MAYB";
    cfg.pause = "ja";
    cfg.string = "0\n";
    cfg.total = 90;
    cfg.excsec[0] = "5";  // the second is the first empty one
    LineLengths lengths = full_lengths();
    lengths[kOutpathLine] = 80;
    lengths[excsec_line(0)] = 11;
    lengths[excname_line(1)] = 30;
    const std::array<std::int64_t, kExclusions> rejected_by_level = {0, 4, 7};
    ConfigReading reading{cfg, lengths, reason_of(ENOENT), reason_of(EACCES), &rejected_by_level};
    const std::vector<Warning> warnings = configuration_warnings(reading);
    const std::vector<Warning> want = {
        {Setting::bulletin, "the path of the bulletin has 80 characters: only its first 79 are read"},
        {Setting::bulletin,
         "the path of the bulletin begins with a DOS drive letter, which means nothing here: give its path on this "
         "system"},
        {Setting::activity_log, "the activity log cannot be opened: No such file or directory"},
        {Setting::bulletin, "the bulletin cannot be written: Permission denied"},
        {Setting::activity_log, "the activity log is the configuration file"},
        {Setting::local_logins,
         "local logins \"MAYB\" is not YES, NO or ONLY: local logins are listed, as with YES, and the legend does not "
         "show them"},
        {Setting::pause, "pause \"ja\" is not YES or NO: read as NO, no pause at the end"},
        {Setting::callers, "the count \"0\" is outside 1 to 90: read as 90"},
        {Setting::levels, "security level exclusion 1 has 11 characters: only its first 10 are used"},
        {Setting::user_names, "user name exclusion 2 has 30 characters: only its first 25 are used"},
        {Setting::levels,
         "security level exclusion 2 is empty: it becomes \"[]\", which rejects any header line holding \"[]\" (4 did)"},
    };
    EXPECT_EQ(listed(warnings), listed(want));
    std::string lines;
    for (const Warning& w : want) lines += "warning: " + w.text + "\n";
    EXPECT_EQ(rendered(warnings), lines);
    EXPECT_EQ(rendered({}), "");
}

}  // namespace
}  // namespace trelko
