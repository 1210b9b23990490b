// The screens as a classic ANSI file, for ANSI art tools, other BBS programs
// and the callers' terminals: code page 437 bytes in the colours of ANSI.SYS,
// then the SAUCE record those tools read.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "trelko/platform/sink.hpp"
#include "trelko/view/screens.hpp"

namespace trelko::view {

// The attribute as ANSI.SYS takes it, every part set anew: "ESC [ 0 ; ... m"
// with the colours 30 to 37 and 40 to 47, a bright foreground as 1 (bold)
// and a bright background as 5 (blink, which the "iCE colour" of ANSI art
// shows as a bright background).
std::string ansi_sgr(std::uint8_t attr);

// What the SAUCE record says of the file besides its size and rows.
struct SauceInfo {
    std::string title;  // code page 437; the first 35 bytes are kept
    std::string date;   // CCYYMMDD
};

inline constexpr std::size_t kSauceSize = 128;

// The 128-byte SAUCE record of a character file (DataType 1) of type ANSi
// (FileType 1): 80 columns and `rows` rows, iCE colours and 8-pixel letters
// for the IBM VGA font. A size or a number of rows beyond what its fields
// hold is given as the most they hold.
std::string sauce_record(const SauceInfo& info, std::uint64_t file_size, long rows);

// A title for the record from UTF-8 text: each character as its code page
// 437 byte, one that code page lacks (a control character too) as "?".
std::string sauce_title(std::string_view utf8);

// A time as the record's date, CCYYMMDD in local time; the date the
// bulletin open on `fd` was last written, or today's where it cannot be told.
std::string sauce_date(std::time_t when);
std::string sauce_date_of(int fd);

// The screens one after the other as an 80-column ANSI file. Each screen is
// its 25 rows; a row leaves off its blanks in light grey on black at the end,
// and ends with CR LF only when shorter than 80 cells: a full row wraps by
// itself on an 80-column terminal. No cursor is moved and no screen cleared,
// so that a renderer, or a BBS that pages by itself, shows the screens one
// below the other. After the last screen, unless `sauce` is left out, come
// Ctrl-Z and the SAUCE record.
class AnsiFile {
public:
    AnsiFile(ByteSink& out, std::optional<SauceInfo> sauce) : out_(out), sauce_(std::move(sauce)) {}
    void add(const Screen& screen);
    // After the last screen.
    void finish();

    // The bytes and the rows written so far, the record not counted.
    std::uint64_t size() const { return size_; }
    long rows() const { return rows_; }

private:
    ByteSink& out_;
    std::optional<SauceInfo> sauce_;
    std::uint64_t size_ = 0;
    long rows_ = 0;
    int attr_ = -1;            // the attribute in force; -1 before the first
    bool after_full_ = false;  // the last row written filled all 80 cells
};

}  // namespace trelko::view
