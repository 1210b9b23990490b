/*
 * Both functions judge a path by its characters alone and never touch the file system; split_path
 * cuts only at a forward slash.
 */
#include "trelko/platform/dosname.hpp"

#include "trelko/platform/ascii.hpp"

namespace trelko {

bool has_drive_letter(const std::string& path) {
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // "/bbs" gives "/" and "bbs".
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace trelko
