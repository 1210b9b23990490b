#include "trelko/logreader/logreader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/support/activity_log.hpp"
#include "tests/support/line_by_line.hpp"
#include "tests/support/starts_with.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/logreader/callers.hpp"

namespace trelko {
namespace {

using testing::ActivityLog;
using testing::Call;
using testing::Carrier;
using testing::dos;
using testing::kSep;
using testing::LineByLine;
using testing::TempDir;
using testing::write_file;

// A log file, opened, with a reader over it.
struct Log {
    explicit Log(const std::string& text, Config c = Config{}) : cfg(std::move(c)) {
        if (cfg.showlocal.empty()) cfg.showlocal = "YES";
        write_file(dir / "ACTIVITY.LOG", dos(text));
        EXPECT_TRUE(fp.open(dir / "ACTIVITY.LOG"));
        reader = std::make_unique<LogReader>(cfg, fp);
    }
    // The header lines of every accepted record, the whole log through.
    std::vector<std::string> accepted() {
        std::vector<std::string> out;
        for (RawRecord raw; reader->next(raw);) out.emplace_back(raw.header.view());
        return out;
    }
    // The fields of the next accepted record, as a run composes them.
    Record next(CallerTable& table) {
        RawRecord& raw = table.incoming();
        EXPECT_TRUE(reader->next(raw));
        table.push();
        return fields_of(raw);
    }
    // Whether the log holds another accepted record.
    bool more() {
        RawRecord raw;
        return reader->next(raw);
    }

