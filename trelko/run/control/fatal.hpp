// The fatal stops and the one routine through which files are opened.
//
// This is the low layer of the run control: the setup screens include it, and
// it includes nothing above the configuration store, whose failures it turns
// into the fatal stop. A fatal stop shows its message on the console (the bell,
// "ERROR: " in red, the message in light grey), says it in one line on
// standard error when no terminal shows the console, and throws FatalStop,
// which only the program's entry catches. Where a terminal shows the console
// (it has a presenter), a file's message is followed by a row that says why,
// and what to do where there is something to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"
#include "trelko/platform/messages.hpp"
#include "trelko/platform/textwriter.hpp"

namespace trelko {

// Thrown once a fatal error has been shown; main ends with `status`.
struct FatalStop {
    int status = 1;
};

inline constexpr std::string_view kProgramName = "kallobee";

// How kallobee words its lines on standard error; a file that could not be
// used: "kallobee: Unable to ACTION 'NAME': REASON" (ACTION "open", "write",
// "enter").
inline constexpr Voice kKallobee{kProgramName, "Unable to ", true};

// How the line on standard error tells of a file of a run, for the cron
// mail that has nothing else: what the file is to the run, where its name
// came from, the directory a relative name was looked up in, and what to do
// next. "kallobee: Unable to open the activity log 'logs/activity.log'
// (NOLOG.CFG, line 2) in /home/harbor/board: No such file or directory".
struct FileTold {
    std::string_view role = {};    // "the activity log"; empty: the line names the file alone
    std::string origin = {};       // "NOLOG.CFG, line 2"; empty for a name of the command line
    std::string hint = {};         // the next step, after the reason and "; "
    std::string_view action = {};  // in place of the console's ("write" for the bulletin)
};

// The line on standard error: "kallobee: Unable to ACTION ROLE 'NAME' (ORIGIN)
// in DIR: REASON; HINT", the directory only for a relative name that the
// system looked up (not one with a DOS drive letter, not one the program
// refused itself).
std::string told_line(std::string_view action, const std::string& filename, std::string_view reason,
                      const FileTold& told, bool looked_up = true);

// The configuration's own line of a path in it, for FileTold::origin:
// "NIGHTLY.CFG, line 2".
std::string config_line(const Config& cfg, std::size_t line);

// Opens `filename` into `fp` for writing with `mode` ("w" or "wt"). When
// the file cannot be opened: the bell, "ERROR: Unable to open: NAME." on row
// 14, and a FatalStop. A file that the writer refuses itself
// (TextWriter::refused: one of `kept`, another user's link) stops as one that
// cannot be written: "Unable to write: NAME.", with the refusal as the reason.
// (The log is opened by open_log, which leaves the stop to its caller.)
void opn_file(Console& con, TextWriter& fp, const std::string& filename, std::string_view mode,
              std::span<const KeptFile> kept = {}, const FileTold& told = {});

// Closes a file written through opn_file; when anything written was lost, the
// old file is left as it was and the run stops with "Unable to write: NAME.".
void close_written(Console& con, TextWriter& fp, const std::string& filename, const FileTold& told = {});

// Returns when the configuration store's operation did not fail; else stops
// as opn_file and close_written stop, `next` as for fail_open.
void stop_if_failed(Console& con, const FileFailure& failure, std::string_view next = {}, const FileTold& told = {});

// The state file read into `cfg.config` (load_ini), or the fatal stop. A
// missing one is made by `PROGRAM --init`, which a terminal shows under the
// message and the line on standard error names; `program` is the program
// as run here ("kallobee", or "kallobee -C DIR"). Returns the state file's
// identity.
FileId load_ini_or_stop(Console& con, Config& cfg, std::string_view program = kProgramName);

// The console shows what DOS showed; `reason` ("No such file or directory",
// "it is the activity log") is said on standard error, or, on a terminal, on
// the row under the message with a full stop, followed by two blanks and
// `next` when it is not empty. The cursor then stands at column 1 of the
// row after.
[[noreturn]] void fail_open(Console& con, const std::string& filename, std::string_view reason,
                            std::string_view next = {}, const FileTold& told = {}, bool looked_up = true);
[[noreturn]] void fail_write(Console& con, const std::string& filename, std::string_view reason,
                             const FileTold& told = {}, bool looked_up = true);

// What a run read when it found nothing to list, for the line on standard
// error: "No available data for output: 1 record read from 'activity.log',
// none accepted (1 rejected); 'kallobee --explain NIGHTLY.CFG' says why".
struct NothingListed {
    std::int64_t read = 0;  // records whose header line was read
    std::string log;        // the log's name as found on disk
    std::string explain;    // the command that says why ("kallobee --explain NIGHTLY.CFG")
};
[[noreturn]] void fail_no_data(Console& con, const NothingListed& what = {});

// "1 record", "N records".
std::string records(std::int64_t n);

}  // namespace trelko
