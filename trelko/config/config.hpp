// The configuration record, its file (36 DOS text lines, one value a line)
// and the state file "trelko.ini" that names the configuration last used.
//
// The store reads and writes files and says what became of it; it never
// stops the program: the run control turns a failure into the fatal stop
// (run/control/fatal.hpp), the setup program's screens into a message.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trelko/platform/textfile.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {

// The state file, in the current directory.
inline constexpr const char* kStateFile = "trelko.ini";

// Widths of the texts, the terminator not counted: what a file line keeps.
// The title keeps 56, as many as the save dialog's title field shows from
// its column to the box's border; the dialog's editor, and the field's
// highlight while it has the focus, stop one cell short of the border, so a
// title typed there is at most 55 characters and always reads back whole.
inline constexpr std::size_t kTitleWidth = 56;
inline constexpr std::size_t kTitleTypedWidth = kTitleWidth - 1;
inline constexpr std::size_t kPathWidth = 79;
inline constexpr std::size_t kShowlocalWidth = 4;
inline constexpr std::size_t kPauseWidth = 3;
inline constexpr std::size_t kCountWidth = 79;
inline constexpr std::size_t kExcnameWidth = 25;
inline constexpr std::size_t kExcsecWidth = 10;
inline constexpr std::size_t kConfigWidth = 12;
// What is read of the files: of a line, well above the widest field (the
// rest of the line is passed over); of a whole file, far more than any
// configuration holds, so that a file without end (a device) ends too.
inline constexpr std::size_t kLineReadLimit = 256;
inline constexpr std::size_t kFileReadLimit = std::size_t{1} << 20;
inline constexpr int kExclusions = 15;
inline constexpr int kMaxCallers = 90;

// The layout of a configuration file: the line of each field, counted from
// 0 (the title stands on the file's first line), 36 lines in all.
enum ConfigLine : std::size_t {
    kTitleLine,
    kActpathLine,
    kOutpathLine,
    kShowlocalLine,
    kPauseLine,
    kCountLine,
    kFirstExcnameLine,
    kFirstExcsecLine = kFirstExcnameLine + kExclusions,
    kConfigLines = kFirstExcsecLine + kExclusions,
};
constexpr std::size_t excname_line(std::size_t k) { return kFirstExcnameLine + k; }
constexpr std::size_t excsec_line(std::size_t k) { return kFirstExcsecLine + k; }
static_assert(kConfigLines == 36);

// The length of each line of a configuration file as it stands, before the
// reader cuts it to its field: its characters before its line end, or before
// a NUL, where the text of a line ends; within the bound on the whole file.
using LineLengths = std::vector<std::size_t>;

// The configuration record, as loaded or as the setup program edits it. A
// run only reads it: what it derives (the count lowered to the callers
// found) is its own RunState (bulletin/bulletin.hpp).
struct Config {
    std::string title_bar;
    std::string actpath;
    std::string outpath;
    std::string showlocal;  // kLocalLoginWords, as the setup program stores them
    std::string pause;      // kPauseWords
    long total = 0;         // callers to list
    std::array<std::string, kExclusions> excname;
    std::array<std::string, kExclusions> excsec;
    std::string config;  // the current configuration file name
    // Not of the file: the text the count was last set from, the count line
    // of the last file loaded as read or what the general form's number field
    // took since, which that field edits. It is kept with the record because
    // it changes with it: a load replaces both, a load that fails keeps both,
    // so the field never works from another file's count.
    std::string string;
};

// The words of the local-logins and pause lines, as the setup program
// stores them; the file may hold any other text.
inline constexpr const char* kYesWord = "YES";
inline constexpr const char* kNoWord = "NO";
inline constexpr const char* kOnlyWord = "ONLY";
inline constexpr const char* kPauseWords[] = {kYesWord, kNoWord};

