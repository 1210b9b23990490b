/*
 * Compares what stat reports for the two resolved names; if either stat fails the answer is false,
 * even for equal names.
 */
#include "trelko/platform/samefile.hpp"

#include <sys/stat.h>

#include "trelko/platform/dosname.hpp"

namespace trelko {

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(resolve_name(a).c_str(), &sa) != 0 || ::stat(resolve_name(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace trelko
