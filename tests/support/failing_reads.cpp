#include "tests/support/failing_reads.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>

// The system's own calls, which the linker's --wrap leaves under these names.
extern "C" ssize_t __real_read(int fd, void* buf, std::size_t n);
extern "C" ssize_t __real_pread(int fd, void* buf, std::size_t n, off_t offset);

namespace {

// Set before the reads that may fail begin, and only read while `armed`.
struct Target {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t offset = 0;
};
Target target;
std::atomic<bool> armed{false};
std::atomic<int> failed{0};

bool is_target(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == target.dev && st.st_ino == target.ino;
}

// How many of `n` bytes at `at` a read hands out: those before the bad
// byte; false: it fails, beginning there. A read of the bytes after it
// succeeds, as on a disk with one bad sector.
bool allowed(std::uint64_t at, std::size_t& n) {
    if (at == target.offset && n > 0) {
        failed.fetch_add(1);
        errno = EIO;
        return false;
    }
    if (at < target.offset && target.offset - at < n) n = static_cast<std::size_t>(target.offset - at);
    return true;
}

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
    if (armed.load(std::memory_order_acquire) && is_target(fd)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && !allowed(static_cast<std::uint64_t>(at), n)) return -1;
    }
    return __real_read(fd, buf, n);
}

extern "C" ssize_t __wrap_pread(int fd, void* buf, std::size_t n, off_t offset) {
    if (armed.load(std::memory_order_acquire) && is_target(fd) && offset >= 0 &&
        !allowed(static_cast<std::uint64_t>(offset), n))
        return -1;
    return __real_pread(fd, buf, n, offset);
}

namespace trelko::testing {

FailingReads::FailingReads(const std::string& path, std::uint64_t offset) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("no file " + path + " to fail the reads of");
    if (armed.load()) throw std::logic_error("one file's reads fail at a time");
    target = {st.st_dev, st.st_ino, offset};
    failed.store(0);
    armed.store(true, std::memory_order_release);
}

FailingReads::~FailingReads() { armed.store(false, std::memory_order_release); }

int FailingReads::failures() const { return failed.load(); }

}  // namespace trelko::testing
