// The run screen of a generation run, and the fatal stops.
#pragma once

#include <string>
#include <string_view>

#include "trelko/platform/console.hpp"
#include "trelko/platform/textfile.hpp"

namespace trelko {

// Thrown once a fatal error has been shown; main ends with `status`.
struct FatalStop {
    int status = 1;
};

// Draws the run screen: the shaded field, the blue box with its frame and
// the program's name, the cursor left at (1, 13).
void showmenu(Console& con);

// Opens `filename` with `mode` ("r", "w" or "wt") into `fp`. When the file
// cannot be opened: the bell, "ERROR: Unable to open: NAME." on row 14, and a
// FatalStop. The state file's message stands under a run screen drawn first.
void opn_file(Console& con, TextFile& fp, const std::string& filename, std::string_view mode);

// Closes a file written through opn_file; when anything written was lost, the
// old file is left as it was and the run stops with "Unable to write: NAME.".
void close_written(Console& con, TextFile& fp, const std::string& filename);

[[noreturn]] void fail_open(Console& con, const std::string& filename);
[[noreturn]] void fail_write(Console& con, const std::string& filename);
[[noreturn]] void fail_no_data(Console& con);

inline constexpr const char* kStateFile = "trelko.ini";

}  // namespace trelko
