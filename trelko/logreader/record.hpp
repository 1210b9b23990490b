// One caller's record: the lines of the log it is made from, and the fields
// the extractors cut out of them.
#pragma once

#include <string>
#include <string_view>

namespace trelko {

// The fields of a record.
struct Record {
    std::string on;           // log-on time, 5 characters
    std::string name;         // caller name, at most 25 characters
    std::string from;         // location, at most 30 characters
    std::string bps;          // the speed cell, colour codes included
    std::string time_online;  // minutes online, at most 4 characters
    std::string date;         // the date, 8 characters
    bool newuser = false;
};

// A line as the reader read it, kept in a fixed buffer (a line holds at most
// 109 bytes, NUL included).
class KeptLine {
public:
    static constexpr std::size_t kRoom = 128;
    // Takes the `len` bytes of text at `src`, which has at least kRoom - 16
    // readable bytes (the reader's line buffer has).
    void keep(const char* src, std::size_t len);
    // Takes a line as a read hands it out: `chars` characters at `src` (at
    // least kRoom - 16 readable bytes), the last of them a CR that stands
    // for CR LF when `crlf`; the text ends at the first NUL.
    void keep_piece(const char* src, std::size_t chars, bool crlf);
    // The same for bytes known to hold no NUL.
    void keep_piece_plain(const char* src, std::size_t chars, bool crlf);
    // A copy in sixteen-byte moves: the compiler's own is a string move
    // that takes longer to start than a line takes to copy.
    KeptLine() = default;
    KeptLine(const KeptLine& other) { *this = other; }
    KeptLine& operator=(const KeptLine& other);
    std::string_view view() const { return std::string_view(text_, len_); }
    operator std::string_view() const { return view(); }

private:
    void copy_room(const char* src);
    alignas(16) char text_[kRoom] = {};
    std::size_t len_ = 0;
};

// What the reader keeps of an accepted record: its header line, its log-off
// line (the line the log-off search stopped on) and whether it is a new
// user's first call. The fields follow from these alone.
struct RawRecord {
    KeptLine header;
    KeptLine logoff;
    bool newuser = false;
};

// The extractors of the header line, in the order they run.
void geton(std::string_view header, Record& rec);
void getname(std::string_view header, Record& rec);
void find_date(std::string_view header, Record& rec);
void getfrom(std::string_view header, Record& rec);
void getbps(std::string_view header, Record& rec);
// What the log-off line adds: the lost-carrier marker and the minutes.
void logoff_fields(std::string_view logoff, Record& rec);

// All fields of a raw record, as the bulletin shows them: every byte 1 to
// 31, 127 and "@" that the log gave is a blank (the speed cell's own codes
// stay). The extractors and the reject rules see the bytes as read.
Record fields_of(const RawRecord& raw);

// Bytes 1 to 31, 127 and "@" made blanks, one for one.
void blank_controls(std::string& text);

}  // namespace trelko
