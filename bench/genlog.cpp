// genlog: writes a synthetic activity log of an exact size, for the benchmark.
//
//   genlog FILE BYTES [SEED]
//
// The log looks like one a busy BBS keeps: a short preamble, then records of
// four to nine lines (DOS line ends), each opened by a line of forty hyphens.
// The line after the separator is the header:
//
//   HH:MM First Last [level] - Town, RG at SPEED bps MM/DD/YY
//   HH:MM First Last [level] - Town, RG on locally MM/DD/YY
//
// followed by one to six activity lines, "New user added" as the second body
// line of a new user's first call, and the log-off line "Logged: N min" (some
// with " DROPPING CARRIER"). Mixed in are records that are rejected by their
// header text (READY, EVENT, FAILURE, ILLEGAL, Access denied, DENIED) and calls
// of the staff accounts that the benchmark configuration excludes: the names
// SYSOP DESK and TEST ACCOUNT and the security levels 255 and 1. Ordinary
// callers never carry any of these texts, nor "[]", so they are exactly the
// records the benchmark configuration accepts.
//
// The same size and seed always give the same file. The last lines of the
// file are idle lines that bring it to exactly BYTES bytes; they follow the
// last record's log-off line. A summary goes to standard output, one
// "key value" pair a line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// ------------------------------------------------------------- vocabulary --

constexpr std::string_view kFirst[] = {
    "Ansel",   "Brisa",  "Corvin", "Dalia",  "Elric",  "Fenna",    "Gideon",  "Hollis",  "Ilka",   "Jorund",
    "Kestrel", "Liesel", "Marek",  "Nerys",  "Osric",  "Perpetua", "Quill",   "Rowena",  "Sten",   "Tamsin",
    "Ulric",   "Verity", "Wystan", "Xanthe", "Yorick", "Zelda",    "Arvo",    "Bettina", "Caspar", "Dorit",
    "Eamon",   "Frida",  "Gorm",   "Hesper", "Ivo",    "Jolan",    "Kasimir", "Lorna",   "Mads",   "Odile",
};

constexpr std::string_view kLast[] = {
    "Ashgrove", "Brackwater", "Coldridge", "Dunstable",   "Elsworth", "Fallowby",   "Greythorne", "Hapsfield",
    "Inchbald", "Jarrow",     "Kilbride",  "Lowther",     "Merriam",  "Nettlefold", "Ormsby",     "Pellow",
    "Quarrie",  "Rushworth",  "Sallow",    "Thistlewood", "Umber",    "Varley",     "Whitcombe",  "Yarrowby",
    "Zennor",   "Abernook",   "Birtle",    "Crane",       "Dewsnap",  "Eyre",       "Fitch",      "Gaunt",
};

constexpr std::string_view kTown[] = {
    "Millbrook Cove, RN", "Harrowgate, TV",    "Eastmere, OQ",   "Little Fennick, RN",    "Sandholm, WX",
    "Quarry Hill, TV",    "Bleakridge, PZ",    "Marrow Bay, OQ", "Kettleby Junction, WX", "Ferncastle, PZ",
    "Oldwick, RN",        "Saltmarsh End, TV", "Greywater, OQ",  "Pennock, WX",           "Thornbury Vale, PZ",
    "Cinder Flats, RN",   "Hollowmere, TV",    "Wrenfield, OQ",  "Brightwater, WX",       "Lower Dimsby, PZ",
};

constexpr std::string_view kActivity[] = {
    "Scanned new messages in area 3",
    "Scanned new messages in area 12",
    "Read the operator's news",
    "Downloaded TIDES041.ARJ",
    "Downloaded QMAP1993.ZIP",
    "Uploaded RECIPES7.TXT",
    "Entered the door Lantern Quest",
    "Entered the door Orchard Wars",
    "Sent a note to the operator",
    "Viewed bulletin 4",
    "Viewed bulletin 9",
    "Searched the files for CHARTS",
    "Changed the transfer protocol",
    "Voted in poll 2",
    "Chatted with the operator",
    "Listed the files of area 6",
    "Posted a reply in Gardening",
    "Posted a message in Trading Post",
    "Updated the caller profile",
    "Read private mail",
};

