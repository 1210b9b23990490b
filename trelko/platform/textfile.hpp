// Text-mode files as DOS kept them.
//
// Reading: CR LF becomes LF, a bare LF also ends a line, a lone CR is an
// ordinary character, and a Ctrl-Z byte ends the file (or, for the activity
// log, only the Ctrl-Z bytes that end it: see CtrlZ). A line is read as fgets
// reads it: with a limit of n bytes at most n - 1 characters are taken, counted
// after that translation, so a longer line comes in pieces that are lines of
// their own. The text of a line ends at its first NUL byte.
//
// A regular file can also be read in parts, each through a TextFile of its
// own (open_part), on as many threads at once: a part reads with pread and
// stops at its end as at the end of a file, where paused() tells the two apart.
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
// Owners: a file replaced keeps its owner and group as told above. A file
// made anew is the run's own, except in a run as root, which gives it to the
// owner of the directory it is made in (after any symbolic link) where that
// is a user's directory that others may not write (owner.hpp): the directory
// is held open from the moment its owner is read, the temporary file is made
// in it with O_EXCL and O_NOFOLLOW and given away by its descriptor before a
// byte is written, and renamed in that same directory. A run as root also
// refuses to write through a symbolic link, or a file of more than one name,
// that leads to a file whose owner is not the owner of the directory that
// holds the name: someone could have put it there to have root write that
// file (refused_owner()).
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
#include "trelko/platform/owner.hpp"
#include "trelko/platform/sink.hpp"

namespace trelko {

enum class FileError { none, open, write };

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
    bool regular_size(std::uint64_t& size) const;
    // Up to `n` bytes of the open file at `offset`, whatever has been read;
    // fewer at its end, 0 on an error.
    std::size_t read_at(char* dst, std::size_t n, std::uint64_t offset) const;
    // Reads the bytes [start, stop) of the regular file that `file` has open,
    // as a file of their own (every Ctrl-Z an ordinary byte); one part after
    // another of the same file, on the descriptor made for the first. Returns
    // false when it cannot (error() then says why).
    bool open_part(const TextFile& file, std::uint64_t start, std::uint64_t stop);
    // Whether the end met is the end of the part rather than of the file.
    bool paused() const { return paused_; }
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

    // Whether the last open for writing failed because a run as root will
    // not write that file (another user's, behind a link); error() is then
    // EPERM.
    bool refused_owner() const { return refused_owner_; }
    // What became of the owner of the file last written, once close() put
    // it in place: a new file made by root may have been given away.
    const NewOwner& new_owner() const { return new_owner_; }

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
    // One read from the file (or from what a look past Ctrl-Z bytes took in
    // ahead of time) into [dst, dst + room); `ordinary` when the bytes are
    // Ctrl-Z bytes already known to be followed by others.
    std::size_t read_raw(char* dst, std::size_t room, bool& ordinary);
    void take(std::size_t got, bool ordinary);
    void reset_buffer(std::uint64_t offset);

    int fd_ = -1;
    bool reading_ = false;
    bool eof_ = false;  // nothing more comes from the file
    CtrlZ ctrl_z_ = CtrlZ::ends_file;
    CtrlZ rule_ = CtrlZ::ends_file;  // the rule of the file open now
    // A part: pread from next_ up to stop_, paused_ once stop_ is reached.
    bool part_ = false;
    bool paused_ = false;
    const TextFile* part_of_ = nullptr;  // the file parted, and which file it had open
    std::uint64_t part_dev_ = 0, part_ino_ = 0;
    std::uint64_t next_ = 0, stop_ = 0;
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
    std::unique_ptr<Writer> writer_;
    int error_ = 0;
    bool refused_owner_ = false;
    NewOwner new_owner_;
};

}  // namespace trelko