    TempDir dir;
    Config cfg;
    TextReader fp;
    std::unique_ptr<LogReader> reader;
};

Config with(const std::string& showlocal) {
    Config c;
    c.showlocal = showlocal;
    c.excsec.fill("none");  // no "[]" rejects unless a test asks for it
    return c;
}

TEST(Scanner, RejectRulesOnTheWholeHeaderLine) {
    struct Case {
        std::string header;
        std::string showlocal;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"10:00 Ann Tester [20] - Lakeside at 2400 bps 03/15/93", "YES", true},
        {"10:00 READY for calls 03/15/93", "YES", false},
        {"10:00 EVENT mail exchange 03/15/93", "YES", false},
        {"10:00 Carrier FAILURE 03/15/93", "YES", false},
        {"10:00 ILLEGAL name 03/15/93", "YES", false},
        {"10:00 Access denied for Bob 03/15/93", "YES", false},
        {"10:00 Upload DENIED 03/15/93", "YES", false},
        {"10:00 Ann READYMADE [20] - Lakeside at 2400 bps 03/15/93", "YES", false},
        {"10:00 Ann Tester [20] - EVENTIDE, XY at 2400 bps 03/15/93", "YES", false},
        {"10:00 Ann Tester [20] - ready, steady at 2400 bps 03/15/93", "YES", true},
        {"10:00 Ann Tester [20] - Home on locally 03/15/93", "YES", true},
        {"10:00 Ann Tester [20] - Home on locally 03/15/93", "NO", false},
        {"10:00 Ann Tester [20] - Rolocally Hts at 2400 bps 03/15/93", "NO", false},
        {"10:00 Ann Tester [20] - Lakeside at 2400 bps 03/15/93", "NO", true},
        {"10:00 Ann Tester [20] - Home on locally 03/15/93", "ONLY", true},
        {"10:00 Ann Tester [20] - Rolocally Hts at 2400 bps 03/15/93", "ONLY", false},
        {"10:00 Ann Tester [20] - Lakeside at 2400 bps 03/15/93", "ONLY", false},
        {"10:00 Ann Tester [20] - Home on locally 03/15/93", "yes", true},
    };
    for (const Case& c : cases) {
        Log log(ActivityLog().record(c.header).logoff("1").text(), with(c.showlocal));
        EXPECT_EQ(log.accepted().size(), c.accepted ? 1u : 0u) << c.header << " / " << c.showlocal;
    }
}

TEST(Scanner, ExclusionsMatchAnywhereCaseSensitively) {
    Config c = with("YES");
    c.excname[4] = "Tester";
    c.excsec[2] = "10";
    // Each accepted record ends with its log-off line, so that none reads over the next.
    ActivityLog log;
    for (const Call& call :
         {Call{.time = "10:00", .name = "Ann Tester", .place = "Lakeside"},                    // name
          Call{.time = "10:01", .name = "Bob Quill", .place = "Tester Bay"},                   // location
          Call{.time = "10:02", .name = "ANN TESTER", .place = "Lakeside"},                    // capitals
          Call{.time = "10:03", .name = "Cora Vand", .level = "[10]", .place = "Lakeside"},    // level
          Call{.time = "10:04", .name = "Dex Marlow", .level = "[100]", .place = "Lakeside"},  // 100
          Call{.time = "10:05", .name = "Eli Fenwick", .level = "10", .place = "Lakeside"}})   // no brackets
        log.call(call).line("x").logoff("1");
    Log l(log.text(), c);
    const auto got = l.accepted();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_STARTS_WITH(got[0], "10:02");
    EXPECT_STARTS_WITH(got[1], "10:04");
    EXPECT_STARTS_WITH(got[2], "10:05");

    Config empty;  // every level empty: "[]" rejects
    empty.showlocal = "YES";
    Log brackets(kSep + "10:00 Odd [] line at 2400 bps 03/15/93\n" + kSep + "10:01 Fine [5] at 300 bps 03/15/93\n",
                 empty);
    EXPECT_EQ(brackets.accepted().size(), 1u);
}

// The reason an observer is told is the first rule the header line meets, in
// the scanner's order; an accepted header line is told with none.
TEST(Scanner, AnObserverIsToldTheFirstRuleMet) {
    using Rule = Rejection::Rule;
    struct Case {
        std::string header, showlocal;
        Rejection why;
    };
    const std::vector<Case> cases = {
        {"10:00 READY and EVENT 03/15/93", "YES", {Rule::word, 0}},
        {"10:00 EVENT, Access denied 03/15/93", "YES", {Rule::word, 1}},
        {"10:00 Upload DENIED for Tester 03/15/93", "YES", {Rule::word, 5}},
        {"10:00 Ann [5] - Home on locally 03/15/93", "NO", {Rule::local_login, 0}},
        {"10:00 Ann [5] - Home at 300 bps 03/15/93", "ONLY", {Rule::not_local, 0}},
        {"10:00 Pat Tester [5] - Home at 300 bps 03/15/93", "YES", {Rule::excluded_name, 3}},
        {"10:00 Pat Tester [255] - Home at 300 bps 03/15/93", "YES", {Rule::excluded_name, 3}},
        {"10:00 Ann Quill [255] - Home at 300 bps 03/15/93", "YES", {Rule::excluded_level, 1}},
        {"10:00 Ann Quill [] - Home at 300 bps 03/15/93", "YES", {Rule::excluded_level, 2}},
    };
    struct Told : ReadObserver {
        void header(const HeaderSeen& h) override {
            seen.emplace_back(std::string(h.text), h.rejected ? std::optional<Rejection>(*h.rejected) : std::nullopt);
        }
        std::vector<std::pair<std::string, std::optional<Rejection>>> seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + " / " + c.showlocal);
        Config cfg = with(c.showlocal);
        cfg.excname[3] = "Tester";
        cfg.excsec[1] = "255";
        cfg.excsec[2] = "";
        const std::string kept = c.showlocal == "NO" ? "Home at 300 bps" : "Home on locally";
        const std::string second = "11:00 Kept [5] - " + kept + " 03/15/93";
        Log log(ActivityLog().record(c.header).logoff("1").record(second).logoff("2").text(), cfg);
        Told told;
        log.reader->set_observer(&told);
        EXPECT_EQ(log.accepted().size(), 1u);
        ASSERT_EQ(told.seen.size(), 2u);
        EXPECT_EQ(told.seen[0].first, c.header + "\n");
        EXPECT_EQ(told.seen[0].second, c.why);
        EXPECT_EQ(told.seen[1].first, second + "\n");
        EXPECT_EQ(told.seen[1].second, std::nullopt);
    }
}

