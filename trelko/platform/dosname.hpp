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

// The name to use for `path`, for reading and for writing alike: the path
// itself when it exists; else, with each backslash read as a slash, each
// component as given where it exists and otherwise the first entry of its
// directory, in sorted order, that matches it ignoring ASCII case. Where a
// component matches nothing, it and the rest stay as given. A path that
// begins with a DOS drive letter ("C:") is returned unchanged.
std::string resolve_name(const std::string& path);

}  // namespace trelko
