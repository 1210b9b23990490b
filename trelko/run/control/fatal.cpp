#include "trelko/run/control/fatal.hpp"

#include <cstring>

#include "trelko/platform/printable.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {

namespace {

// The console's message, as DOS showed it: on row 14 under the run screen,
// "ERROR: " in red, the text in light grey, the name in yellow.
void show_file_message(Console& con, std::string_view what, const std::string& filename) {
    con.stdout_write("\a");
    con.gotoxy(1, 13);
    con.textattr(4);
    con.cputs("\nERROR: ");
    con.textcolor(7);
    con.cputs(what);
    con.textcolor(14);
    con.cputs(filename);
    con.textcolor(7);
    con.cputs(".\n\r");
}

}  // namespace

std::string reason_of(int err) { return err == 0 ? std::string("Input/output error") : std::strerror(err); }

std::string unable_line(std::string_view action, const std::string& name, std::string_view reason) {
    return std::string(kProgramName) + ": Unable to " + std::string(action) + " '" + printable(name) +
           "': " + std::string(reason);
}

void fail_open(Console& con, const std::string& filename, std::string_view reason) {
    if (filename == kStateFile) showmenu(con);
    show_file_message(con, "Unable to open: ", filename);
    con.error_line(unable_line("open", filename, reason));
    throw FatalStop{1};
}

void fail_write(Console& con, const std::string& filename, std::string_view reason) {
    show_file_message(con, "Unable to write: ", filename);
    con.error_line(unable_line("write", filename, reason));
    throw FatalStop{1};
}

void fail_no_data(Console& con) {
    con.stdout_write("\a");
    con.textattr(4);
    con.cputs("\n\rERROR: ");
    con.textcolor(7);
    con.cputs("No available data for output.\n\r");
    con.error_line(std::string(kProgramName) + ": No available data for output");
    throw FatalStop{1};
}

void opn_file(Console& con, TextFile& fp, const std::string& filename, std::string_view mode) {
    if (!fp.open(filename, mode)) fail_open(con, filename, reason_of(fp.error()));
}

void close_written(Console& con, TextFile& fp, const std::string& filename) {
    if (fp.close() != FileError::none) fail_write(con, filename, reason_of(fp.error()));
}

}  // namespace trelko
