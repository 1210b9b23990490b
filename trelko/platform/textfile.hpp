// Text files as DOS kept them: CR LF line ends, a Ctrl-Z at the end. Each
// job has its own type:
// - TextReader (textreader.hpp) reads lines as fgets read them in text mode,
//   with the Ctrl-Z rules and the line-length limits, through the buffer the
//   activity log's reader cuts its lines from;
// - FileSource (filesource.hpp) is where those bytes come from: the file as
//   it reads on, or a part of it read with pread;
// - TextWriter (textwriter.hpp) writes a file whole or not at all, through a
//   temporary file and a rename, or in place after taking room for it.
// Here: how the reading or the writing of a file failed, as the callers report it.
#pragma once

namespace trelko {

enum class FileError { none, open, write };

}  // namespace trelko
