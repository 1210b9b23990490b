// kallobee --explain read on several threads: the report is the same, byte
// for byte, however many threads read the log and wherever its parts are cut.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/binary.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/explain/explain.hpp"

namespace trelko {
namespace {

using testing::dos;
using testing::InDir;
using testing::TempDir;
using testing::write_file;

const std::string kSep = std::string(40, '-') + "\n";

// A configuration of the board in `dir`: ACTIVITY.LOG, 10 callers, the user
// names given excluded, the level "none" excluded (and 14 empty levels).
void configure(const TempDir& dir, const std::string& name, const std::vector<std::string>& names) {
    std::string cfg = "Gullhaven Last Callers\nACTIVITY.LOG\nLASTCALL.BBS\nYES\nNO\n10\n";
    for (int i = 0; i < 15; ++i) cfg += (static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "") + "\n";
    for (int i = 0; i < 15; ++i) cfg += i == 0 ? "none\n" : "\n";
    write_file(dir / name, dos(cfg));
}

struct Report {
    int status;
    std::string out, err;
};

Report explain_in(const TempDir& dir, const std::string& cfg, const std::optional<std::string>& text, int threads,
                  std::uint64_t part_bytes) {
    InDir in(dir.path());
    testing::StringSink out, err;
    ExplainRequest request;
    request.config_name = cfg;
    request.text = text;
    request.threads = threads;
    request.part_bytes = part_bytes;
    request.one_thread_below = 0;
    const int status = explain(request, out, err);
    return {status, out.text, err.text};
}

// An exclusion that only another case matches shows the first accepted
// header line that holds it, also where the part that a later reading holds
// began with another such line that a reading from the true state read over.
// Here the second part begins after a 300,000-byte line, inside the body of a
// record without a log-off line: read from there alone, its first header
// "MAX READ" holds "X" and counts; read from the true state it is read over,
// and the first header line that holds "x" in another case is Ned Marlow's.
TEST(ExplainOnThreads, TheExampleOfAnExclusionIsTheFirstInTheLog) {
    TempDir dir;
    std::string log = kSep + "04:00 Ivy Tolland [20] - Gullhaven at 2400 bps 04/16/97\n";
    log += "      Typed " + std::string(300000, 'y') + "\n";
    log += kSep + "04:02 MAX READ [20] - Saltcote at 9600 bps 04/16/97\n      Read mail\n      Logged: 3 min\n";
    log += kSep + "04:03 Ned Marlow [100] - XXXXX at 2400 bps 04/16/97\n      Read mail\n      Logged: 7 min\n";
    write_file(dir / "ACTIVITY.LOG", dos(log));
    configure(dir, "GULL.CFG", {"x"});

    const Report one = explain_in(dir, "GULL.CFG", std::nullopt, 1, 0);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("  \"x\" matches no record; 1 accepted header line holds it in another case, as \"04:03 Ned "
                           "Marlow [100] - XXXXX at 2400 bps 04/16/97\": exclusions match case-sensitively\n"),
              std::string::npos)
        << one.out;
    for (int threads : {2, 3}) {
        const Report many = explain_in(dir, "GULL.CFG", std::nullopt, threads, 256 * 1024);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.out, one.out) << threads << " threads";
        EXPECT_EQ(many.err, one.err);
    }
}

// With more caller names than the search for the nearest ones looks at, it
// looks at the newest callers' names, whatever the threads: here the names
// of the newest 10,000 of 12,000 callers, each name once. A name only the
// oldest records hold is not among them.
TEST(ExplainOnThreads, TheNearestNamesAreAmongTheNewestCallers) {
    TempDir dir;
    std::string log;
    auto name = [](int i) {
        const char* first[] = {"Abel", "Brin", "Cato", "Dara", "Elon", "Fern", "Gale", "Hugo", "Ines", "Jory"};
        std::string n = std::string(first[i % 10]) + " ";
        for (int k = i / 10; n.size() < 9 || k > 0; k /= 26) n += static_cast<char>('a' + k % 26);
        return n;
    };
    for (int i = 0; i < 12000; ++i)
        log += kSep + "10:00 " + name(i) + " [20] - Gullhaven at 2400 bps 04/16/97\n      Read mail\n      Logged: 2 min\n";
    write_file(dir / "ACTIVITY.LOG", dos(log));
    configure(dir, "GULL.CFG", {});

    // Each a typo away from one name: an old one, and new ones in every part.
    const std::vector<std::pair<std::string, int>> asked = {{name(5) + "x", -1},   {name(10500) + "x", 10500},
                                                             {name(11999) + "x", 11999}, {name(7003) + "x", 7003},
                                                             {name(2001) + "x", 2001},   {name(10050) + "x", 10050},
                                                             {name(10190) + "x", 10190}};
    for (const auto& [text, nearest] : asked) {
        SCOPED_TRACE(text);
        const Report one = explain_in(dir, "GULL.CFG", text, 1, 0);
        ASSERT_EQ(one.status, 0);
        const std::size_t at = one.out.find("Nearest caller names: ");
        ASSERT_NE(at, std::string::npos) << one.out;
        const std::string names = one.out.substr(at);
        if (nearest >= 0)
            EXPECT_TRUE(names.starts_with("Nearest caller names: " + name(nearest) + ", ")) << names;
        else
            EXPECT_EQ(names.find(name(5) + ","), std::string::npos) << names;
        for (int threads : {2, 5})
            EXPECT_EQ(explain_in(dir, "GULL.CFG", text, threads, 64 * 1024).out, one.out) << threads << " threads";
    }
}

}  // namespace
}  // namespace trelko