// Headers of records that are rejected by their own text.
constexpr std::string_view kEvent[] = {
    "Line READY, awaiting the next call", "EVENT tidal mail exchange begins",   "Modem FAILURE at carrier detect",
    "ILLEGAL handle refused at login",    "Access denied for Gorm Sallow [10]", "Upload DENIED, file area full",
    "EVENT nightly housekeeping begins",  "Handshake FAILURE, call abandoned",
};

constexpr std::string_view kEventBody[] = {
    "Exchange finished, 14 packets",
    "Housekeeping finished",
    "Line reset",
};

constexpr int kSpeed[] = {300,   1200,  2400,  2400,  9600,  14400, 14400, 16800,
                          19200, 28800, 28800, 33600, 38400, 57600, 115200};

constexpr int kLevel[] = {5, 5, 10, 10, 10, 20, 20, 30, 50, 100};

// No vocabulary entry of an ordinary caller may hold a text that rejects a
// record, nor a blank before "at" or "on" that would end the location early.
constexpr std::string_view kForbidden[] = {
    "READY", "EVENT", "FAILURE", "ILLEGAL", "Access denied", "DENIED",  "locally", "SYSOP DESK",     "TEST ACCOUNT",
    "[",     "]",     " at",     " on",     "----",          "Logged:", "d:",      "New user added",
};

constexpr std::string_view kSeparator = "----------------------------------------";

// ----------------------------------------------------------------- random --

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    bool percent(unsigned p) { return next() % 100 < p; }

private:
    std::uint64_t state_;
};

template <typename T, std::size_t N>
const T& pick(Random& rng, const T (&items)[N]) {
    return items[rng.below(N)];
}

// ----------------------------------------------------------------- output --

class Output {
public:
    static constexpr std::size_t kBlock = 8u << 20;
    static constexpr std::size_t kSlack = 4096;  // room for one record past the block

    explicit Output(std::FILE* f) : f_(f), buf_(std::make_unique<char[]>(kBlock + kSlack)) {}

    void put(std::string_view s) {
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) { buf_[used_++] = c; }
    void two(int n) {  // two digits, zero-padded
        put(static_cast<char>('0' + n / 10));
        put(static_cast<char>('0' + n % 10));
    }
    void number(int n) {
        char digits[12];
        std::size_t k = 0;
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0) put(digits[--k]);
    }
    void end_line() {
        put('\r');
        put('\n');
    }
    // Hands the buffer to the file once a block is full.
    bool flush_if_full() { return used_ < kBlock || flush(); }
    bool flush() {
        if (used_ > 0 && std::fwrite(buf_.get(), 1, used_, f_) != used_) return false;
        written_ += used_;
        used_ = 0;
        return true;
    }
    std::uint64_t total() const { return written_ + used_; }

private:
    std::FILE* f_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

// ------------------------------------------------------------------ clock --

struct Clock {
    int minute = 7 * 60 + 12;
    int day = 4;
    int month = 1;
    int year = 91;

    void advance(int minutes) {
        minute += minutes;
        while (minute >= 24 * 60) {
            minute -= 24 * 60;
            static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const int days = kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
            if (++day > days) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    year = (year + 1) % 100;
                }
            }
        }
    }
};

struct Summary {
    std::uint64_t records = 0;
    std::uint64_t callers = 0;  // ordinary callers: what the benchmark configuration accepts
    std::uint64_t local = 0;    // of those, logged on at the BBS's own console
    std::uint64_t new_users = 0;
    std::uint64_t dropped = 0;
    std::uint64_t rejected = 0;  // rejected by a text in the header
    std::uint64_t staff = 0;     // staff accounts, left out by the exclusions
    char last_on[6] = {};
    char last_name[40] = {};
};

void put_time(Output& out, const Clock& clock) {
    out.two(clock.minute / 60);
    out.put(':');
    out.two(clock.minute % 60);
    out.put(' ');
}

