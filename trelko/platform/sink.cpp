/*
 * write_all loops because write may take only part of the bytes; FdSink keeps the first errno, yet
 * still attempts later writes.
 */
#include "trelko/platform/sink.hpp"

#include <unistd.h>

#include <cerrno>

namespace trelko {

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write of 0 sets no errno, so one is supplied for the caller.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void FdSink::write(std::string_view bytes) {
    if (!write_all(fd_, bytes) && error_ == 0) error_ = errno;
}

}  // namespace trelko
