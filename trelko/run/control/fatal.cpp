#include "trelko/run/control/fatal.hpp"

#include "trelko/run/control/runscreen.hpp"

namespace trelko {

namespace {

[[noreturn]] void fail_file(Console& con, std::string_view what, const std::string& filename) {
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
    con.error_line("ERROR: " + std::string(what) + filename + ".");
    throw FatalStop{1};
}

}  // namespace

void fail_open(Console& con, const std::string& filename) {
    if (filename == kStateFile) showmenu(con);
    fail_file(con, "Unable to open: ", filename);
}

void fail_write(Console& con, const std::string& filename) { fail_file(con, "Unable to write: ", filename); }

void fail_no_data(Console& con) {
    con.stdout_write("\a");
    con.textattr(4);
    con.cputs("\n\rERROR: ");
    con.textcolor(7);
    con.cputs("No available data for output.\n\r");
    con.error_line("ERROR: No available data for output.");
    throw FatalStop{1};
}

void opn_file(Console& con, TextFile& fp, const std::string& filename, std::string_view mode) {
    if (!fp.open(filename, mode)) fail_open(con, filename);
}

void close_written(Console& con, TextFile& fp, const std::string& filename) {
    if (fp.close() != FileError::none) fail_write(con, filename);
}

void fail_search(Console& con) {
    con.stdout_write("Search Unsuccessful ...");
    throw FatalStop{1};
}

}  // namespace trelko
