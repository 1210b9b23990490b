// The lines both programs say on standard error, made in one place in the
// words of each.
#include "trelko/platform/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "trelko/run/control/fatal.hpp"

namespace trelko {
namespace {

// The cases below expect this voice to write a name bare, as in "cannot read NO.BBS", where
// kKallobee puts it in single quotes.
constexpr Voice kViewer{"kallobee-view", "cannot ", false};

TEST(Messages, EachProgramInItsOwnWords) {
    struct Case {
        std::string made, line;
    };
    // The reasons expected are the system's English texts for the errno values, and reason_of(0)
    // must give the text of EIO rather than "Success". The literal "a\x9b" "b" is split because a
    // hex escape takes in every hex digit after it, so an adjoining b would become part of the
    // number. Only usage_error's text ends in a newline; unable() and line() leave it off.
    const std::vector<Case> cases = {
        {kKallobee.unable("open", "BOARD.CFG", "No such file or directory"),
         "kallobee: Unable to open 'BOARD.CFG': No such file or directory"},
        {kKallobee.unable("enter", "night shift", reason_of(EACCES)),
         "kallobee: Unable to enter 'night shift': Permission denied"},
        {kViewer.unable("read", "NO.BBS", reason_of(ENOENT)),
         "kallobee-view: cannot read NO.BBS: No such file or directory"},
        {kViewer.unable("write", "p.html", "it is the bulletin"),
         "kallobee-view: cannot write p.html: it is the bulletin"},
        // A name never carries a byte the terminal acts on; the words given are the program's own.
        {kKallobee.unable("write", "\x1B[2J.BBS", "it is the state file"),
         "kallobee: Unable to write '^[[2J.BBS': it is the state file"},
        {kViewer.unable("read",
                        "a\x9b"
                        "b",
                        reason_of(EISDIR)),
         "kallobee-view: cannot read a\\x9Bb: Is a directory"},
        {kKallobee.line("No available data for output"), "kallobee: No available data for output"},
        {kViewer.line("the terminal hung up or its input ended"),
         "kallobee-view: the terminal hung up or its input ended"},
        {kKallobee.usage_error("--explain needs the name of a configuration"),
         "kallobee: --explain needs the name of a configuration\nTry 'kallobee --help' for more information.\n"},
        {kViewer.usage_error("no bulletin named"),
         "kallobee-view: no bulletin named\nTry 'kallobee-view --help' for more information.\n"},
        // A failure that set no errno.
        {reason_of(0), "Input/output error"},
        {reason_of(ENOSPC), "No space left on device"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, c.line);
}

TEST(Messages, ALineWithoutTheHeapIsCutToItsRoom) {
    char room[256];
    EXPECT_EQ(kKallobee.line_in(room, "Out of memory"), "kallobee: Out of memory\n");
    // The prefix "kallobee: " takes 10 of the 255 bytes that may be used, so 245 of the 300 r's
    // remain and the closing newline is lost.
    const std::string reason(300, 'r');
    const std::string_view cut = kKallobee.line_in(room, reason.c_str());
    EXPECT_EQ(cut.size(), sizeof room - 1);
    EXPECT_EQ(cut, ("kallobee: " + reason).substr(0, sizeof room - 1));
    // One byte is again held back, so four bytes of room give three characters.
    char small[4];
    EXPECT_EQ(kViewer.line_in(small, "x"), "kal");
    // With no room at all there is no byte to hold back: an unsigned size less one would wrap
    // round to a huge length, so zero needs its own answer.
    EXPECT_EQ(kViewer.line_in(std::span<char>(), "x"), "");
}

}  // namespace
}  // namespace trelko