// The rules look at the header line as read, its line end "\n" (CR LF read
// as one) included: a text of theirs that ends with a line feed matches at
// the end of the line only, as the reader hands it out without copying.
TEST(Scanner, ARuleTextEndingWithALineFeedMeetsTheLineEnd) {
    struct Case {
        std::string excname, log;
        std::size_t accepted;
    };
    const std::string off = "x\nLogged: 1\n";
    const std::vector<Case> cases = {
        {"Quill\n", kSep + "10:00 Bob Quill\n" + off, 0},
        {"Quill\n", kSep + "10:00 Bob Quill\r\n" + off, 0},
        {"Quill\n", kSep + "10:00 Bob Quill [5] - Dock at 300 bps 03/15/93\n" + off, 1},
        {"Quill\n", kSep + "10:00 Bob Quill", 1},            // the log ends before the line end
        {"Quill\r", kSep + "10:00 Bob Quill\r\n" + off, 1},  // CR LF is one line end
        {"Quill\r", kSep + "10:00 Bob Quill\r\r\n" + off, 0},
        {"Qu\nill", kSep + "10:00 Bob Quill\n" + off, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.excname) + " in " + ::testing::PrintToString(c.log));
        Config cfg = with("YES");
        cfg.excname[0] = c.excname;
        TempDir dir;
        write_file(dir / "ACTIVITY.LOG", c.log);
        TextReader fp;
        ASSERT_TRUE(fp.open(dir / "ACTIVITY.LOG"));
        LogReader reader(cfg, fp);
        std::size_t n = 0;
        for (RawRecord raw; reader.next(raw);) ++n;
        EXPECT_EQ(n, c.accepted);
    }
}

TEST(Scanner, RecordStructure) {
    EXPECT_TRUE(Log("no separator here\nat all\n", with("YES")).accepted().empty());
    EXPECT_TRUE(Log("text\n" + kSep, with("YES")).accepted().empty());
    EXPECT_TRUE(Log("  ----- indented\n10:00 Ann [20] - X at 300 bps 03/15/93\n", with("YES")).accepted().empty());
    // A second separator in a row is the header line of the first record.
    EXPECT_EQ(Log(kSep + kSep + "10:00 Ann [20] - X at 300 bps 03/15/93\n", with("YES")).accepted(),
              std::vector<std::string>{kSep});
    // A separator longer than 108 characters: its second piece is the header.
    const std::string long_sep = std::string(120, '-') + "\n";
    EXPECT_EQ(Log(long_sep + "x\n", with("YES")).accepted(), std::vector<std::string>{std::string(12, '-') + "\n"});
    ActivityLog many;
    for (int i = 0; i < 1000; ++i) many.record("10:00 EVENT " + std::to_string(i));
    many.call({.time = "11:00", .name = "Last One", .place = "X", .speed = "300"}).logoff("3");
    const auto got = Log(many.text(), with("YES")).accepted();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STARTS_WITH(got[0], "11:00 Last One");
}

TEST(Extractors, TheWorkedRecord) {
    Log log(ActivityLog()
                .call({.time = "14:05", .name = "Ann Tester", .place = "Lakeside, XY"})
                .line("any text")
                .new_user()
                .logoff("12 min")
                .text(),
            with("YES"));
    CallerTable table(10);
    const Record r = log.next(table);
    EXPECT_EQ(r.on, "14:05");
    EXPECT_EQ(r.name, "Ann Tester ");
    EXPECT_EQ(r.from, "Lakeside, XY");
    EXPECT_EQ(r.speed, " 2400");
    EXPECT_EQ(r.speed_form, SpeedForm::given);
    EXPECT_FALSE(r.local);
    EXPECT_FALSE(r.lost_carrier);
    EXPECT_EQ(r.newuser, 1);
    EXPECT_EQ(r.time_online, "12");
    EXPECT_EQ(table.row(1).date, "03/15/93");
}

