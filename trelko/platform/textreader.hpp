// Reading a text file as DOS read it in text mode.
//
// CR LF becomes LF, a bare LF also ends a line, a lone CR is an ordinary
// character, and a Ctrl-Z byte ends the file (or, for the activity log, only
// the Ctrl-Z bytes that end it: see CtrlZ). A line is read as fgets reads it:
// with a limit of n bytes at most n - 1 characters are taken, counted after
// that translation, so a longer line comes in pieces that are lines of their
// own. The text of a line ends at its first NUL byte.
//
// The bytes come through a large buffer from the reader's FileSource: the
// file from where it stands, or a part of a regular file (open_part), each
// part through a reader of its own, on as many threads at once. A part stops
// at its end as at the end of a file, where paused() tells the two apart.
// The activity log's reader cuts its lines out of that buffer itself
// (buffered_data, want, advance): those calls are inline, so that the
// compiler sees through them on the path of every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "trelko/platform/filesource.hpp"

namespace trelko {

// What a Ctrl-Z byte means to the reader.
enum class CtrlZ {
    // The file ends at its first Ctrl-Z, as DOS had it: the configuration and
    // state files.
    ends_file,
    // The file ends at a Ctrl-Z only where nothing but Ctrl-Z bytes follow it
    // to the end of the file; any other Ctrl-Z is an ordinary byte of its line.
    // The activity log: a caller can put one in a file name that it records.
    ends_trailing,
};

// A file is reached as walk.hpp tells, never by its name twice.
class TextReader {
public:
    TextReader() : TextReader(kBufferSize) {}
    // A read buffer of `buffer_size` bytes (at least 256) in place of the usual one.
    explicit TextReader(std::size_t buffer_size);
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Returns false when the file cannot be opened (also for a directory,
    // which DOS could not open either); error() then says why.
    bool open(const std::string& filename);
    bool is_open() const { return source_.is_open(); }
    void close() { source_.close(); }

    // The Ctrl-Z rule of the files read from now on (ends_file unless set).
    void set_ctrl_z(CtrlZ rule) { ctrl_z_ = rule; }

    // fgets: reads one line or piece into `buffer` (room for `limit` bytes),
    // NUL-terminated. Returns false, leaving the buffer untouched, at the end.
    bool gets(char* buffer, int limit, std::size_t* length = nullptr);
    // The length of the text that gets left in `buffer` (`raw` bytes read):
    // up to its first NUL.
    std::size_t text_length(const char* buffer, std::size_t raw) const;

    // Reading in parts. The size of the open file when it is a regular one,
    // as it is now (a FIFO or a device has none).
    bool regular_size(std::uint64_t& size) const { return source_.regular_size(size); }
    // Up to `n` bytes of the open file at `offset`, whatever has been read;
    // fewer at its end, 0 on an error.
    std::size_t read_at(char* dst, std::size_t n, std::uint64_t offset) const {
        return source_.read_at(dst, n, offset);
    }
    // Reads the bytes [start, stop) of the regular file that `file` has open,
    // as a file of their own (every Ctrl-Z an ordinary byte); one part after
    // another of the same file, on the descriptor made for the first. Returns
    // false when it cannot (error() then says why).
    bool open_part(const TextReader& file, std::uint64_t start, std::uint64_t stop);
    // Whether the end met is the end of the part rather than of the file.
    bool paused() const { return source_.paused(); }
    // Reads on from `offset` of the file, as if the bytes before it were gone.
    bool read_from(std::uint64_t offset);

    // The buffer itself, for a reader that cuts lines out of it on its own
    // (the activity log's): the bytes from the read position on, with room
    // for kReadSlack bytes behind them that may be loaded but mean nothing.
    // `want(n)` brings at least n bytes in when the file has them (n up to
    // 128) and may move the bytes; `advance` consumes.
    static constexpr std::size_t kReadSlack = 128;
    const char* buffered_data() const { return buf_.get() + pos_; }
    std::size_t buffered() const { return end_ - pos_; }
    bool want(std::size_t n) { return ensure(n); }
    void advance(std::size_t n) {
        pos_ += n;
        offset_ += n;
    }
    // Nothing more will come into the buffer.
    bool at_end() const { return eof_; }
    // The offset in the file of the read position.
    std::uint64_t offset() const { return offset_; }
    // Counts the times the buffered bytes moved (each fill).
    std::uint64_t fills() const { return fills_; }
    // The last byte taken into the buffer so far, 0 to 255 (of a file
    // read to its end: its last byte, the Ctrl-Z bytes that end it not
    // counted); -1 before any. What a FIFO's reader can know of its end.
    int last_byte() const { return last_byte_; }

    // The errno of the last open that failed; 0 when there was none.
    int error() const { return error_; }
    // What the walk refused in the last open that failed (EPERM), if anything.
    Refusal refusal() const { return source_.refusal(); }
    // The file's name as found on disk, and its identity, of the last open.
    const std::string& found() const { return source_.found(); }
    FileId id() const { return source_.id(); }

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    bool refuse(int err) {
        error_ = err;
        return false;
    }
    bool fill();
    std::size_t available() const { return end_ - pos_; }
    bool ensure(std::size_t n);
    std::size_t piece(std::size_t limit_chars, char* buffer);
    // One read from the file (or from what a look past Ctrl-Z bytes took in
    // ahead of time) into [dst, dst + room); `ordinary` when the bytes are
    // Ctrl-Z bytes already known to be followed by others.
    std::size_t read_raw(char* dst, std::size_t room, bool& ordinary);
    void take(std::size_t got, bool ordinary);
    void reset_buffer(std::uint64_t offset);

    FileSource source_;
    bool eof_ = false;  // nothing more comes from the file
    CtrlZ ctrl_z_ = CtrlZ::ends_file;
    CtrlZ rule_ = CtrlZ::ends_file;  // the rule of the file open now
    // Ctrl-Z bytes at the end of what was read, not in the buffer: the end of
    // the file if nothing else follows them, else ordinary bytes.
    std::uint64_t held_ = 0;
    // What came after a run of held Ctrl-Z bytes that the buffer had no room
    // for: that many Ctrl-Z bytes, then the bytes of `pending_` from pending_at_.
    std::uint64_t pending_z_ = 0;
    std::string pending_;
    std::size_t pending_at_ = 0;
    std::size_t cap_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;  // bytes of the file consumed up to pos_
    std::uint64_t fills_ = 0;
    int last_byte_ = -1;
    int error_ = 0;
};

}  // namespace trelko
