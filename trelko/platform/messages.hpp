// The lines a program says on standard error, each beginning with its name:
// a wrong command line, a file that cannot be used, a fatal error. Both
// programs word them through a Voice of their own, so that the words of each
// stay as they are while the shape is made in one place:
//   kallobee:      "kallobee: Unable to open 'NAME': REASON"
//   kallobee-view: "kallobee-view: cannot read NAME: REASON"
// Every name is shown through printable(); a line is returned, not written.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace trelko {

// The reason of an errno as the standard library words it; 0, a failure
// that set none, reads as an input/output error.
std::string reason_of(int err);

struct Voice {
    std::string_view program;   // the name every line begins with
    std::string_view cannot;    // the words before the action: "Unable to ", "cannot "
    bool quotes_names = false;  // whether a name stands in single quotes

    // "PROGRAM: MESSAGE", without a line end.
    std::string line(std::string_view message) const;
    // A file that cannot be used: "PROGRAM: CANNOT ACTION NAME: REASON",
    // without a line end.
    std::string unable(std::string_view action, std::string_view name, std::string_view reason) const;
    // A wrong command line: its message and where to read what is right,
    // both lines with their line ends.
    std::string usage_error(std::string_view message) const;
    // "PROGRAM: MESSAGE\n" composed in `room` without the heap, which may be
    // what ran out; cut to the room there is.
    std::string_view line_in(std::span<char> room, const char* message) const;
};

}  // namespace trelko
