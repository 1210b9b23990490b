#include "trelko/platform/dosname.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include "trelko/platform/ascii.hpp"

namespace trelko {

std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string resolve_name(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
    const auto [dir, base] = split_path(path);
    if (base.empty()) return path;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return path;
    std::string found;
    while (const dirent* e = readdir(d)) {
        if (equal_ignoring_case(e->d_name, base)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    if (found.empty()) return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

}  // namespace trelko
