// The screens of the setup program. Each runs until the operator leaves it
// and puts back the cells under its box; all of them edit the one
// configuration record in memory.
#pragma once

#include "trelko/config/config.hpp"
#include "trelko/setup/kit.hpp"

namespace trelko {

class DirSearch;

// The home screen and the setup program's only loop; returns when the
// operator leaves, after writing the state file and clearing the screen.
void main_menu(Kit& kit, Config& cfg, DirSearch& dir);

// The general setup form: local logins, pause, the two paths, the count.
void general_menu(Kit& kit, Config& cfg);

// The two exclusion list editors.
void name_excludes(Kit& kit, Config& cfg);
void sec_excludes(Kit& kit, Config& cfg);

// The configuration file picker over the files of the current directory.
// It closes with a file loaded or with Esc (closed); when the directory holds
// no file at all there is nothing to pick, and it closes at once (no_file),
// the record and the screen as they were, for the menu to say so.
enum class Picked { loaded, closed, no_file };
Picked load_cfg(Kit& kit, Config& cfg, DirSearch& dir);

// The save dialog: file name and title, Alt-S writes the file. True when it
// closed after writing the record to the file `cfg.config` now names.
bool save(Kit& kit, Config& cfg);

// Writes the record to the file `cfg.config` names, as Alt-S in the save
// dialog does. A file that cannot be written is said on the status line
// ("Unable to open: " or "Unable to write: " and the name) and false
// returned; an old file of that name is then left as it was.
bool save_record(Kit& kit, const Config& cfg);

}  // namespace trelko
