// Writing a text file as DOS wrote it in text mode, without ever leaving a
// file half written.
//
// Every LF is written as CR LF (in binary mode every byte stays as it is).
// close() puts the whole new text in place, or reports the failure and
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
// The file is reached as walk.hpp tells: by descriptors, one name at a time,
// the links it may follow followed (a link stays: the file it leads to is
// written, or made where it points when it does not exist yet). Every check
// is made with fstat on the descriptor then written through, and the
// temporary file is made, given, written and renamed through the directory
// descriptor the walk found. /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N are written through a copy of the program's own
// descriptor. A file of more than one name is written in place only where
// the directory holding the name and the file have one owner: whoever made
// the name could otherwise have someone else's file written.
// Owners: a file replaced keeps its owner and group as told above. A file
// made anew is the run's own, except in a run as root, which gives it to the
// owner of the directory it is made in where that is a user's directory that
// others may not write (owner.hpp), through its descriptor before a byte is
// written.
// What a kill leaves: with catch_ending_signals() installed, SIGINT, SIGTERM,
// SIGHUP and SIGQUIT remove the temporary file and leave the old file as it
// was; while a file is written in place they wait until it is whole. Only a
// SIGKILL or a crash can leave the temporary file behind (the old file still
// whole), or, in place, a file written part of the way. One file at a time is
// written.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "trelko/platform/owner.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/textfile.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {

// A file the writing must never go over, and what it is ("the activity
// log"): one the program reads, which the new text would lose.
struct KeptFile {
    FileId id;
    std::string what;
};

class TextWriter : public ByteSink {
public:
    TextWriter();
    // A file left unclosed is not put in place: nothing of it stays behind.
    ~TextWriter() override;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // mode "w" and "wt" write text, "wb" writes every byte as it is. Returns
    // false when the file cannot be opened (also for a directory, and for
    // any of `kept`); error() then says why, and refused() too where it was
    // the program's own rule.
    bool open(const std::string& filename, std::string_view mode = "w", std::span<const KeptFile> kept = {});
    bool is_open() const { return fd_ >= 0 || writing_ != nullptr; }

    // Errors are remembered and reported by close().
    void write(std::string_view text) override;
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Puts the file in place as told above. Returns FileError::write when
    // anything written was lost (the old file then stays as it was); error()
    // then says why.
    FileError close();

    // The errno of the last open that failed or of the first failure of the
    // writing that close reported; 0 when there was none.
    int error() const { return error_; }

    // Why the last open refused the file where the system would have let it
    // be written ("it is the activity log", "it leads through a link of
    // another user"); error() is then EPERM. Empty otherwise.
    const std::string& refused() const { return refused_; }
    // Whether that refusal was of one of the open's `kept` files.
    bool refused_kept() const { return refused_kept_; }
    // What became of the owner of the file last written, once close() put
    // it in place: a new file made by root may have been given away.
    const NewOwner& new_owner() const { return new_owner_; }

private:
    struct Writing;
    bool refuse(int err, std::string why = {}) {
        error_ = err;
        if (!why.empty()) refused_ = std::move(why);
        return false;
    }
    // False, with refused_ and errno set, when `st` is one of `kept`.
    bool keeps(const struct stat& st, std::span<const KeptFile> kept);
    bool open_regular(std::unique_ptr<Writing> writing, int fd, const struct stat* old);
    void start(std::unique_ptr<Writing> writing, int fd);

    int fd_ = -1;
    // The file under way, from open to close. It stays where it was made:
    // the signal handler holds the name of its temporary file.
    std::unique_ptr<Writing> writing_;
    int error_ = 0;
    std::string refused_;
    bool refused_kept_ = false;
    NewOwner new_owner_;
};

}  // namespace trelko
