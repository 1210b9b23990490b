// The activity log read one fgets read at a time, the plain way to read it
// for the scanner and the body readers: the model that the log reader, which
// cuts its lines out of the read buffer itself, must follow. Over TextReader's
// gets alone.
#pragma once

#include <cstddef>
#include <cstring>

#include "trelko/platform/textreader.hpp"

namespace trelko::testing {

class LineByLine {
public:
    explicit LineByLine(TextReader& fp) : fp_(fp) {}

    // gets: one line or piece of at most `limit` - 1 characters.
    bool gets(char* buffer, int limit) { return fp_.gets(buffer, limit); }

    // Passes over one line or piece as gets would read it (`limit` up to
    // 256). Once a later gets failed at the end of the file, the line passed
    // over can still be had with recall_skipped, as the buffer that fgets
    // left it in would still hold it.
    bool skip(int limit) {
        std::size_t n = 0;
        if (!fp_.gets(skipped_, limit, &n)) return false;
        skipped_len_ = n;
        return true;
    }
    std::size_t recall_skipped(char* buffer) const {
        std::memcpy(buffer, skipped_, skipped_len_ + 1);
        return skipped_len_;
    }

private:
    TextReader& fp_;
    char skipped_[256] = {};
    std::size_t skipped_len_ = 0;
};

}  // namespace trelko::testing
