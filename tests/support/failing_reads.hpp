// A read error at a chosen offset of one file, as a bad sector gives it: for
// the life of the object every read() and pread() of that file, through any
// descriptor, that reaches the byte at the offset hands out the bytes before
// it, and one that begins there fails with EIO; the bytes after it read well.
//
// The test binary is linked with read and pread wrapped (-Wl,--wrap), so the
// program's own reads, on every thread, pass through here; with no object
// alive the wrappers only pass the call on.
#pragma once

#include <cstdint>
#include <string>

namespace trelko::testing {

class FailingReads {
public:
    FailingReads(const std::string& path, std::uint64_t offset);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // How many reads failed so far: 0 when none began at the offset.
    int failures() const;
};

}  // namespace trelko::testing
