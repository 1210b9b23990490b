/*
 * Composes the lines as strings: unable and usage_error build their text and pass it through line,
 * while line_in writes into the caller's buffer.
 */
#include "trelko/platform/messages.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "trelko/platform/printable.hpp"

namespace trelko {

std::string reason_of(int err) { return err == 0 ? std::string("Input/output error") : std::strerror(err); }

std::string Voice::line(std::string_view message) const {
    std::string out(program);
    out += ": ";
    out += message;
    return out;
}

std::string Voice::unable(std::string_view action, std::string_view name, std::string_view reason) const {
    const std::string shown = printable(name);
    std::string message(cannot);
    message += action;
    message += ' ';
    message += quotes_names ? "'" + shown + "'" : shown;
    message += ": ";
    message += reason;
    return line(message);
}

std::string Voice::usage_error(std::string_view message) const {
    return line(message) + "\nTry '" + std::string(program) + " --help' for more information.\n";
}

std::string_view Voice::line_in(std::span<char> room, const char* message) const {
    if (room.empty()) return {};
    const int n = std::snprintf(room.data(), room.size(), "%.*s: %s\n", static_cast<int>(program.size()),
                                program.data(), message);
    // snprintf returns the length the whole line needs, not what fitted. In a room of 8, "ab:
    // cdefgh" with its line end needs 11, so the view holds 7 characters, "ab: cde", and the line
    // end is lost. A negative result gives an empty view.
    return {room.data(), std::min(room.size() - 1, static_cast<std::size_t>(std::max(n, 0)))};
}

}  // namespace trelko
