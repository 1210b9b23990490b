/*
 * Feeds bytes from one descriptor in two ways. After open, read follows the kernel's file offset;
 * after open_part, it keeps its own position in next_ and goes through read_at, which leaves that
 * offset alone. A successful opening of either kind replaces the other.
 */
#include "trelko/platform/filesource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace trelko {

int FileSource::open(const std::string& path) {
    close();
    Opened opened = open_for_reading(path);
    refusal_ = opened.refusal;
    found_ = std::move(opened.found);
    // The refusal and the name are stored before this return, so a caller can still ask for them
    // after a failure, while the source stays closed.
    if (opened.err != 0) return opened.err;
    id_ = file_id(opened.st);
    fd_ = opened.fd.release();
    part_ = false;
    paused_ = false;
    part_of_ = nullptr;
    return 0;
}

int FileSource::open_part(const FileSource& file, std::uint64_t start, std::uint64_t stop) {
    struct stat source {};
    if (file.fd_ < 0 || fstat(file.fd_, &source) != 0) return file.fd_ < 0 ? EBADF : errno;
    // The address alone does not prove the same file, since that source may have opened another
    // one since; device and inode must match too.
    const bool same =
        part_ && fd_ >= 0 && part_of_ == &file && part_dev_ == source.st_dev && part_ino_ == source.st_ino;
    if (!same) {
        close();
        const int fd = ::fcntl(file.fd_, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return errno;
        fd_ = fd;
        part_of_ = &file;
        part_dev_ = source.st_dev;
        part_ino_ = source.st_ino;
    }
    part_ = true;
    paused_ = false;
    next_ = start;
    // Keeps stop_ - next_ in read from wrapping round: a start of 50 with a stop of 40 becomes an
    // empty part.
    stop_ = std::max(start, stop);
    return 0;
}

bool FileSource::seek(std::uint64_t offset) {
    if (fd_ < 0 || part_) return false;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    paused_ = false;
    return true;
}

void FileSource::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    part_ = false;
    paused_ = false;
}

std::size_t FileSource::read(char* dst, std::size_t room) {
    if (fd_ < 0) return 0;
    if (part_) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(room, stop_ - next_));
        if (k == 0) {
            paused_ = true;
            return 0;
        }
        // Where the file ends before stop_, this gives 0 with paused_ still false, which marks the
        // file's end rather than the part's.
        const std::size_t n = read_at(dst, k, next_);
        next_ += n;
        return n;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, dst, room);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : static_cast<std::size_t>(n);  // a read error counts as the end of the file
    }
}

bool FileSource::regular_size(std::uint64_t& size) const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::size_t FileSource::read_at(char* dst, std::size_t n, std::uint64_t offset) const {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace trelko
