// The generation run over logs that must come out the same however they are
// read: a Ctrl-Z inside the log, and any number of threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/support/binary.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

namespace trelko {
namespace {

using testing::dos;
using testing::InDir;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kSep = std::string(40, '-') + "\n";

std::string caller(int n, const std::string& body = "      Read the news\n") {
    return kSep + std::to_string(10 + n) + ":00 Caller" + std::to_string(n) + " [20] - Dockside at 2400 bps 03/04/93\n" +
           body + "      Logged: " + std::to_string(n) + " min\n";
}

void board(const TempDir& dir, const std::string& log, long total = 90) {
    write_file(dir / "ACTIVITY.LOG", log);
    std::string cfg = "The Harbour Lamp\nACTIVITY.LOG\nLASTCALL.BBS\nYES\nYES\n" + std::to_string(total) + "\n";
    for (int i = 0; i < 30; ++i) cfg += i == 15 ? "none\n" : "\n";
    write_file(dir / "BOARD.CFG", dos(cfg));
    write_file(dir / "trelko.ini", "BOARD.CFG\r\n");
}

// A Ctrl-Z in the log (a caller put one in a file name) is an ordinary byte
// of its line; the log ends at one only where nothing but Ctrl-Z follows.
TEST(ActivityLog, ACtrlZEndsItOnlyWhereNothingElseFollows) {
    struct Case {
        std::string what, log;
        std::int64_t callers;  // accepted
        std::string newest;    // the newest caller's name, in the bulletin
    };
    const std::vector<Case> cases = {
        {"inside an activity line", dos(caller(1, "      Downloaded A\x1A" "B.ZIP\n") + caller(2) + caller(3)), 3, "Caller3"},
        {"inside a header line",
         dos(caller(1) + kSep + "11:30 Pip\x1A [20] - Dockside at 2400 bps 03/04/93\nx\nLogged: 4\n" + caller(3)), 3,
         "Caller3"},
        {"before the last line end", dos(caller(1) + caller(2) + "\x1A\n"), 2, "Caller2"},
        {"a run of them inside", dos(caller(1) + std::string(700, '\x1A') + "\n" + caller(2)), 2, "Caller2"},
        {"ending the log", dos(caller(1) + caller(2)) + std::string(3, '\x1A'), 2, "Caller2"},
        {"ending the log in a record", dos(caller(1) + caller(2)) + dos(caller(3)).substr(0, 60) + "\x1A\x1A", 3, "Caller3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir, c.log);
        InDir in(dir.path());
        Console con;
        Config cfg;
        RunResult r;
        ASSERT_NO_THROW(r = generate(con, cfg, "BOARD.CFG"));
        EXPECT_EQ(r.available, c.callers);
        const std::string bulletin = read_file("LASTCALL.BBS");
        const std::size_t newest = bulletin.find(c.newest + " ");
        EXPECT_NE(newest, std::string::npos) << c.newest << " is missing";
        if (newest != std::string::npos) {
            EXPECT_EQ(newest, bulletin.find("Caller")) << "the newest caller is listed first";
        }
    }
}

}  // namespace
}  // namespace trelko
