/*
 * Reads the system time and lays a time out as fixed-width local text.
 */
#include "trelko/platform/clock.hpp"

#include <cstdio>

namespace trelko {

std::time_t Clock::now() const { return std::time(nullptr); }

std::string ctime_text(std::time_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64];
    // "%3d" brings its own blank before the day, so day 5 takes as much room as day 22; tm_year
    // counts from 1900, so 126 prints as 2026.
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
    return buffer;
}

}  // namespace trelko
