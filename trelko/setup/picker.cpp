// The configuration file picker: the configuration files of the current
// directory in a window of ten rows that scrolls, and the one chosen loaded
// into the record.
#include <algorithm>
#include <string>
#include <vector>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr Box kPickerBox = {.left = 20,
                            .top = 5,
                            .right = 49,
                            .bottom = 18,
                            .border_fg = palette::kPickerBorderFg,
                            .border_bg = palette::kPickerBorderBg,
                            .heading = "Load Configuration",
                            .heading_attr = palette::kBlueHeading,
                            .rule_left = 22,
                            .rule_attr = palette::kPickerRule};
constexpr std::size_t kMaxFiles = 400;  // the picker lists at most 400 names
// The window of ten rows under the rule, from the heading's column.
constexpr int kWindowRows = 10;
constexpr int scrx = kPickerBox.content_left();
constexpr int kTopRow = kPickerBox.content_top();
constexpr int kBottomRow = kTopRow + kWindowRows - 1;

// A configuration file: a DOS name of at most 12 characters holding ".CFG".
// The directory gives names as they were made, in either case, and may give
// names no DOS name could be: one with a control character, whose line feed
// or carriage return would move the list's writing off its row.
bool is_config_name(const std::string& name) {
    if (name.size() > kConfigWidth) return false;
    for (const char ch : name)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) return false;
    std::string upper = name;
    upper_ascii(upper);
    return upper.find(kConfigExtension) != std::string::npos;
}

// Names in the order of their letters, ignoring ASCII case; names that
// differ only in case in byte order.
bool by_name(const std::string& a, const std::string& b) {
    std::string upper_a = a;
    std::string upper_b = b;
    upper_ascii(upper_a);
    upper_ascii(upper_b);
    return upper_a != upper_b ? upper_a < upper_b : a < b;
}

// Loads `name` into the record. The file is read into a copy, so that a file
// that cannot be opened leaves the record and `config` as they were.
bool load_chosen(Kit& kit, Config& cfg, const std::string& name) {
    Config loaded = cfg;
    loaded.config = name;
    if (read_config(loaded, name) != FileError::none) {
        kit.show_file_error("Unable to open: ", name);
        return false;
    }
    cfg = std::move(loaded);
    kit.show_config_name(cfg.config);
    return true;
}

}  // namespace

Picked load_cfg(Kit& kit, Config& cfg, DirSearch& dir) {
    Console& con = kit.con();
    kit.help_line({" ", palette::kArrows, " to move.  ", palette::kEnterKey, " to select.  [ESC] to exit"});
    kit.open_box(kPickerBox);

    // Every name is gathered before anything is drawn in the window. A
    // directory emptied while the program runs has nothing to list: the box
    // goes again before it was ever shown.
    std::string found;
    if (!dir.findfirst(found)) {
        kit.close_box(kPickerBox);
        return Picked::no_file;
    }
    std::vector<std::string> file_name;
    do {
        if (is_config_name(found)) file_name.push_back(found);
    } while (dir.findnext(found));
    // The directory's own order means nothing: by name, ignoring case.
    std::sort(file_name.begin(), file_name.end(), by_name);
    if (file_name.size() > kMaxFiles) file_name.resize(kMaxFiles);
    const int filecount = static_cast<int>(file_name.size());

    // Names are numbered from 1; past either end of the list a row is blank.
    auto put = [&](int row, int number, int attr) {
        const bool listed = number >= 1 && number <= filecount;
        con.gotoxy(scrx, row);
        con.textattr(attr);
        con.cprintf("%-12s", listed ? file_name[static_cast<std::size_t>(number - 1)].c_str() : "");
    };
    for (int tempy = kTopRow; tempy <= kBottomRow && tempy - kTopRow < filecount; ++tempy)
        put(tempy, tempy - kTopRow + 1, palette::kPickerName);

    // The current name and its row keep: row - 8 = current - the name on row 8.
    Picked picked = Picked::closed;
    int x = 1;
    int scry = kTopRow;
    constexpr int kName = palette::kPickerName;
    for (;;) {
        put(scry, x, palette::kFocused);
        const Key key = kit.get_ch();
        con.textattr(kName);
        // Enter and Esc by their codes alone, whatever the extended flag says.
        if (key.code == pckey::kEnter) {
            // With no configuration file listed there is nothing to load.
            if (filecount > 0 && load_chosen(kit, cfg, file_name[static_cast<std::size_t>(x - 1)])) {
                picked = Picked::loaded;
                break;
            }
            continue;
        }
        if (key.code == pckey::kEsc) break;
        if (!key.extended) continue;
        if (key.code == pckey::kUp && x > 1) {
            if (scry == kTopRow) {
                // Every name moves down one row; the one before comes in on row 8.
                for (int i = 0; i < kWindowRows - 1; ++i) put(kTopRow + 1 + i, x + i, kName);
            } else {
                put(scry, x, kName);
                --scry;
            }
            --x;
        } else if (key.code == pckey::kDown && x < filecount) {
            if (scry == kBottomRow) {
                // Every name moves up one row; the next comes in on row 17.
                for (int i = 0; i < kWindowRows - 1; ++i) put(kBottomRow - 1 - i, x - i, kName);
            } else {
                put(scry, x, kName);
                ++scry;
            }
            ++x;
        }
    }
    kit.close_box(kPickerBox);
    return picked;
}

}  // namespace trelko
