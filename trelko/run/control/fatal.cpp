#include "trelko/run/control/fatal.hpp"

#include <cerrno>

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

void fail_open(Console& con, const std::string& filename, std::string_view reason, std::string_view next) {
    if (filename == kStateFile) showmenu(con);
    show_file_message(con, "Unable to open: ", filename, reason, next);
    con.error_line(kKallobee.unable("open", filename, reason));
    throw FatalStop{1};
}

void fail_write(Console& con, const std::string& filename, std::string_view reason) {
    show_file_message(con, "Unable to write: ", filename, reason, {});
    con.error_line(kKallobee.unable("write", filename, reason));
    throw FatalStop{1};
}

void fail_no_data(Console& con) {
    con.stdout_write("\a");
    con.textattr(4);
    con.cputs("\n\rERROR: ");
    con.textcolor(7);
    con.cputs("No available data for output.\n\r");
    con.error_line(kKallobee.line("No available data for output"));
    throw FatalStop{1};
}

void opn_file(Console& con, TextReader& fp, const std::string& filename) {
    if (fp.open(filename)) return;
    const std::string_view refused = refusal_reason(fp.refusal());
    fail_open(con, filename, refused.empty() ? reason_of(fp.error()) : std::string(refused));
}

void opn_file(Console& con, TextWriter& fp, const std::string& filename, std::string_view mode,
              std::span<const KeptFile> kept) {
    if (fp.open(filename, mode, kept)) return;
    // A file the run reads cannot be opened as the bulletin, as DOS would
    // have had it; one the rules refuse cannot be written.
    if (fp.refused_kept()) fail_open(con, filename, fp.refused());
    if (!fp.refused().empty()) fail_write(con, filename, fp.refused());
    stop_if_failed(con, {.error = FileError::open, .name = filename, .err = fp.error()});
}

void close_written(Console& con, TextWriter& fp, const std::string& filename) {
    if (fp.close() != FileError::none)
        stop_if_failed(con, {.error = FileError::write, .name = filename, .err = fp.error()});
}

void stop_if_failed(Console& con, const FileFailure& failure, std::string_view next) {
    switch (failure.error) {
        case FileError::none: return;
        case FileError::open: fail_open(con, failure.name, failure.reason(), next);
        case FileError::write: fail_write(con, failure.name, failure.reason());
    }
}

FileId load_ini_or_stop(Console& con, Config& cfg, std::string_view program) {
    const FileFailure failure = load_ini(cfg);
    // No state file yet: on a terminal, the command that makes one.
    stop_if_failed(con, failure,
                   failure.err == ENOENT ? "Run '" + std::string(program) + " --init' to make one." : std::string());
    return failure.id;
}

}  // namespace trelko
