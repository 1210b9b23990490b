#include "trelko/run/control/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {

namespace {

// Moves the cursor to column 1 of the next row, unless the text just written
// filled its row and the cursor went there already.
void end_row(Console& con) {
    if (con.wherex() != 1) con.cputs("\n\r");
}

// The console's message, as DOS showed it: on row 14 under the run screen,
// "ERROR: " in red, the text in light grey, the name in yellow. On a
// terminal the row after the message (the name may wrap it onto more rows)
// says why, in light grey.
void show_file_message(Console& con, std::string_view what, const std::string& filename, std::string_view reason,
                       std::string_view next) {
    con.stdout_write("\a");
    con.gotoxy(1, 13);
    con.textattr(4);
    con.cputs("\nERROR: ");
    con.textcolor(7);
    con.cputs(what);
    con.textcolor(14);
    con.cputs(filename);
    con.textcolor(7);
    if (!con.presented()) {
        con.cputs(".\n\r");
        return;
    }
    con.cputs(".");
    end_row(con);
    con.textattr(7);
    con.cputs(reason);
    con.cputs(con.fatal_note());
    con.cputs(".");
    if (!next.empty()) {
        con.cputs("  ");
        con.cputs(next);
    }
    end_row(con);
}

}  // namespace

std::string records(std::int64_t n) { return n == 1 ? "1 record" : std::to_string(n) + " records"; }

std::string config_line(const Config& cfg, std::size_t line) {
    return printable(cfg.config) + ", line " + std::to_string(line + 1);
}

std::string told_line(std::string_view action, const std::string& filename, std::string_view reason,
                      const FileTold& told, bool looked_up) {
    if (told.role.empty() && told.hint.empty()) return kKallobee.unable(action, filename, reason);
    std::string message = "Unable to " + std::string(told.action.empty() ? action : told.action);
    if (!told.role.empty()) message += " " + std::string(told.role);
    message += " '" + printable(filename) + "'";
    if (!told.origin.empty()) message += " (" + told.origin + ")";
    if (looked_up && !filename.starts_with('/') && !has_drive_letter(filename)) {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) != nullptr) message += " in " + printable(here);
    }
    message += ": " + std::string(reason);
    if (!told.hint.empty()) message += "; " + told.hint;
    return kKallobee.line(message);
}

void fail_open(Console& con, const std::string& filename, std::string_view reason, std::string_view next,
               const FileTold& told, bool looked_up) {
    if (filename == kStateFile) showmenu(con);
    show_file_message(con, "Unable to open: ", filename, reason, next);
    con.error_line(told_line("open", filename, reason, told, looked_up));
    throw FatalStop{1};
}

void fail_write(Console& con, const std::string& filename, std::string_view reason, const FileTold& told,
                bool looked_up) {
    show_file_message(con, "Unable to write: ", filename, reason, {});
    con.error_line(told_line("write", filename, reason, told, looked_up));
    throw FatalStop{1};
}

void fail_no_data(Console& con, const NothingListed& what) {
    con.stdout_write("\a");
    con.textattr(4);
    con.cputs("\n\rERROR: ");
    con.textcolor(7);
    con.cputs("No available data for output.\n\r");
    std::string line = "No available data for output";
    if (!what.log.empty()) {
        const std::string log = "'" + printable(what.log) + "'";
        if (what.read == 0)
            line += ": no record in " + log;
        else
            line += ": " + records(what.read) + " read from " + log + ", none accepted (" + std::to_string(what.read) +
                    " rejected); '" + printable(what.explain) + "' says why";
    }
    con.error_line(kKallobee.line(line));
    throw FatalStop{1};
}

void opn_file(Console& con, TextWriter& fp, const std::string& filename, std::string_view mode,
              std::span<const KeptFile> kept, const FileTold& told) {
    if (fp.open(filename, mode, kept)) return;
    // A file the run reads cannot be opened as the bulletin, as DOS would
    // have had it; one the rules refuse cannot be written.
    if (fp.refused_kept()) fail_open(con, filename, fp.refused(), {}, told, false);
    if (!fp.refused().empty()) fail_write(con, filename, fp.refused(), told);
    stop_if_failed(con, {.error = FileError::open, .name = filename, .err = fp.error()}, {}, told);
}

void close_written(Console& con, TextWriter& fp, const std::string& filename, const FileTold& told) {
    if (fp.close() != FileError::none)
        stop_if_failed(con, {.error = FileError::write, .name = filename, .err = fp.error()}, {}, told);
}

void stop_if_failed(Console& con, const FileFailure& failure, std::string_view next, const FileTold& told) {
    switch (failure.error) {
        case FileError::none: return;
        case FileError::open: fail_open(con, failure.name, failure.reason(), next, told);
        case FileError::write: fail_write(con, failure.name, failure.reason(), told);
    }
}

FileId load_ini_or_stop(Console& con, Config& cfg, std::string_view program) {
    const FileFailure failure = load_ini(cfg);
    // No state file yet: on a terminal, the command that makes one; on
    // standard error the same, or -C to run where one is.
    const bool missing = failure.err == ENOENT;
    FileTold told{.role = "the state file"};
    if (missing) {
        told.hint = "'" + std::string(program) + " --init' makes one here";
        if (program == kProgramName) told.hint += ", or give -C DIR";
    }
    stop_if_failed(con, failure, missing ? "Run '" + std::string(program) + " --init' to make one." : std::string(),
                   told);
    return failure.id;
}

}  // namespace trelko
