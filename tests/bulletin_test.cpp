#include "trelko/bulletin/bulletin.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/activity_log.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/bulletin/columns.hpp"
#include "trelko/logreader/parallel.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {
namespace {

using testing::dos;
using testing::kSep;
using testing::TempDir;
using testing::TextModeString;
using testing::write_file;

std::string rep(std::size_t k, unsigned char c) { return std::string(k, static_cast<char>(c)); }

// A table of `total` callers: row r shows "Caller r", minutes r, the date of
// row r as "DATE" and r.
CallerTable table_of(long total) {
    CallerTable t(total);
    for (long n = total; n >= 1; --n) {
        Record rec;
        rec.on = "12:00";
        rec.name = "Caller " + std::to_string(n) + " ";
        rec.from = "Town";
        rec.local = n % 3 == 0;
        if (!rec.local) {
            rec.speed = " 2400";
            rec.speed_form = SpeedForm::given;
        }
        rec.time_online = std::to_string(n);
        rec.newuser = n % 2 == 1;
        const std::string digits = std::to_string(n);
        rec.date = "DATE" + std::string(4 - digits.size(), '0') + digits;
        t.shift();
        t.place1(rec);
    }
    return t;
}

struct Written {
    std::string bytes;
    std::vector<std::string> lines;  // split at CR LF, the last piece after the last line end
    std::vector<long> progress;      // the numbers the writer told as it went
    Console con;
};

Written write_bulletin(long total, const std::string& pause = "YES", const std::string& showlocal = "ONLY",
                       const std::string& title = "Last Callers") {
    Config cfg;
    cfg.title_bar = title;
    cfg.pause = pause;
    cfg.showlocal = showlocal;
    const RunState run{total, 20};
    Written w;
    TextModeString out;
    writebull(cfg, run, table_of(total), out, [&](long n) {
        w.progress.push_back(n);
        show_writing(w.con, n, run.requested);
    });
    w.bytes = out.bytes;
    std::size_t start = 0;
    for (std::size_t at; (at = w.bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        w.lines.push_back(w.bytes.substr(start, at - start));
    w.lines.push_back(w.bytes.substr(start));
    return w;
}

// Pieces of the frame as the layout describes them.
const std::string kOpen = rep(2, 178) + "@01@" + rep(1, 176) + rep(1, 177) + rep(1, 178);
const std::string kClose = "@01@" + rep(1, 178) + rep(1, 177) + rep(1, 176) + "@08@" + rep(1, 176) + rep(1, 178);
const std::string kBar = "@1A@" + rep(1, 179);

std::string full_bar(const std::string& date) {
    return kOpen + kBar + "@30@ On    " + kBar + "@30@ Name (From)   Starting Date: " + date + "    " + kBar +
           "@30@ Baud " + kBar + "@30@ Min " + kBar + kClose;
}

std::string row(long n) {
    const std::string name = "Caller " + std::to_string(n) + " ";
    std::string caller = "@1F@12:00@1A@ " + rep(1, 179) + (n % 2 ? "*" : " ") + "@1E@" + name + "@17@(@1E@Town@17@)";
    caller += std::string(73 - caller.size(), ' ');
    const std::string minutes = std::to_string(n);
    std::string line = (n > 10 ? "@08@" : "") + kOpen + kBar + " " + caller + kBar +
                       (n % 3 == 0 ? "@1D@ " + rep(4, 196) + " " : "@1F@ 2400 ") + kBar +
                       std::string(4 - minutes.size(), ' ') + "@1F@" + minutes;
    if (n <= 10) line += "@1A@ " + rep(1, 179) + kClose;
    return line;
}

const std::string kFiller = "@08@" + kOpen + kBar + "       " + rep(1, 179) + std::string(42, ' ') + rep(1, 179) +
                            "      " + rep(1, 179) + "     ";

std::vector<std::string> first_page_end(bool locals) {
    return {kOpen + kBar + "@3A@       " + kBar + "@3A@ *@30@=New User   @34@*@30@=Lost Carrier   " +
                (locals ? "@3D@" + rep(4, 196) + "@30@=Local " : std::string(11, ' ')) + kBar + "@3A@      " + kBar +
                "@3A@     " + kBar + kClose,
            kOpen + "@1A@" + rep(1, 192) + rep(7, 196) + rep(1, 193) + rep(42, 196) + rep(1, 193) + rep(6, 196) +
                rep(1, 193) + rep(5, 196) + rep(1, 217) + kClose,
            rep(4, 178) + rep(70, 176) + rep(1, 178), rep(75, 178)};
}

// The bulletin of 15 callers line by line, as the layout lays it out.
TEST(Bulletin, FifteenCallersLineByLine) {
    const Written w = write_bulletin(15);
    std::vector<std::string> expected = {
        "@CLS@@NOPAUSE@\x1B[H@08@" + rep(75, 178),
        kOpen + "@1A@" + rep(1, 218) + rep(63, 196) + rep(1, 191) + "@01@" + rep(1, 178) + rep(1, 177) + rep(1, 176) +
            "@08@" + rep(2, 178),
        kOpen + kBar + "@1E@" + std::string(25, ' ') + "Last Callers" + std::string(26, ' ') + kBar + kClose,
        kOpen + "@1A@" + rep(1, 198) + rep(7, 205) + rep(1, 209) + rep(42, 205) + rep(1, 209) + rep(6, 205) +
            rep(1, 209) + rep(5, 205) + rep(1, 181) + kClose,
        full_bar("DATE0001"),
    };
    for (long n = 1; n <= 10; ++n) expected.push_back(row(n));
    for (const auto& l : first_page_end(true)) expected.push_back(l);
    expected.push_back("@08@*@PAUSE@");
    expected.push_back(" \x1B[H");
    expected.insert(expected.end(), 3, "");
    expected.push_back(kOpen + kBar + "@30@ On    " + kBar + "@30@ Name (From)   Starting Date: DATE0010    ");
    for (long n = 11; n <= 15; ++n) expected.push_back(row(n));
    expected.insert(expected.end(), 5, kFiller);
    expected.insert(expected.end(), 5, "");
    expected.push_back("@08@*@PAUSE@");  // the last piece: no line end after it
    EXPECT_EQ(w.lines, expected);
    EXPECT_EQ(w.lines.size(), 41u);
}

TEST(Bulletin, TheEndThatPauseAsksFor) {
    const Written no = write_bulletin(15, "NO");
    ASSERT_EQ(no.lines.size(), 42u);
    EXPECT_EQ(no.lines[35], "@NOPAUSE@");
    for (std::size_t i = 36; i < 42; ++i) EXPECT_EQ(no.lines[i], "");  // six line ends in all

    // Ten callers or fewer: the file ends with the shade line, whatever pause says.
    for (long total : {1L, 9L, 10L}) {
        for (const char* pause : {"YES", "NO"}) {
            const Written w = write_bulletin(total, pause);
            ASSERT_EQ(w.lines.size(), 5 + static_cast<std::size_t>(total) + 4 + 1) << total;
            EXPECT_EQ(w.lines[5 + static_cast<std::size_t>(total)], first_page_end(true)[0]);
            EXPECT_EQ(w.lines[w.lines.size() - 2], rep(75, 178));
            EXPECT_EQ(w.lines.back(), "");
        }
    }
}

TEST(Bulletin, PagesOfTen) {
    // 11 callers: row 11 and nine filler rows.
    const Written eleven = write_bulletin(11);
    EXPECT_EQ(eleven.lines[24], kOpen + kBar + "@30@ On    " + kBar + "@30@ Name (From)   Starting Date: DATE0010    ");
    EXPECT_EQ(eleven.lines[25], row(11));
    for (int i = 26; i < 35; ++i) EXPECT_EQ(eleven.lines[static_cast<std::size_t>(i)], kFiller);
    EXPECT_EQ(eleven.lines[35], "");

    // 20 callers: no filler rows, the final end straight after row 20.
    const Written twenty = write_bulletin(20);
    EXPECT_EQ(twenty.lines[34], row(20));
    EXPECT_EQ(twenty.lines.size(), 41u);
    EXPECT_EQ(twenty.lines.back(), "@08@*@PAUSE@");

    // 90 callers: a page turn after rows 10 to 80, each later page's marker
    // five line ends under its last row.
    const Written ninety = write_bulletin(90);
    std::vector<std::string> bars;
    for (const auto& l : ninety.lines)
        if (l.find("Starting Date") != std::string::npos) bars.push_back(l.substr(l.find("Date: ") + 6, 8));
    EXPECT_EQ(bars, (std::vector<std::string>{"DATE0001", "DATE0010", "DATE0020", "DATE0030", "DATE0040", "DATE0050",
                                              "DATE0060", "DATE0070", "DATE0080"}));
    EXPECT_EQ(std::count(ninety.lines.begin(), ninety.lines.end(), "@08@*@PAUSE@"), 8 + 1);  // turns and the end
    EXPECT_EQ(ninety.lines.back(), "@08@*@PAUSE@");
    EXPECT_EQ(std::count(ninety.lines.begin(), ninety.lines.end(), kFiller), 0);
    // Nothing but CR LF line ends: no lone CR, no bare LF.
    for (std::size_t i = 0; i < ninety.bytes.size(); ++i) {
        if (ninety.bytes[i] == '\r') {
            ASSERT_EQ(ninety.bytes[i + 1], '\n') << i;
        }
        if (ninety.bytes[i] == '\n') {
            ASSERT_EQ(ninety.bytes[i - 1], '\r') << i;
        }
    }
}

TEST(Bulletin, NoCallersGivesTheHeaderAndTheFirstBarOnly) {
    const Written w = write_bulletin(0);
    ASSERT_EQ(w.lines.size(), 6u);
    EXPECT_EQ(w.lines[4], full_bar(""));
}

TEST(Bulletin, TheLegendLeavesOutLocalsWhenTheyAreNotListed) {
    EXPECT_EQ(write_bulletin(3, "YES", "NO").lines[8], first_page_end(false)[0]);
    EXPECT_EQ(write_bulletin(3, "YES", "YES").lines[8], first_page_end(true)[0]);
    // A word read from a file that is none of the three: the entry stands
    // where "YES" or "ONLY" stands anywhere in it, as --explain tells.
    const std::vector<std::pair<std::string, bool>> cases = {{"YES", true},  {"ONLY", true},  {"NO", false},
                                                             {"XYES", true}, {"NOYE", false}, {"yes", false},
                                                             {"ONL", false}, {"", false},     {"ONLYX", true}};
    for (const auto& [showlocal, shown] : cases) {
        SCOPED_TRACE(showlocal);
        EXPECT_EQ(legend_shows_local(showlocal), shown);
        EXPECT_EQ(write_bulletin(3, "YES", showlocal).lines[8], first_page_end(shown)[0]);
    }
}

TEST(Bulletin, TitlesAreCentredInTheBox) {
    const std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> cases = {
        {12, 25, 26}, {55, 4, 4}, {56, 3, 4}, {0, 31, 32}, {1, 31, 31}};
    for (const auto& [len, before, after] : cases) {
        const std::string title(len, 'x');
        EXPECT_EQ(centred_title(title), std::string(before, ' ') + title + std::string(after, ' ')) << len;
    }
}

TEST(Bulletin, TheProgressLine) {
    Written w = write_bulletin(15);
    // Told before each caller row, not before the filler rows.
    std::vector<long> rows(15);
    std::iota(rows.begin(), rows.end(), 1L);
    EXPECT_EQ(w.progress, rows);
    // The number written over the first one covers one of the three blanks.
    EXPECT_EQ(w.con.row_bytes(8).substr(7, 36), "Writing Caller: 15  (Requested: 20) ");
    EXPECT_EQ(w.con.cell(8, 8).attr, 31);
    EXPECT_EQ(w.con.cell(42, 8).attr, 31);
}

// -------------------------------------------------------------- caller cells --

constexpr auto npos = std::string::npos;

// The records a reading accepts from the log `text`, in the order of the log.
std::vector<Record> records_of(const std::string& text) {
    TempDir dir;
    write_file(dir / "ACTIVITY.LOG", dos(text));
    TextReader fp;
    EXPECT_TRUE(fp.open(dir / "ACTIVITY.LOG"));
    Config cfg;
    cfg.showlocal = "YES";
    cfg.excsec.fill("none");  // no "[]" rejects
    cfg.total = kMaxCallers;
    CallerTable table(cfg.total);
    const LogReadResult got = read_log(cfg, fp, table, {});
    std::vector<Record> out;
    for (long r = static_cast<long>(got.accepted); r >= 1; --r) out.push_back(table.row(r));
    return out;
}

// The cells of the one record of a log: `header`, then the lines of `body`.
CallerCells cells_of(const std::string& header, const std::string& body) {
    const std::vector<Record> records = records_of(kSep + header + "\n" + body);
    EXPECT_EQ(records.size(), 1u) << header;
    return compose(records.empty() ? Record{} : records[0]);
}

// The characters a cell shows: its bytes but its colour codes ("@" comes
// from nowhere else).
std::size_t shown_width(const std::string& cell) {
    std::size_t codes = 0;
    for (std::size_t at = 0; (at = cell.find('@', at)) != npos; at += 4) ++codes;
    return cell.size() - 4 * codes;
}

std::string trimmed(const std::string& cell) { return cell.substr(0, cell.find_last_not_of(' ') + 1); }

TEST(CallerCells, TheWorkedRecord) {
    const CallerCells cells = cells_of("14:05 Ann Tester [20] - Lakeside, XY at 2400 bps 03/15/93",
                                       "any text\nNew user added\nLogged: 12 min\n");
    EXPECT_EQ(cells,
              (CallerCells{" @1F@14:05@1A@ ", "*@1E@Ann Tester @17@(@1E@Lakeside, XY@17@)" + std::string(16, ' '),
                           "@1F@ 2400 ", "  @1F@12@1A@ "}));
}

// The speed cell from its colour on: the speed right-aligned in five
// characters and a blank, a local call's four lines.
TEST(CallerCells, SpeedCells) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"at 300 bps", "@1F@  300 "},
        {"at 2400 bps", "@1F@ 2400 "},
        {"at 14400 bps", "@1F@ 14.4 "},
        {"at 28800 bps", "@1F@ 28.8 "},
        {"at 115200 bps", "@1F@ 115@1B@k "},
        {"at 1152000 bps", "@1F@ ???? "},
        {"at 9 bps", "@1F@    9 "},
        {"at 12 bps", "@1F@   12 "},
        {"at  bps", "@1F@  "},
        {"at 2400 baud", "@1F@      "},
        {"on locally", "@1D@ \xC4\xC4\xC4\xC4 "},
        // A speed written with the line's byte second: the local call's colour.
        {"at \xC4\xC4\xC4\xC4 bps", "@1D@ \xC4\xC4\xC4\xC4 "},
        {"at 1\xC4\xC4\xC4 bps", "@1F@ 1\xC4\xC4\xC4 "},
    };
    for (const auto& [speed, cell] : cases)
        EXPECT_EQ(cells_of("10:00 Bob Quill [20] - Port Vell " + speed + " 03/15/93", "x\nLogged: 5\n")[2], cell)
            << speed;
    // No blank within eleven characters before " bps ": the cell is too long.
    EXPECT_EQ(cells_of("10:00 Bob [20] - Port Vell at123456789012 bps 03/15/93", "x\nLogged: 5\n")[2], "@1F@ ???? ");
}

