// One caller's record: the lines of the log it is made from, and the fields
// the extractors cut out of them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    static constexpr std::size_t kCapacity = 128;
    // Takes the `len` bytes of text at `src`, followed by "\n" when
    // `line_end`; `src` has at least kCapacity - 16 readable bytes (the
    // reader's buffer has), and len is at most 108.
    void assign(const char* src, std::size_t len, bool line_end) {
        copy_fixed(src);
        if (line_end) text_[len] = '\n';
        len_ = len + (line_end ? 1 : 0);
    }
    // A copy in sixteen-byte moves: the compiler's own is a string move
    // that takes longer to start than a line takes to copy.
    KeptLine() = default;
    KeptLine(const KeptLine& other) { *this = other; }
    KeptLine& operator=(const KeptLine& other) {
        if (this == &other) return *this;  // memcpy's source and target must not overlap
        copy_fixed(other.text_);
        len_ = other.len_;
        return *this;
    }
    std::string_view view() const { return std::string_view(text_, len_); }
    operator std::string_view() const { return view(); }

private:
    // A line is at most 108 characters: a fixed copy of 112 bytes, without a call.
    void copy_fixed(const char* src) {
#if defined(__SSE2__)
        for (std::size_t k = 0; k < kCapacity - 16; k += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(text_ + k),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
#else
        std::memcpy(text_, src, kCapacity - 16);
#endif
    }
    alignas(16) char text_[kCapacity] = {};
    std::size_t len_ = 0;  // view() is the first len_ bytes of text_, len_ <= 109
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
