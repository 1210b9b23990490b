// File names as DOS matched them: without regard to case when there is no
// exact match, and with the backslash as a directory separator too, so that
// configuration files carried over from DOS keep working.
#pragma once

#include <string>
#include <utility>

namespace trelko {

// The directory and the last component of `path`: "." for a bare name, "/"
// for a name in the root.
std::pair<std::string, std::string> split_path(const std::string& path);

// Whether `path` begins with a DOS drive letter ("C:\BBS", "c:/bbs"), which
// means nothing here: such a path is left as it is, to fail as given.
bool has_drive_letter(const std::string& path);

// Files are found by these names as walk.hpp tells: exact where they exist,
// else each component matched ignoring ASCII case, a backslash read as a
// slash.

}  // namespace trelko
