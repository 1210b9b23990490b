// The save dialog: the file name and the bulletin title, Alt-S writes the
// record to the named file, Esc leaves without writing.
#include <optional>
#include <string>
#include <string_view>

#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

constexpr Box kSaveBox = {.left = 4,
                          .top = 8,
                          .right = 73,
                          .bottom = 13,
                          .border_fg = palette::kBlueBorderFg,
                          .border_bg = palette::kBlueBorderBg,
                          .heading = "Save Configuration",
                          .heading_attr = palette::kBlueHeading,
                          .rule_left = 6,
                          .rule_attr = palette::kFormLabel};
// The two fields under the rule, each after its label.
constexpr int kNameRow = kSaveBox.content_top();
constexpr int kTitleRow = kNameRow + 1;
constexpr int kFieldColumn = 17;
// The name is typed in full, up to 12 characters, the extension too if the
// operator likes.
constexpr int kNameLetters = static_cast<int>(kConfigWidth);
constexpr int kTitleLetters = static_cast<int>(kTitleTypedWidth);
// Both fields are as wide as the title a file keeps, up to the box's border.
constexpr int kFieldWidth = static_cast<int>(kTitleWidth);
static_assert(kFieldColumn + kFieldWidth == kSaveBox.right);
constexpr std::string_view kHelp = " to move.  ALT-S to Save.  [ESC] to exit.";
constexpr std::string_view kNameRule = "A name is 1 to 8 letters or digits; .CFG is added.";

// How a field's turn ended.
enum class Turn { other_field, same_field, save, leave };

// The keys that end a field's turn before any edit: Alt-S saves, Esc leaves
// (by its code alone), the arrows move to the other field.
bool is_alt_s(Key key) { return key.is_extended(pckey::kAltS); }
bool is_esc(Key key) { return key.code == pckey::kEsc; }
bool is_arrow(Key key) { return key.is_extended(pckey::kUp) || key.is_extended(pckey::kDown); }

void help_text(Kit& kit) { kit.help_line({" ", palette::kArrows, kHelp}); }

struct SaveDialog {
    Kit& kit;
    Config& cfg;
    std::string orig_config;  // the name the file name field held when it took the focus
    bool save_flag = false;
    bool refused = false;  // row 24 says why a name was refused, until the next key

    Console& con() { return kit.con(); }

    void write_field(int row, int attr, const char* format, const std::string& text) {
        con().gotoxy(kFieldColumn, row);
        con().textattr(attr);
        con().cprintf(format, text.c_str());
    }
    // The text padded with blanks to `width` cells.
    void write_field(int row, int attr, int width, const std::string& text) {
        con().gotoxy(kFieldColumn, row);
        con().textattr(attr);
        con().cprintf("%-*s", width, text.c_str());
    }

    // A field's first key; the key after a refusal puts the help text back
    // before it acts.
    Key read_key() {
        const Key key = kit.get_ch();
        if (refused) {
            refused = false;
            help_text(kit);
            kit.blank_to_name_field();
        }
        return key;
    }

    // Whether the first key of a field's turn ends the dialog's loop, as it
    // does in either field: Alt-S to save, Esc to leave.
    std::optional<Turn> ends_loop(Key key) {
        if (is_alt_s(key)) {
            save_flag = true;
            return Turn::save;
        }
        if (is_esc(key)) return Turn::leave;
        return std::nullopt;
    }

    Turn get_fname() {
        orig_config = cfg.config;
        write_field(kNameRow, palette::kFocused, "%s", cfg.config);
        const Key key = read_key();
        if (const std::optional<Turn> end = ends_loop(key)) return *end;
        if (is_arrow(key)) {
            write_field(kNameRow, palette::kSaveField, kFieldWidth, cfg.config);
            return Turn::other_field;
        }
        // An ordinary key starts the editor with it; Enter first, or any
        // other extended key, edits nothing and keeps the name as it stands.
        if (key.extended || key.is(pckey::kEnter)) {
            write_field(kNameRow, palette::kSaveField, "%-12s", cfg.config);
            return Turn::other_field;
        }
        write_field(kNameRow, palette::kSaveNameBlank, "%s", std::string(kConfigWidth, ' '));
        std::string typed = cfg.config;
        // Esc in the edit puts the name back; the focus stays on it.
        if (kit.getstr(typed, palette::kEditFg, palette::kEditBg, kFieldColumn, kNameRow, kNameLetters, key)
                .is(pckey::kEsc))
            return Turn::same_field;
        const std::string_view name = without_config_extension(typed);
        if (!acceptable_config_name(name)) {
            // Refused out loud; the next key edits the name again, never the title.
            kit.bell();
            kit.show_notice(kNameRule);
            refused = true;
            write_field(kNameRow, palette::kSaveField, "%-12s", orig_config);
            return Turn::same_field;
        }
        cfg.config = config_file_name(name);
        write_field(kNameRow, palette::kSaveField, "%-12s", cfg.config);
        return Turn::other_field;
    }

    Turn get_title() {
        write_field(kTitleRow, palette::kFocused, kTitleLetters, cfg.title_bar);
        const Key key = read_key();
        if (const std::optional<Turn> end = ends_loop(key)) return *end;
        // An arrow only moves the focus; an ordinary key starts the editor
        // with it, and any other extended key edits nothing. Esc in the edit
        // puts the title back, and the focus stays.
        if (!key.extended && kit.getstr(cfg.title_bar, palette::kEditFg, palette::kEditBg, kFieldColumn, kTitleRow,
                                        kTitleLetters, key, Kit::cp437_text)
                                 .is(pckey::kEsc))
            return Turn::same_field;
        write_field(kTitleRow, palette::kSaveField, kFieldWidth, cfg.title_bar);
        return Turn::other_field;
    }
};

}  // namespace

bool save_record(Kit& kit, const Config& cfg) {
    const FileError error = write_config(cfg, cfg.config);
    if (error == FileError::none) return true;
    kit.show_file_error(error == FileError::open ? "Unable to open: " : "Unable to write: ", cfg.config);
    return false;
}

bool save(Kit& kit, Config& cfg) {
    Console& con = kit.con();
    kit.open_box(kSaveBox);
    con.textattr(palette::kFormLabel);
    con.gotoxy(kSaveBox.content_left(), kNameRow);
    con.cputs("File Name: ");
    con.gotoxy(kSaveBox.content_left(), kTitleRow);
    con.cputs("Title Bar: ");
    con.gotoxy(kFieldColumn, kTitleRow);
    con.textattr(palette::kSaveField);
    con.cputs(cfg.title_bar);
    help_text(kit);

    // Esc puts back the name that was current when the dialog opened, so that
    // the name kept is always that of a file that exists or was just written.
    const std::string opened_config = cfg.config;
    SaveDialog dialog{kit, cfg, cfg.config};
    bool on_name = true;  // the focus: the file name, or the title
    bool saved = false;
    while (!saved) {
        const Turn turn = on_name ? dialog.get_fname() : dialog.get_title();
        if (turn == Turn::other_field || turn == Turn::same_field) {
            if (turn == Turn::other_field) on_name = !on_name;
            continue;
        }
        if (turn == Turn::leave) {
            cfg.config = opened_config;
            break;
        }
        // Alt-S. A file that cannot be written is reported and the dialog
        // stays open: the record is as it was, and an old file of that name
        // is left as it was.
        saved = save_record(kit, cfg);
        dialog.save_flag = false;
    }
    kit.close_box(kSaveBox);
    return saved;
}

}  // namespace trelko
