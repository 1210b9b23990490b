// Text-mode files as DOS kept them.
//
// Reading: CR LF becomes LF, a bare LF also ends a line, a lone CR is an
// ordinary character, and a Ctrl-Z byte ends the file. A line is read as fgets
// reads it: with a limit of n bytes at most n - 1 characters are taken, counted
// after that translation, so a longer line comes in pieces that are lines of
// their own. The text of a line ends at its first NUL byte.
//
// Writing: every LF is written as CR LF (in binary mode every byte stays as it
// is). close() puts the whole new text in place, or reports the failure and
// leaves the old file as it was:
// - Replacement, the usual way: the text goes to a hidden temporary file
//   beside the old one (".NAME.XXXXXX", or ".kallobee.XXXXXX" where that name
//   would be too long), which takes the old file's mode, owner and group (the
//   group alone where the owner cannot be given), and is renamed over it once
//   every write, the sync and the close succeeded.
// - In place, for a regular file that cannot be replaced so: in a directory
//   that takes no new files; with more than one hard link, so that every name
//   shows the new text; in a sticky directory that refuses the rename. The
//   text is held until close(), which takes room for all of it first
//   (fallocate; where the file system cannot, the part beyond the old end is
//   written first and cut back when it does not fit), then writes it from
//   the start and cuts the file to its length: a full disk, a quota or a file
//   size limit fails before any byte of the old file changes. Owner, group
//   and mode stay. On a copy-on-write file system, or after an I/O error, the
//   writing can still fail part of the way.
// - A device or a named pipe is written as a plain open writes it.
// - A disk too full to take even an empty temporary file: nothing is
//   written, and close() reports it.
// A symbolic link stays: the file it leads to is written, or made where it
// points when it does not exist yet.
// What a kill leaves: with catch_ending_signals() installed, SIGINT, SIGTERM,
// SIGHUP and SIGQUIT remove the temporary file and leave the old file as it
// was; while a file is written in place they wait until it is whole. Only a
// SIGKILL or a crash can leave the temporary file behind (the old file still
// whole), or, in place, a file written part of the way. One file at a time is
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/sink.hpp"

namespace trelko {

enum class FileError { none, open, write };

// A file is opened by the name that resolve_name gives.
class TextFile : public ByteSink {
public:
    TextFile();
    // A read buffer of `buffer_size` bytes (at least 256) in place of the usual one.
    explicit TextFile(std::size_t buffer_size);
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // mode "r" reads; "w" and "wt" write text, "wb" writes every byte as it
    // is. Returns false when the file cannot be opened (also for a directory,
    // which DOS could not open either); error() then says why.
    bool open(const std::string& filename, std::string_view mode);
    bool is_open() const { return fd_ >= 0 || writer_ != nullptr; }

    // fgets: reads one line or piece into `buffer` (room for `limit` bytes),
    // NUL-terminated. Returns false, leaving the buffer untouched, at the end.
    bool gets(char* buffer, int limit, std::size_t* length = nullptr);

    // Reads the rest of the current line whole, its line end included, NULs
    // and all. Returns false at the end of the file.
    bool read_line(std::string& line);

    // Reads on, line by line with `limit` as gets does, up to the first line
    // that begins with `prefix` (or, for `seek_containing`, that contains
    // `text`), and leaves that line in `buffer` (unless it is null). The lines
    // passed over are consumed. Returns false at the end of the file. Faster
    // than calling gets in a loop, with the same outcome.
    bool seek_starting(std::string_view prefix, int limit, char* buffer);
    bool seek_containing(std::string_view text, int limit, char* buffer);

    // The length of the text that gets or a search left in `buffer` (`raw`
    // bytes read): up to its first NUL.
    std::size_t text_length(const char* buffer, std::size_t raw) const;
    // The bytes read by the last gets or search that found its line.
    std::size_t last_length() const { return last_len_; }
    // Where in the file the next read begins: the bytes consumed so far.
    std::uint64_t offset() const { return offset_; }

    // Passes over one line or piece as gets would read it, without copying
    // it. Right after a gets that then failed at the end of the file, the
    // line passed over can still be had with recall_skipped (the buffer is
    // untouched when nothing more could be read). Returns false at the end.
    bool skip(int limit);
    std::size_t recall_skipped(char* buffer) const;

    // Writing. Errors are remembered and reported by close().
    void write(std::string_view text) override;
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes the file; for a written file, puts it in place as told above.
    // Returns FileError::write when anything written was lost (the old file
    // then stays as it was); error() then says why.
    FileError close();

    // The errno of the last open that failed or of the first failure of the
    // writing that close reported; 0 when there was none.
    int error() const { return error_; }

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    struct Writer;
    bool open_for_writing(std::string name, bool binary);
    bool refuse(int err) {
        error_ = err;
        return false;
    }
    bool fill();
    std::size_t available() const { return end_ - pos_; }
    bool ensure(std::size_t n);
    std::size_t piece(std::size_t limit_chars, char* buffer);
    template <bool starting>
    bool seek(std::string_view pattern, int limit, char* buffer);

    int fd_ = -1;
    bool reading_ = false;
    bool eof_ = false;        // nothing more comes from the file
    bool has_nul_ = false;    // a NUL byte was seen in the data buffered so far
    std::size_t cap_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;  // bytes of the file consumed up to pos_
    std::size_t last_len_ = 0;
    std::size_t skip_at_ = 0, skip_len_ = 0;  // the last piece passed over
    bool skip_crlf_ = false;
    // The line ends of one 64-byte stretch of the buffer, a bit each: most
    // lines are shorter, so one look at the buffer serves more than one.
    std::size_t lf_chunk_ = static_cast<std::size_t>(-1);
    std::uint64_t lf_bits_ = 0;
    std::size_t find_lf(std::size_t from, std::size_t count);
    std::unique_ptr<Writer> writer_;
    int error_ = 0;
};

}  // namespace trelko