// The speed from the blank before it up to " bps ", cut as the bulletin
// shows it; its cells are drawn in bulletin_test.cpp.
TEST(Extractors, Speeds) {
    struct Case {
        std::string speed, text;
        SpeedForm form;
        bool local;
    };
    const std::vector<Case> cases = {
        {"at 300 bps", " 300", SpeedForm::given, false},
        {"at 2400 bps", " 2400", SpeedForm::given, false},
        {"at 14400 bps", " 14.4", SpeedForm::given, false},
        {"at 28800 bps", " 28.8", SpeedForm::given, false},
        {"at 115200 bps", " 115", SpeedForm::thousands, false},
        {"at 1152000 bps", "", SpeedForm::too_long, false},
        {"at 9 bps", " 9", SpeedForm::given, false},
        {"at 12 bps", " 12", SpeedForm::given, false},
        {"at  bps", " ", SpeedForm::given, false},
        {"at 2400 baud", "", SpeedForm::none, false},
        {"on locally", "", SpeedForm::none, true},
    };
    for (const Case& c : cases) {
        Log log(kSep + "10:00 Bob Quill [20] - Port Vell " + c.speed + " 03/15/93\nx\nLogged: 5\n", with("YES"));
        CallerTable table(1);
        const Record r = log.next(table);
        EXPECT_EQ(r.speed, c.text) << c.speed;
        EXPECT_EQ(r.speed_form, c.form) << c.speed;
        EXPECT_EQ(r.local, c.local) << c.speed;
    }
    // No blank within eleven characters before " bps ": the speed is too long.
    Log glued(kSep + "10:00 Bob [20] - Port Vell at123456789012 bps 03/15/93\nx\nLogged: 5\n", with("YES"));
    CallerTable t(1);
    EXPECT_EQ(glued.next(t).speed_form, SpeedForm::too_long);
}

TEST(Extractors, LostCarrierAndMinutes) {
    struct Case {
        std::string header, body;
        bool lost_carrier;
        std::string minutes;
        int newuser;
    };
    const std::vector<Case> cases = {
        {"at 2400 bps", "x\nLogged: 12 min DROPPING CARRIER\n", true, "12", 0},
        {"on locally", "x\nLogged: 7 DROPPING CARRIER\n", true, "7", 0},
        {"at 2400 bps", "x\nLogged: 12345 min\n", false, "1234", 0},
        {"at 2400 bps", "x\nLogged:\n", false, "", 0},
        {"at 2400 bps", "x\nLogged:  5\n", false, "", 0},
        {"at 2400 bps", "x\nLogged off, no minutes\n", false, "", 0},
        {"at 2400 bps", "New user added\nx\nNew user added\nLogged: 3\n", false, "3", 0},
        {"at 2400 bps", "x\ny\nread d:4 then\nLogged: 9\n", false, "9", 0},
        {"at 2400 bps", "x\nLogged: 22\nLogged: 33\n", false, "22", 0},
    };
    for (const Case& c : cases) {
        Log log(kSep + "10:00 Bob Quill [20] - Port Vell " + c.header + " 03/15/93\n" + c.body, with("YES"));
        CallerTable table(1);
        const Record r = log.next(table);
        EXPECT_EQ(r.lost_carrier, c.lost_carrier) << c.body;
        EXPECT_EQ(r.time_online, c.minutes) << c.body;
        EXPECT_EQ(r.newuser, c.newuser) << c.body;
    }
}

TEST(Extractors, ALogOffLineFirstTakesTheNextRecordsOne) {
    Log log(ActivityLog()
                .call({.time = "10:00", .name = "Ann Tester", .place = "Lakeside"})
                .logoff("5")
                .call({.time = "10:30", .name = "Bob Quill", .place = "Port Vell", .speed = "300"})
                .line("x")
                .logoff("44", Carrier::dropped)
                .call({.time = "11:00", .name = "Cora Vand", .place = "Norwick", .speed = "300"})
                .line("x")
                .logoff("6")
                .text(),
            with("YES"));
    CallerTable table(5);
    const Record first = log.next(table);
    EXPECT_EQ(first.time_online, "44");
    EXPECT_TRUE(first.lost_carrier);
    EXPECT_EQ(first.speed, " 2400");
    EXPECT_EQ(log.next(table).name, "Cora Vand ");  // Bob's record was read over
    EXPECT_FALSE(log.more());
}

