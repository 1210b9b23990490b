#include "trelko/bulletin/bulletin.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {
namespace {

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
        rec.bps = n % 3 == 0 ? " \xC4\xC4\xC4\xC4 " : " 2400 ";
        rec.time_online = std::to_string(n);
        rec.newuser = n % 2 == 1;
        const std::string digits = std::to_string(n);
        rec.date = "DATE" + std::string(4 - digits.size(), '0') + digits;
        t.shift();
        t.place1(compose(rec));
    }
    return t;
}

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

}  // namespace
}  // namespace trelko
