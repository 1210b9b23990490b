// The screens as files for programs and callers that are not ours: the bytes
// the cells are written as, and the screens as plain 7-bit text for callers
// without ANSI. (The ANSI file is in ansi.hpp.)
#pragma once

#include <cstdint>
#include <string_view>

#include "trelko/platform/sink.hpp"
#include "trelko/view/screens.hpp"

namespace trelko::view {

// The byte a cell is written as in a file another program shows: its own
// code page 437 byte, but a control byte (0 to 31, 127) as a blank, so that
// no ESC, line end or Ctrl-Z stands in the text. The ANSI file and the ASCII
// text both begin with it.
constexpr std::uint8_t file_byte(std::uint8_t c) { return c < 0x20 || c == 0x7F ? ' ' : c; }

// The ASCII a cell is written as: file_byte below 128; above, the box lines
// as "-", "|" and "+", the shades and blocks (and the no-break space) as a
// blank, a letter as the nearest ASCII letters ("e" for é, "ss" for ß),
// everything else as "?". Never empty.
std::string_view ascii_of(std::uint8_t c);

// The screens as ASCII text: each row in ascii_of, without the blanks at its
// end, and CR LF; the screens one below the other with an empty line between.
class AsciiText {
public:
    explicit AsciiText(ByteSink& out) : out_(out) {}
    void add(const Screen& screen);

private:
    ByteSink& out_;
    long count_ = 0;
};

}  // namespace trelko::view
