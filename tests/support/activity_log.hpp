// An activity log as a test writes it, record by record: the separator, a
// header line made of its fields, the body lines, the log-off line.
//
//   ActivityLog().call({.time = "14:05", .name = "Ann Tester", .place = "Lakeside, XY"})
//       .line("any text").new_user().logoff("12 min").text()
//
// is, with LF line ends (dos() makes them the board's CR LF):
//
//   ----------------------------------------
//   14:05 Ann Tester [20] - Lakeside, XY at 2400 bps 03/15/93
//   any text
//   New user added
//   Logged: 12 min
//
// A header line that is what a test is about, an event or an odd one, is
// written as it stands with record(); bytes that are no line of a record
// with raw().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelko::testing {

// The line that begins each record of the log.
inline const std::string kSep = std::string(40, '-') + "\n";

// The fields of a header line: "TIME NAME LEVEL - PLACE at SPEED bps DATE",
// or with "on locally" in the place of the speed for a local login.
struct Call {
    std::string time = "10:00";
    std::string name{};
    std::string level = "[20]";  // as written, brackets and all
    std::string place{};
    std::string speed = "2400";  // in bps
    bool local = false;
    std::string date = "03/15/93";

    std::string header() const {
        return time + " " + name + " " + level + " - " + place + (local ? " on locally " : " at " + speed + " bps ") +
               date;
    }
};

// Whether the caller's line was still there at the log-off.
enum class Carrier { held, dropped };

// How far the lines of a record's body stand in: not at all, or six blanks
// as the board writes them.
enum class Indent { none, board };

class ActivityLog {
public:
    explicit ActivityLog(Indent indent = Indent::none) : indent_(indent == Indent::board ? 6 : 0, ' ') {}

    // A record: the separator and its header line, by fields or as written.
    ActivityLog& call(const Call& c) { return record(c.header()); }
    ActivityLog& record(std::string_view header) {
        text_ += kSep;
        return put(header);
    }
    // A line of the record's body, indented as the log's body lines are.
    ActivityLog& line(std::string_view text) {
        text_ += indent_;
        return put(text);
    }
    ActivityLog& new_user() { return line("New user added"); }
    // "Logged: " and the minutes as written ("12 min", "1"), and where the
    // line dropped, " DROPPING CARRIER".
    ActivityLog& logoff(std::string_view minutes, Carrier carrier = Carrier::held) {
        return line("Logged: " + std::string(minutes) + (carrier == Carrier::dropped ? " DROPPING CARRIER" : ""));
    }
    // A separator that begins no record of its own.
    ActivityLog& separator() {
        text_ += kSep;
        return *this;
    }
    // Bytes as they stand, no line end added.
    ActivityLog& raw(std::string_view bytes) {
        text_ += bytes;
        return *this;
    }

    const std::string& text() const { return text_; }

private:
    ActivityLog& put(std::string_view line) {
        text_ += line;
        text_ += '\n';
        return *this;
    }

    std::string indent_;
    std::string text_;
};

}  // namespace trelko::testing
