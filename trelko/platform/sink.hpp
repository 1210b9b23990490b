// Where bytes go that are not drawn on the console: standard output and
// standard error of a batch job, a file written by the bulletin writer, a
// string in a test.
#pragma once

#include <string_view>

namespace trelko {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Writes every byte to `fd`, going on after a signal interrupts the write.
// False when the system refused a write (errno says why).
bool write_all(int fd, std::string_view bytes);

// A file descriptor, written at once (the bell must not wait). The first
// write that fails (a closed pipe: EPIPE) is remembered.
class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    // The errno of the first write that failed; 0 when none did.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

}  // namespace trelko