void put_date(Output& out, const Clock& clock) {
    out.two(clock.month);
    out.put('/');
    out.two(clock.day);
    out.put('/');
    out.two(clock.year);
    out.end_line();
}

void put_body(Output& out, std::string_view text) {
    out.put("      ");
    out.put(text);
    out.end_line();
}

int minutes_online(Random& rng) {
    if (rng.percent(70)) return 1 + static_cast<int>(rng.below(30));
    if (rng.percent(85)) return 30 + static_cast<int>(rng.below(90));
    return 120 + static_cast<int>(rng.below(1200));
}

// A caller's record: header, body and log-off line.
void caller_record(Output& out, Random& rng, const Clock& clock, Summary& sum) {
    const unsigned kind = static_cast<unsigned>(rng.below(1000));
    const bool sysop = kind < 25;                             // SYSOP DESK [255], at the console
    const bool tester = !sysop && kind < 40;                  // TEST ACCOUNT, dialling in
    const bool unvalidated = !sysop && !tester && kind < 55;  // level 1, hidden by the operator
    const bool local = sysop || (!tester && rng.percent(6));
    const bool fresh = !sysop && !tester && rng.percent(9);

    put_time(out, clock);
    if (sysop) {
        out.put("SYSOP DESK [255]");
    } else if (tester) {
        out.put("TEST ACCOUNT [20]");
    } else {
        const std::string_view first = pick(rng, kFirst);
        const std::string_view last = pick(rng, kLast);
        out.put(first);
        out.put(' ');
        out.put(last);
        out.put(" [");
        out.number(unvalidated ? 1 : pick(rng, kLevel));
        out.put(']');
        if (!unvalidated) {
            std::memcpy(sum.last_name, first.data(), first.size());
            sum.last_name[first.size()] = ' ';
            std::memcpy(sum.last_name + first.size() + 1, last.data(), last.size());
            sum.last_name[first.size() + 1 + last.size()] = '\0';
            sum.last_on[0] = static_cast<char>('0' + clock.minute / 600);
            sum.last_on[1] = static_cast<char>('0' + clock.minute / 60 % 10);
            sum.last_on[2] = ':';
            sum.last_on[3] = static_cast<char>('0' + clock.minute % 60 / 10);
            sum.last_on[4] = static_cast<char>('0' + clock.minute % 10);
        }
    }
    out.put(" - ");
    out.put(pick(rng, kTown));
    if (local) {
        out.put(" on locally ");
    } else {
        out.put(" at ");
        out.number(pick(rng, kSpeed));
        out.put(" bps ");
    }
    put_date(out, clock);

    // One to six activities; a new user's second body line is the notice.
    const std::size_t activities = 1 + rng.below(rng.percent(60) ? 3 : 6);
    for (std::size_t i = 0; i < activities; ++i) {
        put_body(out, pick(rng, kActivity));
        if (i == 0 && fresh) put_body(out, "New user added");
    }
    const bool lost = !local && rng.percent(8);
    out.put("      Logged: ");
    out.number(minutes_online(rng));
    out.put(lost ? " min DROPPING CARRIER" : " min");
    out.end_line();

    if (sysop || tester || unvalidated) {
        ++sum.staff;
    } else {
        ++sum.callers;
        sum.local += local ? 1 : 0;
        sum.new_users += fresh ? 1 : 0;
        sum.dropped += lost ? 1 : 0;
    }
}

void event_record(Output& out, Random& rng, const Clock& clock, Summary& sum) {
    put_time(out, clock);
    out.put(pick(rng, kEvent));
    out.put(' ');
    put_date(out, clock);
    if (rng.percent(40)) put_body(out, pick(rng, kEventBody));
    ++sum.rejected;
}

bool clean(std::string_view s) {
    for (std::string_view bad : kForbidden)
        if (s.find(bad) != std::string_view::npos) return false;
    return true;
}

bool vocabulary_is_clean() {
    for (std::string_view s : kFirst)
        if (!clean(s)) return false;
    for (std::string_view s : kLast)
        if (!clean(s)) return false;
    for (std::string_view s : kTown)
        if (!clean(s)) return false;
    for (std::string_view s : kActivity)
        if (!clean(s)) return false;
    return true;
}

