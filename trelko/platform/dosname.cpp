#include "trelko/platform/dosname.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "trelko/platform/ascii.hpp"

namespace trelko {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first entry of `dir`, in sorted order, whose name is `name` ignoring
// ASCII case; empty when there is none.
std::string match_in(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return "";
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d))
        if (equal_ignoring_case(e->d_name, name)) found.emplace_back(e->d_name);
    ::closedir(d);
    if (found.empty()) return "";
    return *std::min_element(found.begin(), found.end());
}

}  // namespace

bool has_drive_letter(const std::string& path) {
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string resolve_name(const std::string& path) {
    if (path.empty() || has_drive_letter(path) || exists(path)) return path;
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (exists(slashed)) return slashed;

    // Component by component: the name as given where it exists, else the
    // entry that matches it ignoring case. From the first that matches
    // nothing on, the rest stays as given (a file to be made, say).
    std::string done = slashed.starts_with('/') ? "/" : "";
    std::size_t at = done.size();
    while (at <= slashed.size()) {
        std::size_t end = slashed.find('/', at);
        if (end == std::string::npos) end = slashed.size();
        const std::string part = slashed.substr(at, end - at);
        const bool last = end == slashed.size();
        std::string next = part;
        if (!part.empty() && part != "." && part != ".." && !exists(done + part)) {
            next = match_in(done, part);
            if (next.empty()) return done + slashed.substr(at);
        }
        done += next;
        if (last) break;
        done += '/';
        at = end + 1;
    }
    return done;
}

}  // namespace trelko
