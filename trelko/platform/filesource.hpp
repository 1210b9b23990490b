// The bytes of an open file, as a TextReader takes them in: from where the
// file stands with read (a FIFO or a device as well as a regular file), or a
// part of a regular file, the bytes [start, stop), with pread.
//
// A part has a descriptor of its own on the same open file, so that parts of
// one file read on as many threads at once (pread shares no offset) and each
// closes only its own. The next part of the same file keeps the descriptor
// made for the first. A part ends at its stop as a file ends at its end, and
// paused() tells the two apart; a part that starts past the end of the file
// ends there, as the file's end.
//
// The reader holds its source as a member and moves it only together with
// its buffer (open, open_part, read_from): the buffered bytes are always the
// source's bytes before the read position, which a source handed in from
// outside could break by reading on under the reader. The calls are plain
// member calls, visible to the inliner: nothing virtual on the read path.
// A read error reads as the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trelko/platform/walk.hpp"

namespace trelko {

class FileSource {
public:
    FileSource() = default;
    ~FileSource() { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens `path` for reading, reached as walk.hpp tells. Returns 0, or
    // the errno of the failure: EISDIR for a directory, which DOS could not
    // open either, EPERM for a refusal (refusal() says which).
    int open(const std::string& path);
    Refusal refusal() const { return refusal_; }
    // The name as found on disk, and the file's identity, of the last open.
    const std::string& found() const { return found_; }
    FileId id() const { return id_; }
    // Reads the bytes [start, stop) of the regular file `file` has open, in
    // place of what this source had open. Returns 0 or the errno.
    int open_part(const FileSource& file, std::uint64_t start, std::uint64_t stop);
    // A whole file (not a part) reads on from `offset`. False where it
    // cannot (a FIFO, a part).
    bool seek(std::uint64_t offset);
    void close();
    bool is_open() const { return fd_ >= 0; }
    bool is_part() const { return part_; }

    // Up to `room` bytes from where the reading stands, into `dst`; 0 at
    // the end, of the file or (paused() then true) of the part.
    std::size_t read(char* dst, std::size_t room);
    // Whether the end met is the end of the part rather than of the file.
    bool paused() const { return paused_; }

    // The size of the open file when it is a regular one, as it is now (a
    // FIFO or a device has none).
    bool regular_size(std::uint64_t& size) const;
    // Up to `n` bytes of the open file at `offset`, wherever the reading
    // stands; fewer at its end, 0 on an error.
    std::size_t read_at(char* dst, std::size_t n, std::uint64_t offset) const;

private:
    int fd_ = -1;
    Refusal refusal_ = Refusal::none;
    std::string found_;
    FileId id_;
    bool part_ = false;
    bool paused_ = false;
    // The source parted, and which file it had open: the next part of the
    // same file keeps this descriptor.
    const FileSource* part_of_ = nullptr;
    std::uint64_t part_dev_ = 0, part_ino_ = 0;
    std::uint64_t next_ = 0, stop_ = 0;  // a part's read position and end
};

}  // namespace trelko
