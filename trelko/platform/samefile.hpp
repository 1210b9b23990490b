// Whether two file names lead to one file, for the reports that tell of it
// before anything is opened; what a run opens is told apart by its own
// descriptors (TextWriter's KeptFile).
#pragma once

#include <string>

namespace trelko {

// True when `a` and `b`, each walked as TextReader::open walks a name
// (walk.hpp) and followed through symbolic links, are one existing file:
// the same device and inode, so a hard link is the same file too. A name
// that leads to no file is no other file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace trelko
