/*
 * Repeats write until all bytes are out, retrying after EINTR; any other failure, or a count of 0,
 * drops the rest unreported.
 */
#include "trelko/platform/stdsink.hpp"

#include <unistd.h>

#include <cerrno>

namespace trelko {

void FdSink::write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace trelko
