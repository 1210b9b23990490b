// The save dialog: the file name and the bulletin title, Alt-S writes the
// record to the named file, Esc leaves without writing.
#include <string>

#include "trelko/setup/screens.hpp"

namespace trelko {

// Shows "ERROR: " and what failed with the file's name on the status line in
// the colours of the fatal message (red, the text, the name in yellow) over
// the status bar's cyan, and blanks the rest of the help text that stood
// there up to the name field. The screen that met the failure stays open.
void show_file_error(Kit& kit, const char* what, const std::string& filename) {
    Console& con = kit.con;
    con.stdout_write("\a");
    con.gotoxy(2, 24);
    con.textattr(52);
    con.cputs("ERROR: ");
    con.textattr(48);
    con.cputs(what);
    con.textattr(62);
    con.cputs(filename);
    con.textattr(48);
    con.cputs(".");
    con.textattr(62);
    while (con.wherey() == 24 && con.wherex() < 67) con.putch(' ');
}

namespace {

constexpr int kLeft = 4, kTop = 8, kRight = 73, kBottom = 13;
constexpr int kFieldColumn = 17;
constexpr int kNameRow = 11;
constexpr int kTitleRow = 12;
constexpr std::size_t kNameLetters = 8;  // the name before ".CFG"
constexpr std::size_t kTitleLetters = 55;

// A name is typed without its extension: letters and digits (and bytes above
// 126, which the line editor cannot type), no blank and no punctuation.
bool acceptable_name(const std::string& name) {
    if (name.empty()) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
            (c >= 123 && c <= 126))
            return false;
    }
    return true;
}

void upper_ascii(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// How a field's turn ended.
enum class Turn { other_field, save, leave };

struct SaveDialog {
    Kit& kit;
    Config& cfg;
    std::string orig_config;  // the name the file name field held when it took the focus
    int save_flag = 0;

    Console& con() { return kit.con; }

    void write_field(int row, int attr, const char* format, const std::string& text) {
        con().gotoxy(kFieldColumn, row);
        con().textattr(attr);
        con().cprintf(format, text.c_str());
    }

    Turn get_fname() {
        orig_config = cfg.config;
        write_field(kNameRow, 14, "%s", cfg.config);
        kit.get_ch();
        if (kit.ch == 31 && kit.control == 1) {
            save_flag = 1;
            return Turn::save;
        }
        if (kit.ch == 27) return Turn::leave;
        if ((kit.ch == 72 || kit.ch == 80) && kit.control == 1) {
            write_field(kNameRow, 29, "%-56s", cfg.config);
            return Turn::other_field;
        }
        // An ordinary key starts the editor with it; any other extended key
        // edits nothing, and the name is checked as it stands.
        if (kit.control == 0) {
            write_field(kNameRow, 17, "%s", std::string(12, ' '));
            kit.getstr(cfg.config, 14, 0, kFieldColumn, kNameRow, static_cast<int>(kNameLetters));
        }
        if (acceptable_name(cfg.config)) {
            cfg.config += ".CFG";
            upper_ascii(cfg.config);
        } else {
            cfg.config = orig_config;
        }
        write_field(kNameRow, 29, "%-12s", cfg.config);
        return Turn::other_field;
    }

    Turn get_title() {
        write_field(kTitleRow, 14, "%-55s", cfg.title_bar);
        kit.get_ch();
        if (kit.ch == 31 && kit.control == 1) {
            save_flag = 1;
            return Turn::save;
        }
        if (kit.ch == 27) return Turn::leave;
        // An arrow only moves the focus; an ordinary key starts the editor
        // with it, and any other extended key edits nothing.
        if (kit.control == 0)
            kit.getstr(cfg.title_bar, 14, 0, kFieldColumn, kTitleRow, static_cast<int>(kTitleLetters));
        write_field(kTitleRow, 29, "%-56s", cfg.title_bar);
        return Turn::other_field;
    }
};

}  // namespace

void save(Kit& kit, Config& cfg) {
    Console& con = kit.con;
    kit.save_screen(kLeft, kTop, kRight + 1, kBottom + 1);
    kit.drawpanel(kLeft, kTop, kRight, kBottom, 15, 1);
    con.gotoxy(6, 9);
    con.textattr(30);
    con.cputs("Save Configuration");
    con.gotoxy(6, 10);
    con.textattr(31);
    con.cputs(std::string(66, static_cast<char>(196)));
    con.gotoxy(6, 11);
    con.cputs("File Name: ");
    con.gotoxy(6, 12);
    con.cputs("Title Bar: ");
    con.gotoxy(kFieldColumn, kTitleRow);
    con.textattr(29);
    con.cputs(cfg.title_bar);
    con.gotoxy(2, 24);
    con.textattr(48);
    con.cprintf(" %c%c to move.  ALT-S to Save.  [ESC] to exit.", 24, 25);

    // Esc puts back the name that was current when the dialog opened, so that
    // the name kept is always that of a file that exists or was just written.
    const std::string opened_config = cfg.config;
    SaveDialog dialog{kit, cfg, cfg.config, 0};
    int focus = 0;  // 0 the file name, 1 the title
    for (;;) {
        const Turn turn = focus == 0 ? dialog.get_fname() : dialog.get_title();
        if (turn == Turn::other_field) {
            focus = 1 - focus;
            continue;
        }
        if (turn == Turn::leave) {
            cfg.config = opened_config;
            break;
        }
        // Alt-S. A file that cannot be written is reported and the dialog
        // stays open: the record is as it was, and an old file of that name
        // is left as it was.
        const FileError error = write_config(cfg, cfg.config);
        dialog.save_flag = 0;
        if (error == FileError::none) break;
        show_file_error(kit, error == FileError::open ? "Unable to open: " : "Unable to write: ", cfg.config);
    }
    kit.restore_screen(kLeft, kTop, kRight + 1, kBottom + 1);
}

}  // namespace trelko
