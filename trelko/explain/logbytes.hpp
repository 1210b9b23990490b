// The activity log read a second time, as bytes, alongside the reader: its
// physical lines counted by line feeds, and the lines that begin with "----"
// found where the reader read a record's body. Offsets only go forward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace trelko {

class LogBytes {
public:
    // Opens `path` as it is given (the caller resolves the name as the reader
    // did). ok() is false when it cannot be opened.
    explicit LogBytes(const std::string& path);
    ~LogBytes();
    LogBytes(const LogBytes&) = delete;
    LogBytes& operator=(const LogBytes&) = delete;
    bool ok() const { return fd_ >= 0; }

    // The number, from 1, of the line that holds the byte at `offset`.
    std::uint64_t line_of(std::uint64_t offset);

    // Each line that begins with "----" at a line start in [from, to), in
    // order, with its line number: found(offset, line).
    template <typename Found>
    void separators(std::uint64_t from, std::uint64_t to, Found&& found) {
        for (std::uint64_t at = from; at < to;) {
            const std::uint64_t start = next_line_start(at, to);
            if (start >= to) break;
            if (begins_with_dashes(start)) found(start, line_of(start));
            at = start + 1;
        }
    }

    // The text of the line that begins at `offset`, as the scanner reads it
    // (CR LF as LF, up to a NUL, at most 108 characters), without its line
    // end; and where the next line begins.
    std::string line_text(std::uint64_t offset, std::uint64_t* next = nullptr);

    // Whether a line begins at `offset`, at least one byte of it: false at
    // the end of the file.
    bool has_line_at(std::uint64_t offset);

    // The lines of the whole log: its line feeds, and one more when the last
    // line has none.
    std::uint64_t lines_in_all();

private:
    // The window holds bytes [begin_, end_) of the file; `need` bytes from
    // `offset` on, or as many as the file has.
    const char* window(std::uint64_t offset, std::size_t need, std::size_t* have);
    std::uint64_t next_line_start(std::uint64_t from, std::uint64_t to);
    bool begins_with_dashes(std::uint64_t offset);

    int fd_ = -1;
    std::unique_ptr<char[]> buf_;
    std::uint64_t begin_ = 0, end_ = 0;
    std::uint64_t counted_to_ = 0;  // line feeds are counted up to here
    std::uint64_t line_ = 1;        // the number of the line at counted_to_
};

}  // namespace trelko