TEST(Extractors, NamesAndLocationsAreCut) {
    struct Case {
        std::string header, on, name, from;
    };
    const std::string n25(25, 'N');
    const std::vector<Case> cases = {
        // The "[" at position 31: 25 characters; at 32: cut to 25.
        // With a name of 25 characters the location keeps 14.
        {"10:00 " + n25 + "[1] - Lakeside Harbor, XY at 300 bps 03/15/93", "10:00", n25, "Lakeside Harbo"},
        {"10:00 " + n25 + "X[1] - Lakeside Harbor, XY at 300 bps 03/15/93", "10:00", n25, "Lakeside Harbo"},
        // No " at" in reach: 30 characters.
        {"10:00 Bob [1] - " + std::string(40, 'L') + " at 300 bps 03/15/93", "10:00", "Bob ", std::string(30, 'L')},
        // A local log-on ends the location at " on".
        {"20:11 Ann Tester [255] - Home Office on locally 03/15/93", "20:11", "Ann Tester ", "Home Office"},
        // Without "] -" the location starts at 75.
        {"10:00 Bob [1] Lakeside at 300 bps 03/15/93", "10:00", "Bob ", ""},
        // No delimiter and the line ends first: the last characters before the date are lost.
        {"10:00 Bob [1] - Lakeside", "10:00", "Bob ", "Lakes"},
        // The time stops at the line end.
        {"", "", "", ""},
        {"10:0", "10:0", "", ""},
    };
    for (const Case& c : cases) {
        const std::string& header = c.header;
        Log log(ActivityLog().record(header).line("x").logoff("1").text(), with("YES"));
        CallerTable table(1);
        const Record r = log.next(table);
        EXPECT_EQ(r.on, c.on) << header;
        EXPECT_EQ(r.name, c.name) << header;
        EXPECT_EQ(r.from, c.from) << header;
    }
}

// A caller's name or location may hold bytes that would reach every later
// caller's terminal: control bytes, and "@" that begins the host's display
// codes. Each is a blank, one for one; the extractors and the reject rules
// see the bytes as read. (bulletin_test.cpp draws these records' cells.)
TEST(Extractors, ControlBytesAndDisplayCodesFromTheLogAreBlanks) {
    struct Case {
        std::string header, body, on, name, from, speed;
        SpeedForm form;
        std::string logged, date;
    };
    const std::vector<Case> cases = {
        {"10\x01"
         "00 Bo\x07"
         "b\rQ\x1b[2J [20] - Lake@CLS@side at 2400 bps 03/15/9\x7f",
         "x\nLogged: 1\x1b"
         "2\n",
         "10 00", "Bo b Q ", "Lake CLS side", " 2400", SpeedForm::given, "1 2", "03/15/9 "},
        // A speed that holds "@".
        {"10:00 Al [20] - Port at 11@20@ bps 03/15/93", "x\nLogged: 3 DROPPING CARRIER\n", "10:00", "Al ", "Port",
         " 11 ", SpeedForm::thousands, "3", "03/15/93"},
        // A tab is still not the blank before the speed: it is too long.
        {"10:00 Al [20] - Port at\t2400 bps 03/15/93", "x\nLogged: 3\n", "10:00", "Al ", "Port", "",
         SpeedForm::too_long, "3", "03/15/93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Log log(kSep + c.header + "\n" + c.body, with("YES"));
        CallerTable table(1);
        log.next(table);
        const Record& r = table.row(1);
        EXPECT_EQ(r.on, c.on);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.from, c.from);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.speed_form, c.form);
        EXPECT_EQ(r.time_online, c.logged);
        EXPECT_EQ(r.date, c.date);
    }
    // The reject rules read the name as the log wrote it.
    Config cfg = with("YES");
    cfg.excname[0] = "Bo\x07";
    Log rejected(kSep +
                     "10:00 Bo\x07"
                     "b [20] - Port at 2400 bps 03/15/93\nLogged: 1\n",
                 cfg);
    EXPECT_TRUE(rejected.accepted().empty());
}

TEST(Extractors, DatesOfShortLines) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10:00 Bob [1] - X at 300 bps 03/15/93", "03/15/93"}, {"1234567", "1234567"}, {"a", "a"}, {"", ""}};
    for (const auto& [header, date] : cases) {
        Log log(ActivityLog().record(header).line("x").logoff("1").text(), with("YES"));
        CallerTable table(1);
        log.next(table);
        EXPECT_EQ(table.row(1).date, date) << header;
    }
}