// Which logins a run lists: all of them (YES), none made locally (NO), or
// only those (ONLY); kLocalLoginWords in the same order.
enum class LocalLogins { yes, no, only };
inline constexpr const char* kLocalLoginWords[] = {kYesWord, kNoWord, kOnlyWord};
// The setting whose word `showlocal` is; none for any other text, which a
// run reads as YES.
std::optional<LocalLogins> local_logins_word(std::string_view showlocal);
// The setting as a run reads `showlocal`.
LocalLogins local_logins(std::string_view showlocal);
// Whether the bulletin's legend explains the dashes of a local login: where
// `showlocal` holds "YES" or "ONLY" anywhere in it, so that of the three
// words only "NO" leaves the entry out. It reads the text, not the setting:
// "NONE" lists local logins, as any text but the three words does, and
// leaves the entry out.
bool legend_shows_local(std::string_view showlocal);

// A configuration's name as the save dialog takes it, without its
// extension: 1 to 8 letters or digits (no blank, no punctuation). Stored in
// upper case with ".CFG" added.
inline constexpr std::size_t kConfigNameLetters = 8;
inline constexpr std::string_view kConfigExtension = ".CFG";
bool acceptable_config_name(std::string_view name);
// The file name of the configuration named `letters` (an acceptable name):
// in upper case, ".CFG" added.
std::string config_file_name(std::string_view letters);
// `name` without a final ".CFG" in any case; unchanged when it has none.
std::string_view without_config_extension(std::string_view name);

// A count of callers as the reader takes it from its line and the setup
// form from what was typed: read as atoi reads it (leading white space, an
// optional sign, digits), and anything outside 1 to 90 (no number, 0, a
// negative number, more than 90) taken as 90.
struct CallerCount {
    bool number = false;       // digits stand after the white space and the sign
    bool in_range = false;     // the number is 1 to kMaxCallers
    long total = kMaxCallers;  // the count the text gives
};
CallerCount read_count(std::string_view text);

// The configuration files of the directory `name` would be in (walked as
// every name is) whose names are within two edits of `name` (ASCII case
// folded): the nearest first, at most two, for a name mistyped.
std::vector<std::string> configs_near(const std::string& name);

// The configuration that --init writes and that the setup program opens for a
// name that does not exist yet: the log activity.log, the bulletin
// lastcall.bbs, 10 callers, local logins listed, no pause, nothing excluded.
Config starting_config();

// Of the files a run reads, the one that the bulletin `cfg.outpath` is, and
// which writing the bulletin would lose: "the activity log", "the
// configuration file" (`cfg.config`) or "the state file", looked for in
// this order; none when it is none of them.
std::optional<std::string_view> bulletin_overwrites(const Config& cfg);

// Reads the configuration file `name` into `cfg`; a file that ends early
// leaves the fields of its missing lines as they were (a count line missing
// gives 90). Returns FileError::open when it cannot be opened; `err`, when
// given, then holds the errno. `lengths`, when given, gets the length of each
// line the file has, up to its 36th.
FileError read_config(Config& cfg, const std::string& name, int* err = nullptr, LineLengths* lengths = nullptr);
// The 36 lines of the configuration file of `cfg`, each ending in LF (a
// text-mode file writes CR LF).
std::string config_text(const Config& cfg);
// Writes `cfg` to `name` through a temporary file; `err` as above.
FileError write_config(const Config& cfg, const std::string& name, int* err = nullptr);

// Reads the state file's name into `name` (left as it is when the file holds
// no line); FileError::open and `err` as above when it cannot be opened.
FileError read_ini(std::string& name, int* err = nullptr);

// What became of one of the operations below: nothing failed, or what
// could not be done to which file, and why.
struct FileFailure {
    FileError error = FileError::none;
    std::string name;          // the file
    int err = 0;               // the errno; 0 when the system gave none
    std::string refused = {};  // why the program itself refused the file (TextWriter::refused), if it did
    FileId id = {};            // the file read, when nothing failed
    bool failed() const { return error != FileError::none; }
    // What a message says of it: the refusal, else the errno's reason.
    std::string reason() const;
};

// The operations on the record: the configuration file named by
// `cfg.config` read into it (as read_config reads, `lengths` too), the state file read into
// `cfg.config`, and `cfg.config` written to the state file in upper case (the
// record keeps the name so converted). The save dialog saves with
// write_config.
FileFailure load_config(Config& cfg, LineLengths* lengths = nullptr);
FileFailure load_ini(Config& cfg);
FileFailure save_ini(Config& cfg);

}  // namespace trelko
