// Standard output as a byte sink, written at once (the bell must not wait).
#pragma once

#include "trelko/platform/console.hpp"

namespace trelko {

class FdSink : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;

private:
    int fd_;
};

}  // namespace trelko