TEST(Extractors, TheEndOfTheLogInsideARecord) {
    Log log(ActivityLog().call({.name = "Bob Quill", .place = "Port Vell"}).text(), with("YES"));
    CallerTable table(3);
    const Record r = log.next(table);
    EXPECT_EQ(r.name, "Bob Quill ");
    EXPECT_EQ(r.time_online, "");
    // Both body reads failed, and the reader says so.
    EXPECT_EQ(log.reader->ends_of_log(), 2);
    EXPECT_FALSE(log.more());
}

TEST(Extractors, AOneLineBodyAtTheEndOfTheLog) {
    // The second body read fails: the first body line is the current line,
    // and it is the log-off line.
    Log log(ActivityLog().call({.name = "Bob Quill", .place = "Port Vell"}).logoff("7 min", Carrier::dropped).text(),
            with("YES"));
    CallerTable table(3);
    const Record r = log.next(table);
    EXPECT_EQ(r.time_online, "7");
    EXPECT_TRUE(r.lost_carrier);
    EXPECT_EQ(log.reader->ends_of_log(), 1);
}

TEST(CallerTable, KeepsTheNewestTotalRowsNewestFirst) {
    ActivityLog text;
    for (int i = 1; i <= 15; ++i)
        text.call({.time = std::to_string(10 + i) + ":00",
                   .name = "Caller" + std::to_string(i),
                   .level = "[1]",
                   .place = "X",
                   .speed = "300"})
            .line("x")
            .logoff("1");
    for (long total : {10L, 1L, 25L}) {
        Log log(text.text(), with("YES"));
        CallerTable table(total);
        for (int i = 0; i < 15; ++i) log.next(table);
        for (long r = 1; r <= std::min(total, 15L); ++r)
            EXPECT_EQ(table.row(r).on, std::to_string(26 - r) + ":00") << total << " row " << r;
    }
}

}  // namespace
}  // namespace trelko

