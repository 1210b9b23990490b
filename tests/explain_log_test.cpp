// kallobee --explain opens the activity log once: a regular log is looked
// at again through the descriptor of the file it read, and a FIFO, whose
// bytes cannot be read twice, is reported from what its one reading kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/activity_log.hpp"
#include "tests/support/explain_run.hpp"
#include "tests/support/readings.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/explain/explain.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Call;
using testing::dos;
using testing::explain_in;
using testing::for_every_reading;
using testing::Indent;
using testing::kSep;
using testing::Report;
using testing::read_file;
using testing::Reading;
using testing::TempDir;
using testing::write_file;

const std::string kBoard = KALLOBEE_FIXTURES "/explain";

// A FIFO in the place of the log, and a writer that writes the log into it
// once a reader has it open, and goes. The log must fit in the FIFO's
// buffer (64 KiB), so that the writer is gone before anything is read.
class FifoLog {
public:
    FifoLog(std::string path, const std::string& bytes) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("no FIFO");
        writer_ = std::thread([this, bytes] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
            if (fd < 0) return;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    FifoLog(const FifoLog&) = delete;
    FifoLog& operator=(const FifoLog&) = delete;
    ~FifoLog() {
        if (!writer_.joinable()) return;
        // A writer still waiting for a reader is let go.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }
    void wait_until_gone() {
        if (writer_.joinable()) writer_.join();
    }

private:
    std::string path_;
    std::thread writer_;
};

// A report on a FIFO log whose writer has gone. Should the report open the
// FIFO once more and wait there for a writer, a writer comes after a few
// seconds, and the report fails.
Report explain_fifo(const TempDir& dir, const std::string& cfg, const std::optional<std::string>& text,
                    const std::string& log) {
    FifoLog fifo(dir / "ACTIVITY.LOG", log);
    std::mutex m;
    std::condition_variable cv;
    bool done = false, waited = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        const int fd = ::open((dir / "ACTIVITY.LOG").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            waited = true;
            ::close(fd);
        }
    });
    Report r = explain_in(dir, cfg, text, 1, 0, [&] { fifo.wait_until_gone(); });
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(waited) << "the report opened the FIFO again and waited for a writer";
    return r;
}

void board(const TempDir& dir) {
    for (const char* f : {"EXPLAIN.CFG", "NOLOCAL.CFG"}) std::filesystem::copy_file(kBoard + "/" + f, dir / f);
}

// A record of the board's that has no log-off line: the lines after it say
// how it ends.
std::string without_logoff(const Call& call) { return ActivityLog(Indent::board).call(call).line("Read mail").text(); }

const std::string kNedsRecord =
    without_logoff({.time = "11:10", .name = "Ned Quarle", .place = "Eastmere, QX", .date = "04/11/95"});

// The same bytes through a FIFO give the report that a regular file gives:
// the listed callers' lines and headers, the lines of the log, the records
// read over, the examples of the exclusions.
TEST(ExplainLog, AFifoGivesTheReportOfTheSameBytesInAFile) {
    const std::string fixture = read_file(kBoard + "/ACTIVITY.LOG");
    const std::string& rec = kNedsRecord;
    struct Case {
        std::string what, log;
    };
    const std::vector<Case> cases = {
        {"the board's log", fixture},
        {"a last line without a line feed", dos(rec + "      Logged: 4 min")},
        {"Ctrl-Z bytes that end the log", dos(rec + "      Logged: 4 min\n") + "\x1A\x1A\x1A"},
        {"a last line without a line feed, then Ctrl-Z bytes", dos(rec + "      Logged: 4 min") + "\x1A"},
        {"a separator read over on the last line", dos(rec + kSep)},
        {"a separator read over, then only Ctrl-Z bytes", dos(rec + kSep) + "\x1A\x1A"},
        {"a separator read over before the last line", dos(rec + kSep + "x\n")},
        {"a separator read over, then Ctrl-Z bytes that more text follows",
         dos(rec + kSep) + std::string(300, '\x1A') + dos("\nx\n")},
        {"two separators, the second on the last line", dos(rec + "      Logged: 4 min\n" + kSep + kSep)},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        board(dir);
        write_file(dir / "ACTIVITY.LOG", c.log);
        const Report file = explain_in(dir, "EXPLAIN.CFG");
        ASSERT_EQ(file.status, 0) << file.err;
        std::filesystem::remove(dir / "ACTIVITY.LOG");
        const Report fifo = explain_fifo(dir, "EXPLAIN.CFG", std::nullopt, c.log);
        EXPECT_EQ(fifo, file);
    }
}

