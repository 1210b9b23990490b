// The names of configuration files: what the save dialog takes, the file
// name made of it, and the files near a name mistyped.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {

bool acceptable_config_name(std::string_view name) {
    if (name.empty() || name.size() > kConfigNameLetters) return false;
    for (char c : name)
        if (!is_ascii_letter(c) && !is_ascii_digit(c)) return false;
    return true;
}

std::string config_file_name(std::string_view letters) {
    std::string name(letters);
    // Only the letters need raising: the extension added below is in upper case already, so "main"
    // gives "MAIN.CFG".
    upper_ascii(name);
    return name + std::string(kConfigExtension);
}

std::string_view without_config_extension(std::string_view name) {
    const std::size_t n = kConfigExtension.size();
    // The size test comes first because a name shorter than the extension would make the
    // subtraction wrap and substr throw.
    if (name.size() >= n && equal_ignoring_case(name.substr(name.size() - n), kConfigExtension)) name.remove_suffix(n);
    return name;
}

namespace {

// Levenshtein's distance of `a` and `b`, each byte one letter.
std::size_t edits(std::string_view a, std::string_view b) {
    // One row stands for the whole table: after pass i, row[j] is the distance between the first i
    // bytes of `a` and the first j of `b`.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, since the next column needs it as
            // its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> configs_near(const std::string& name) {
    const Walked w = walk(name);
    // A name that exists is not mistyped, so it gets no suggestions, as does one whose walk fails.
    if (!w.ok() || w.place.exists) return {};
    const int fd = ::openat(w.place.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        // fdopendir takes the descriptor over only when it succeeds, and closedir then closes it;
        // after a failure it is still ours to close.
        if (fd >= 0) ::close(fd);
        return {};
    }
    std::string wanted = w.place.base;
    lower_ascii(wanted);
    std::vector<std::pair<std::size_t, std::string>> near;
    while (const dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (const std::size_t letters = without_config_extension(entry).size(); letters == 0 || letters == entry.size())
            continue;  // not a configuration's file name, or its extension alone
        std::string folded = entry;
        lower_ascii(folded);
        // Two swapped letters cost two edits, so "mian.cfg" still finds "MAIN.CFG"; the entry is
        // returned in its own case.
        if (const std::size_t d = edits(wanted, folded); d <= 2) near.emplace_back(d, std::move(entry));
    }
    ::closedir(dir);
    // Pairs sort by distance, then by name, so ties do not depend on the directory's order.
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < 2; ++i) names.push_back(near[i].second);
    return names;
}

}  // namespace trelko
