// File names as DOS matched them: without regard to case when there is no
// exact match.
#pragma once

#include <string>
#include <utility>

namespace trelko {

// The directory and the last component of `path`: "." for a bare name, "/"
// for a name in the root.
std::pair<std::string, std::string> split_path(const std::string& path);

// The name to use for `path`: the path itself when it exists, else an existing
// entry of the same directory whose name matches it ignoring ASCII case, else
// the path unchanged.
std::string resolve_name(const std::string& path);

}  // namespace trelko
