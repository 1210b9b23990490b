// limitlog: writes an activity log at one of the reader's limits.
//
//   limitlog CASE FILE COUNT
//
//   longline    one line of COUNT MiB of text without any line end
//   separators  COUNT separator lines and nothing else (the line after a
//               separator is a header line, whatever it holds)
//   rejected    COUNT records, every one rejected by its header text
//   accepted    COUNT ordinary callers, every one accepted
//   lengths     COUNT callers whose header lines are 106 to 110 characters
//               long and whose body lines 87 to 91, in turn; every activity
//               line holds a NUL, names and places hold bytes 128 to 255
//   ctrlz       COUNT callers, with a Ctrl-Z inside the activity line of the
//               one in the middle (an ordinary byte), and a run of Ctrl-Z
//               bytes at the end, which end the log
//
// Prints what a run must find, one "key value" a line: `newest` the name of
// the newest caller the bulletin lists first (none when no record counts),
// `gone` a name the bulletin must not hold (the newest one past 90).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kSeparator = "----------------------------------------\r\n";

std::FILE* out;

void put(const std::string& s) {
    if (std::fwrite(s.data(), 1, s.size(), out) != s.size()) {
        std::perror("limitlog: write");
        std::exit(1);
    }
}

std::string caller_name(long n, bool high) {
    char buf[32];
    std::snprintf(buf, sizeof buf, high ? "Caller\xE9\xA4 %07ld" : "Caller %07ld", n);
    return buf;
}

std::string clock_of(long n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", (n / 60) % 24, n % 60);
    return buf;
}

std::string padded(std::string s, std::size_t length, char fill) {
    if (s.size() < length) s.append(length - s.size(), fill);
    return s;
}

// An ordinary record: header, one activity line, the log-off line.
void ordinary(long n, bool ctrlz) {
    put(kSeparator);
    put(clock_of(n) + " " + caller_name(n, false) + " [20] - Ferncastle, PZ at 2400 bps 03/04/93\r\n");
    put(ctrlz ? "      Read the news\x1A and the rest of the line too\r\n" : "      Read the news\r\n");
    put("      Logged: " + std::to_string(n % 97) + " min\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: limitlog CASE FILE COUNT\n");
        return 2;
    }
    const std::string what = argv[1];
    const long count = std::strtol(argv[3], nullptr, 10);
    out = std::fopen(argv[2], "wb");
    if (out == nullptr || count < 1) {
        std::fprintf(stderr, "limitlog: cannot write %s or bad count\n", argv[2]);
        return 1;
    }
    std::string newest = "none", gone = "none";
    if (what == "longline") {
        const std::string block(1 << 20, 'x');
        for (long i = 0; i < count; ++i) put(block);
    } else if (what == "separators") {
        for (long i = 0; i < count; ++i) put(kSeparator);
    } else if (what == "rejected") {
        const char* headers[] = {
            "EVENT nightly housekeeping",    "Line READY for calls", "Modem FAILURE", "ILLEGAL handle",
            "Access denied for Gorm Sallow", "Upload DENIED"};
        for (long i = 0; i < count; ++i) {
            put(kSeparator);
            put(clock_of(i) + " " + headers[i % 6] + " 03/04/93\r\n");
            put("      Logged: 1 min\r\n");
        }
    } else if (what == "accepted") {
        for (long i = 1; i <= count; ++i) ordinary(i, false);
        newest = caller_name(count, false);
        if (count > 90) gone = caller_name(count - 90, false);
    } else if (what == "lengths") {
        for (long i = 1; i <= count; ++i) {
            const std::size_t header = 106 + static_cast<std::size_t>(i % 5);
            const std::size_t body = 87 + static_cast<std::size_t>((i / 5) % 5);
            put(kSeparator);
            // Padding between the speed and the date keeps the date last.
            const std::string head =
                clock_of(i) + " " + caller_name(i, true) + " [20] - M\xF6llby Quay, RN at 9600 bps ";
            put(padded(head, header - 8, '\xB0') + "03/04/93\r\n");
            put(padded(std::string("      Read the news\0hidden", 26), body, '\xFE') + "\r\n");
            put(padded("      Logged: " + std::to_string(i % 97) + " min", body, ' ') + "\r\n");
        }
        newest = caller_name(count, true);
    } else if (what == "ctrlz") {
        const long middle = (count + 1) / 2;
        for (long i = 1; i <= count; ++i) ordinary(i, i == middle);
        put(std::string(512, '\x1A'));
        newest = caller_name(count, false);
        if (count > 90) gone = caller_name(count - 90, false);
    } else {
        std::fprintf(stderr, "limitlog: unknown case %s\n", what.c_str());
        return 2;
    }
    if (std::fclose(out) != 0) {
        std::perror("limitlog: close");
        return 1;
    }
    std::printf("newest %s\ngone %s\n", newest.c_str(), gone.c_str());
    return 0;
}