bool parse_number(const char* text, std::uint64_t& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

constexpr std::uint64_t kMaxRecord = 1024;  // far above the longest record made
constexpr std::uint64_t kMinLine = 12;      // the shortest idle line, line end included

enum class Wrote { all, write_failed, record_too_long };

// The two opening lines and then records, as long as one more surely fits
// before `target`.
Wrote write_records(Output& out, std::uint64_t target, std::uint64_t seed, Summary& sum) {
    Random rng(seed);
    Clock clock;
    bool ok = true;
    out.put("Activity log of The Lamplighter's Loft BBS, node 2");
    out.end_line();
    out.put("Log started 01/04/91");
    out.end_line();
    while (ok && target - out.total() >= kMaxRecord + kMinLine) {
        const std::uint64_t before = out.total();
        out.put(kSeparator);
        out.end_line();
        if (rng.percent(7))
            event_record(out, rng, clock, sum);
        else
            caller_record(out, rng, clock, sum);
        ++sum.records;
        if (out.total() - before > kMaxRecord) return Wrote::record_too_long;
        clock.advance(1 + static_cast<int>(rng.below(rng.percent(80) ? 25 : 90)));
        ok = out.flush_if_full();
    }
    return ok ? Wrote::all : Wrote::write_failed;
}

// Idle lines up to the exact size: each at least kMinLine bytes.
bool write_idle_lines(Output& out, std::uint64_t target) {
    static constexpr std::string_view kIdle = "      Idle";
    bool ok = true;
    while (ok && out.total() < target) {
        const std::uint64_t left = target - out.total();
        std::uint64_t n = left;
        if (left > 92) n = left - 80 >= kMinLine ? 80 : left - kMinLine;
        out.put(kIdle);
        for (std::uint64_t i = kIdle.size() + 2; i < n; ++i) out.put(' ');
        out.end_line();
        ok = out.flush_if_full();
    }
    return ok;
}

void print_summary(std::uint64_t bytes, const Summary& sum) {
    std::printf("bytes %llu\n", static_cast<unsigned long long>(bytes));
    std::printf("records %llu\n", static_cast<unsigned long long>(sum.records));
    std::printf("callers %llu\n", static_cast<unsigned long long>(sum.callers));
    std::printf("local %llu\n", static_cast<unsigned long long>(sum.local));
    std::printf("new_users %llu\n", static_cast<unsigned long long>(sum.new_users));
    std::printf("dropped %llu\n", static_cast<unsigned long long>(sum.dropped));
    std::printf("rejected %llu\n", static_cast<unsigned long long>(sum.rejected));
    std::printf("staff %llu\n", static_cast<unsigned long long>(sum.staff));
    std::printf("last_on %s\n", sum.last_on);
    std::printf("last_name %s\n", sum.last_name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: genlog FILE BYTES [SEED]\n");
        return 2;
    }
    std::uint64_t target = 0;
    std::uint64_t seed = 1993;
    if (!parse_number(argv[2], target) || (argc == 4 && !parse_number(argv[3], seed))) {
        std::fprintf(stderr, "genlog: BYTES and SEED are decimal numbers\n");
        return 2;
    }
    if (target < 4096) {
        std::fprintf(stderr, "genlog: BYTES must be at least 4096\n");
        return 2;
    }
    if (!vocabulary_is_clean()) {
        std::fprintf(stderr, "genlog: a vocabulary entry holds a text that changes how a record is read\n");
        return 2;
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "genlog: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);  // the blocks are large already

    Output out(f);
    Summary sum;
    const Wrote wrote = write_records(out, target, seed, sum);
    if (wrote == Wrote::record_too_long) {
        std::fprintf(stderr, "genlog: a record came out longer than %llu bytes\n",
                     static_cast<unsigned long long>(kMaxRecord));
        return 1;
    }
    bool ok = wrote == Wrote::all && write_idle_lines(out, target);
    ok = ok && out.flush();
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "genlog: writing %s failed: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    print_summary(out.total(), sum);
    return 0;
}
