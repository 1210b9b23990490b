// Whether two file names lead to one file.
#pragma once

#include <string>

namespace trelko {

// True when `a` and `b`, each looked up as TextReader::open looks a name up
// (resolve_name) and followed through symbolic links, are one existing file:
// the same device and inode, so a hard link is the same file too. A name
// that leads to no file is no other file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace trelko
