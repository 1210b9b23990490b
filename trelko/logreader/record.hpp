// One caller's record: the lines of the log it is made from, and the facts
// the extractors cut out of them. How a fact is shown (padding, colours,
// glyphs) is the bulletin's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelko {

// The most characters the extractors cut for a field.
inline constexpr std::size_t kOnWidth = 5;            // the log-on time
inline constexpr std::size_t kNameWidth = 25;         // the name
inline constexpr std::size_t kNameAndFromWidth = 39;  // the name and the location together
inline constexpr std::size_t kMinutesWidth = 4;       // the minutes online
inline constexpr std::size_t kDateWidth = 8;          // the date

// How the header line gives the speed.
enum class SpeedForm : std::uint8_t {
    none,       // no " bps " in the line (a local call's is not looked for)
    given,      // `speed` as the log gives it, at most five characters
    thousands,  // `speed` the first four of seven characters: " 115" of " 115200"
    too_long,   // eight characters or more; `speed` is empty
};

// The facts of a record, as the log gives them.
struct Record {
    std::string on;    // log-on time, at most kOnWidth characters
    std::string name;  // caller name, at most kNameWidth characters
    std::string from;  // location, at most 30 characters and kNameAndFromWidth with the name
    // The speed from the blank before it (the line's first character where no
    // blank stands within reach) up to " bps ": " 2400"; six characters
    // " 14400" are cut to " 14.4", seven as SpeedForm::thousands says.
    std::string speed;
    SpeedForm speed_form = SpeedForm::none;
    std::string time_online;  // minutes online, at most kMinutesWidth characters
    std::string date;         // the date, at most kDateWidth characters
    bool local = false;       // a local login: "on locally"
    bool newuser = false;
    bool lost_carrier = false;  // the log-off line tells "DROPPING CARRIER"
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
// The speed, its form and whether the call is a local one.
void getbps(std::string_view header, Record& rec);
// What the log-off line adds: the lost carrier and the minutes.
void logoff_fields(std::string_view logoff, Record& rec);

// All facts of a raw record: every byte 1 to 31, 127 and "@" that the log
// gave is a blank. The extractors and the reject rules see the bytes as read.
Record fields_of(const RawRecord& raw);

// Bytes 1 to 31, 127 and "@" made blanks, one for one.
void blank_controls(std::string& text);

}  // namespace trelko