// The lines of a log, the Ctrl-Z bytes that end it not counted.
TEST(ExplainLog, TheLinesOfTheLog) {
    const std::string& rec = kNedsRecord;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dos(rec + "      Logged: 4 min\n"), "4"},
        {dos(rec + "      Logged: 4 min"), "4"},
        {dos(rec + "      Logged: 4 min\n") + "\x1A", "4"},
        {dos(rec + "      Logged: 4 min") + "\x1A\x1A", "4"},
        {dos(rec + "      Logged: 4 min\n") + "\x1A\n", "5"},  // a Ctrl-Z with more behind it is a line's
        {dos(rec + "      Logged: 4 min\n") + "\x1A" + std::string(5000, '\x1A'), "4"},
    };
    for (const auto& [log, lines] : cases) {
        SCOPED_TRACE(::testing::PrintToString(log.substr(log.size() - 6)));
        TempDir dir;
        board(dir);
        write_file(dir / "ACTIVITY.LOG", log);
        const Report r = explain_in(dir, "EXPLAIN.CFG");
        EXPECT_NE(r.out.find("\n  lines                           " + lines + "\n"), std::string::npos) << r.out;
    }
}

// With a text, a FIFO's report shows what its reading kept; the header
// lines of the records read over and of the one never read as a header went
// by unread, and stand in the report as not kept.
TEST(ExplainLog, AFifosReportOnATextSaysWhichHeadersWereNotKept) {
    TempDir dir;
    board(dir);
    const std::string local =
        "warning: local logins \"no\" is not YES, NO or ONLY: local logins are listed, as with YES, and the legend does "
        "not show them\n";
    auto empty_level = [](int did) {
        return "warning: security level exclusion 2 is empty: it becomes \"[]\", which rejects any header line holding "
               "\"[]\" (" +
               std::to_string(did) + " did)\n";
    };
    const std::string not_kept = "(header not kept: the log is not a regular file)";
    const Report r = explain_fifo(dir, "EXPLAIN.CFG", "ada", read_file(kBoard + "/ACTIVITY.LOG"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, local + empty_level(1) +
                         "Records whose header line holds \"ada\": 1\n"
                         "Records whose header line was not kept, which may hold it: 3\n"
                         "line 3: accepted but older than the newest 3 | 08:01 Ada Pomfrey [20] - Marrowby Fen, "
                         "QX at 2400 bps 04/11/95\n"
                         "line 11: read over by the record at line 7, which has no log-off line | " +
                         not_kept +
                         "\n"
                         "line 14: read over by the record at line 7, which has no log-off line | " +
                         not_kept +
                         "\n"
                         "line 32: its header line was never read as one (the second of two separators) | " +
                         not_kept + "\n");
    // A separator on the last line begins no record, read over or read as
    // a header. Ada Pomfrey's record has no log-off line, and reads over
    // Rook Tallis's.
    const std::string ada =
        without_logoff({.time = "09:00", .name = "Ada Pomfrey", .place = "Marrowby Fen, QX", .date = "04/11/95"});
    const std::string rook = without_logoff(
        {.time = "09:30", .name = "Rook Tallis", .place = "Eastmere, QX", .speed = "300", .date = "04/11/95"});
    for (const std::string& log : {dos(ada + rook + kSep), dos(ada + rook + kSep) + "\x1A",
                                   dos(ada + rook + "      Logged: 3 min\n" + kSep + kSep)}) {
        SCOPED_TRACE(::testing::PrintToString(log.substr(log.size() - 50)));
        std::filesystem::remove(dir / "ACTIVITY.LOG");
        const Report last = explain_fifo(dir, "EXPLAIN.CFG", "tallis", log);
        EXPECT_EQ(last.out, local +
                                "Records whose header line holds \"tallis\": 0\n"
                                "Records whose header line was not kept, which may hold it: 1\n"
                                "line 5: read over by the record at line 2, which has no log-off line | " +
                                not_kept + "\n");
    }
}

// A regular log that is renamed and replaced by another file while it is
// read: the lines and headers of the report are those of the file read.
TEST(ExplainLog, ALogReplacedWhileItIsReadIsReportedAsRead) {
    const std::string original = read_file(kBoard + "/ACTIVITY.LOG");
    std::string other = original;
    for (char& c : other)
        if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 1) % 26);
    auto replaced_while_read = [&](const std::optional<std::string>& text, const Reading& reading) {
        TempDir dir;
        board(dir);
        write_file(dir / "ACTIVITY.LOG", original);
        const Report before = explain_in(dir, "EXPLAIN.CFG", text, reading);
        const Report replaced = explain_in(dir, "EXPLAIN.CFG", text, reading, [&] {
            std::filesystem::rename(dir / "ACTIVITY.LOG", dir / "ACTIVITY.OLD");
            write_file(dir / "ACTIVITY.LOG", other);
        });
        EXPECT_EQ(replaced, before);
    };
    for (const std::optional<std::string>& text :
         {std::optional<std::string>{}, std::optional<std::string>{"ada"}, std::optional<std::string>{"brandt"}}) {
        SCOPED_TRACE(text.value_or("(no text)"));
        // On one thread, and on threads, in small parts too.
        const Reading one;
        {
            SCOPED_TRACE(one.label());
            replaced_while_read(text, one);
        }
        for_every_reading(kBoard + "/ACTIVITY.LOG", [&](const Reading& r) { replaced_while_read(text, r); });
    }
}

}  // namespace
}  // namespace trelko