namespace trelko {
namespace {

// ------------------------------------------------- the reader against a model --

// What a reading hands out for one accepted record.
struct Seen {
    std::string header, logoff;
    bool newuser;
    int ends;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << ::testing::PrintToString(s.header) << " | " << ::testing::PrintToString(s.logoff) << " | "
              << s.newuser << " | " << s.ends << "}";
}

// The reading as the scanner and the body readers make it, one fgets read
// at a time: the plain model that the reader, which cuts its lines out of
// the buffer itself, must follow.
std::vector<Seen> plain_reading(const Config& cfg, TextReader& file) {
    LineByLine fp(file);
    const RejectRules rules(cfg);
    auto has = [](const char* text, std::string_view part) {
        return std::string_view(text).find(part) != std::string_view::npos;
    };
    std::vector<Seen> out;
    char line[256] = {};
    for (;;) {
        Seen s{};
        bool accepted = false;
        while (!accepted) {
            bool separator = false;
            while (!separator && fp.gets(line, kScanLimit)) separator = std::strncmp(line, "----", 4) == 0;
            if (!fp.gets(line, kScanLimit)) return out;
            s.header.assign(line, std::strlen(line));
            accepted = !rules.rejected(std::string_view(line, s.header.size()));
        }
        const bool first = fp.skip(kBodyLimit);
        if (!first) ++s.ends;
        if (!fp.gets(line, kBodyLimit)) {
            ++s.ends;
            if (first) fp.recall_skipped(line);
        }
        s.newuser = has(line, "New user added");
        if (!has(line, "Logged:")) {
            char next[256];
            while (fp.gets(next, kBodyLimit)) {
                std::memcpy(line, next, sizeof next);
                if (has(line, "Logged:")) break;
            }
        }
        s.logoff.assign(line, std::strlen(line));
        out.push_back(s);
    }
}

std::vector<Seen> fast_reading(const Config& cfg, TextReader& fp) {
    LogReader reader(cfg, fp);
    std::vector<Seen> out;
    for (RawRecord raw; reader.next(raw);)
        out.push_back({std::string(raw.header.view()), std::string(raw.logoff.view()), raw.newuser,
                       reader.ends_of_log()});
    return out;
}

// Random logs made of the reader's hard cases: lines just below, at and
// above both read limits with and without CR, separators of every length
// and in the middle of lines, "Logged:" across piece edges, NULs, lone CRs,
// Ctrl-Z bytes, records without a log-off line, a log that ends anywhere.
std::string random_log(std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto filler = [&](std::size_t n) {
        static const char kBytes[] = "abc LXd:-[]0\xE9\xB1";
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += kBytes[pick(sizeof kBytes - 1)];
        return s;
    };
    const std::vector<std::string> headers = {"10:00 Ann Tester [20] - Lakeside at 2400 bps 03/15/93",
                                              "10:01 READY for calls 03/15/93",
                                              "10:02 Bob Quill [255] - Port Vell on locally 03/15/93",
                                              "10:03 Cora Vand [5] - Norwick at 300 bps 03/15/93",
                                              "10:04 Dex [] - Nowhere at 9600 bps 03/15/93",
                                              "10:05 Eli Marlow [10] - Rolocally Hts at 14400 bps 03/15/93"};
    const std::vector<std::string> ends = {"\r\n", "\r\n", "\n", "\r", "\r\r\n", ""};
    std::string log;
    const std::size_t lines = pick(120);
    for (std::size_t i = 0; i < lines; ++i) {
        std::string text;
        switch (pick(14)) {
            case 0:
            case 1: text = std::string(4 + pick(3) * 36, '-'); break;
            case 2: text = std::string(100 + pick(130), '-'); break;  // a separator in pieces
            case 3:
            case 4: text = headers[pick(headers.size())]; break;
            case 5: text = "New user added"; break;
            case 6:
                text = "      Logged: " + std::to_string(pick(500)) + (pick(3) == 0 ? " min DROPPING CARRIER" : " min");
                break;
            case 7: text = filler(75 + pick(20)) + "Logged: 3"; break;   // across the 89th character
            case 8: text = filler(170 + pick(20)) + "Logged: 4"; break;  // in a later piece
            case 9: text = filler(82 + pick(30)); break;                 // around both limits
            case 10: text = filler(pick(8)) + std::string(1, '\0') + "Logged: 5 ----"; break;
            case 11: text = filler(pick(40)) + "\x1A" + filler(pick(10)); break;
            case 12: text = filler(105 + pick(6)) + "----" + filler(pick(5)); break;
            default: text = filler(pick(60)); break;
        }
        log += text + ends[pick(ends.size())];
    }
    if (pick(4) == 0 && !log.empty()) log.resize(pick(log.size()));  // cut anywhere
    return log;
}

TEST(ReaderModel, CutsLinesExactlyAsFgetsWould) {
    std::mt19937 rng(2024);
    std::vector<Config> configs(4);
    configs[0].showlocal = "YES";
    configs[1].showlocal = "NO";
    configs[2].showlocal = "ONLY";
    configs[3].showlocal = "YES";
    configs[3].excname[2] = "Tester";
    configs[3].excsec[0] = "255";
    for (int i = 0; i < 3; ++i) configs[static_cast<std::size_t>(i)].excsec.fill("none");
    TempDir dir;
    const std::string path = dir / "ACTIVITY.LOG";
    for (int round = 0; round < 1500; ++round) {
        const std::string log = random_log(rng);
        write_file(path, log);
        const Config& cfg = configs[static_cast<std::size_t>(round) % configs.size()];
        // The usual buffer; the smallest, where every record crosses a
        // refill; and sizes in between.
        const std::size_t buffer = round % 3 == 0 ? 0 : round % 3 == 1 ? 256 : 257 + rng() % 300;
        auto open = [&](std::unique_ptr<TextReader>& fp) {
            fp = buffer == 0 ? std::make_unique<TextReader>() : std::make_unique<TextReader>(buffer);
            fp->set_ctrl_z(CtrlZ::ends_trailing);
            ASSERT_TRUE(fp->open(path));
        };
        std::unique_ptr<TextReader> a, b;
        open(a);
        open(b);
        ASSERT_EQ(fast_reading(cfg, *a), plain_reading(cfg, *b))
            << "round " << round << " log " << ::testing::PrintToString(log);
    }
}

}  // namespace
}  // namespace trelko
