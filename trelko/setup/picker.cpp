// The configuration file picker: the configuration files of the current
// directory in a window of ten rows that scrolls, and the one chosen loaded
// into the record.
#include <string>
#include <vector>

#include "trelko/platform/dirsearch.hpp"
#include "trelko/run/control/runscreen.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr int kLeft = 20, kTop = 5, kRight = 49, kBottom = 18;
constexpr std::size_t kMaxFiles = 400;  // the picker lists at most 400 names
constexpr int scrx = 22;        // the list's column
constexpr int kTopRow = 8;      // the window: rows 8 to 17
constexpr int kBottomRow = 17;

// A configuration file: a DOS name of at most 12 characters holding ".CFG".
// The directory gives names as they were made, in either case, and may give
// names no DOS name could be: one with a control character, whose line feed
// or carriage return would move the list's writing off its row.
bool is_config_name(const std::string& name) {
    if (name.size() > kConfigWidth) return false;
    for (const char ch : name)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) return false;
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find(".CFG") != std::string::npos;
}

// Loads `name` into the record. The file is read into a copy, so that a file
// that cannot be opened leaves the record and `config` as they were.
bool load_chosen(Kit& kit, Config& cfg, const std::string& name) {
    Config loaded = cfg;
    loaded.config = name;
    if (read_config(loaded, name) != FileError::none) {
        show_file_error(kit, "Unable to open: ", name);
        return false;
    }
    cfg = std::move(loaded);
    // The new name at the right end of the status line, last character in column 78.
    Console& con = kit.con;
    con.textattr(53);
    con.gotoxy(67, 24);
    con.cputs("           ");
    con.gotoxy(79 - static_cast<int>(cfg.config.size()), 24);
    con.cputs(cfg.config);
    return true;
}

}  // namespace

void load_cfg(Kit& kit, Config& cfg, DirSearch& dir) {
    Console& con = kit.con;
    con.gotoxy(2, 24);
    con.textattr(48);
    con.cprintf(" %c%c to move.  %c%c%c to select.  [ESC] to exit", 24, 25, 17, 196, 217);
    kit.save_screen(kLeft, kTop, kRight + 1, kBottom + 1);
    kit.drawpanel(kLeft, kTop, kRight, kBottom, 14, 1);
    con.gotoxy(22, 6);
    con.textattr(30);
    con.cputs("Load Configuration");
    con.gotoxy(22, 7);
    con.textattr(27);
    con.cputs(std::string(26, static_cast<char>(196)));

    // Every name is gathered before anything is drawn in the window.
    std::string found;
    if (!dir.findfirst(found)) {
        con.stdout_write("Search Unsuccessful ...");
        throw FatalStop{1};
    }
    std::vector<std::string> file_name;
    do {
        if (is_config_name(found)) file_name.push_back(found);
    } while (file_name.size() < kMaxFiles && dir.findnext(found));
    const int filecount = static_cast<int>(file_name.size());

    // Names are numbered from 1; past either end of the list a row is blank.
    auto put = [&](int row, int number, int attr) {
        const bool listed = number >= 1 && number <= filecount;
        con.gotoxy(scrx, row);
        con.textattr(attr);
        con.cprintf("%-12s", listed ? file_name[static_cast<std::size_t>(number - 1)].c_str() : "");
    };
    for (int tempy = kTopRow; tempy <= kBottomRow && tempy - kTopRow < filecount; ++tempy)
        put(tempy, tempy - kTopRow + 1, 31);

    // The current name and its row keep: row - 8 = current - the name on row 8.
    int x = 1;
    int scry = kTopRow;
    for (;;) {
        put(scry, x, 14);
        kit.get_ch();
        con.textattr(31);
        if (kit.ch == 13) {
            // With no configuration file listed there is nothing to load.
            if (filecount > 0 && load_chosen(kit, cfg, file_name[static_cast<std::size_t>(x - 1)])) break;
            continue;
        }
        if (kit.ch == 27) break;
        if (kit.control != 1) continue;
        if (kit.ch == 72 && x > 1) {
            if (scry == kTopRow) {
                // Every name moves down one row; the one before comes in on row 8.
                for (int i = 0; i < 9; ++i) put(kTopRow + 1 + i, x + i, 31);
            } else {
                put(scry, x, 31);
                --scry;
            }
            --x;
        } else if (kit.ch == 80 && x < filecount) {
            if (scry == kBottomRow) {
                // Every name moves up one row; the next comes in on row 17.
                for (int i = 0; i < 9; ++i) put(kBottomRow - 1 - i, x - i, 31);
            } else {
                put(scry, x, 31);
                ++scry;
            }
            ++x;
        }
    }
    kit.restore_screen(kLeft, kTop, kRight + 1, kBottom + 1);
}

}  // namespace trelko
