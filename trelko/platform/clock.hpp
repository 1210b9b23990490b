// The calendar clock.
#pragma once

#include <ctime>
#include <string>

namespace trelko {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::time_t now() const;
};

// The standard library's ctime text of `t` in local time: 24 characters and a
// newline, as "Tue Dec 22 04:26:15 2026\n".
std::string ctime_text(std::time_t t);

}  // namespace trelko