TEST(CallerCells, TheLostCarrierMarkTakesTheFirstCharacter) {
    struct Case {
        std::string header, body, speed;
    };
    const std::vector<Case> cases = {
        {"at 2400 bps", "x\nLogged: 12 min DROPPING CARRIER\n", "@1F@@14@*@1F@2400 "},
        {"on locally", "x\nLogged: 7 DROPPING CARRIER\n", "@1F@@14@*@1F@\xC4\xC4\xC4\xC4 "},
        {"at 2400 bps", "x\nLogged: 12345 min\n", "@1F@ 2400 "},
        {"at 2400 bps", "x\nLogged:\n", "@1F@ 2400 "},
        {"at 2400 bps", "x\nLogged:  5\n", "@1F@ 2400 "},
        {"at 2400 bps", "x\nLogged off, no minutes\n", "@1F@ 2400 "},
        {"at 2400 bps", "New user added\nx\nNew user added\nLogged: 3\n", "@1F@ 2400 "},
        {"at 2400 bps", "x\ny\nread d:4 then\nLogged: 9\n", "@1F@ 2400 "},
        {"at 2400 bps", "x\nLogged: 22\nLogged: 33\n", "@1F@ 2400 "},
        // The mark in cells of every other form.
        {"at 115200 bps", "x\nLogged: 1 DROPPING CARRIER\n", "@1F@@14@*@1F@115@1B@k "},
        {"at 1152000 bps", "x\nLogged: 1 DROPPING CARRIER\n", "@1F@@14@*@1F@???? "},
        {"at 2400 baud", "x\nLogged: 1 DROPPING CARRIER\n", "@1F@@14@*@1F@     "},
        {"at  bps", "x\nLogged: 1 DROPPING CARRIER\n", "@1F@@14@*@1F@ "},
        {"at \xC4\xC4\xC4\xC4 bps", "x\nLogged: 1 DROPPING CARRIER\n", "@1F@@14@*@1F@\xC4\xC4\xC4\xC4 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cells_of("10:00 Bob Quill [20] - Port Vell " + c.header + " 03/15/93", c.body)[2], c.speed)
            << c.header << ", " << c.body;
}

TEST(CallerCells, ALogOffLineFirstTakesTheNextRecordsOne) {
    const std::vector<Record> records =
        records_of(kSep + "10:00 Ann Tester [20] - Lakeside at 2400 bps 03/15/93\nLogged: 5\n" + kSep +
                   "10:30 Bob Quill [20] - Port Vell at 300 bps 03/15/93\nx\nLogged: 44 DROPPING CARRIER\n" + kSep +
                   "11:00 Cora Vand [20] - Norwick at 300 bps 03/15/93\nx\nLogged: 6\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(compose(records[0])[2], "@1F@@14@*@1F@2400 ");
}

TEST(CallerCells, AOneLineBodyAtTheEndOfTheLog) {
    EXPECT_EQ(cells_of("10:00 Bob Quill [20] - Port Vell at 2400 bps 03/15/93", "Logged: 7 min DROPPING CARRIER\n")[2],
              "@1F@@14@*@1F@2400 ");
}

// Whatever the header, the time fills its seven columns and the name and
// location their 42, on one line.
TEST(CallerCells, TimeAndNameFillTheirColumns) {
    const std::string n25(25, 'N');
    const std::vector<std::string> headers = {
        "10:00 " + n25 + "[1] - Lakeside Harbor, XY at 300 bps 03/15/93",
        "10:00 " + n25 + "X[1] - Lakeside Harbor, XY at 300 bps 03/15/93",
        "10:00 Bob [1] - " + std::string(40, 'L') + " at 300 bps 03/15/93",
        "20:11 Ann Tester [255] - Home Office on locally 03/15/93",
        "10:00 Bob [1] Lakeside at 300 bps 03/15/93",
        "10:00 Bob [1] - Lakeside",
        "",
        "10:0",
    };
    for (const std::string& header : headers) {
        const CallerCells cells = cells_of(header, "x\nLogged: 1\n");
        EXPECT_EQ(shown_width(cells[0]), 7u) << header;
        EXPECT_EQ(shown_width(cells[1]), 42u) << header;
        for (const std::string& cell : cells) EXPECT_EQ(cell.find('\n'), npos) << header;
    }
    EXPECT_EQ(cells_of("10:0", "x\nLogged: 1\n")[0], " @1F@10:0 @1A@ ");
}

// Bytes of the log that would reach other callers' terminals are blanks
// (logreader_test.cpp); the cells' own codes stay.
TEST(CallerCells, ControlBytesAndDisplayCodesFromTheLogAreBlanks) {
    struct Case {
        std::string header, body, time, name, speed, minutes;
    };
    const std::vector<Case> cases = {
        {"10\x01"
         "00 Bo\x07"
         "b\rQ\x1b[2J [20] - Lake@CLS@side at 2400 bps 03/15/9\x7f",
         "x\nLogged: 1\x1b"
         "2\n",
         " @1F@10 00@1A@ ", " @1E@Bo b Q @17@(@1E@Lake CLS side@17@)", "@1F@ 2400 ", " @1F@1 2@1A@ "},
        // The speed cell keeps its own codes around a speed that holds "@".
        {"10:00 Al [20] - Port at 11@20@ bps 03/15/93", "x\nLogged: 3 DROPPING CARRIER\n", " @1F@10:00@1A@ ",
         " @1E@Al @17@(@1E@Port@17@)", "@1F@@14@*@1F@11 @1B@k ", "   @1F@3@1A@ "},
        // A tab is still not the blank before the speed: the cell is too long.
        {"10:00 Al [20] - Port at\t2400 bps 03/15/93", "x\nLogged: 3\n", " @1F@10:00@1A@ ",
         " @1E@Al @17@(@1E@Port@17@)", "@1F@ ???? ", "   @1F@3@1A@ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const CallerCells cells = cells_of(c.header, c.body);
        EXPECT_EQ(cells[0], c.time);
        EXPECT_EQ(trimmed(cells[1]), c.name);
        EXPECT_EQ(cells[2], c.speed);
        EXPECT_EQ(cells[3], c.minutes);
    }
}

}  // namespace
}  // namespace trelko
