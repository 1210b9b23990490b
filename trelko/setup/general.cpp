// The general setup form: local logins, pause, the two paths and the number
// of callers. One table of its rows says where each stands, how its value is
// shown and what a key does on it; the focus moves over the rows in the
// table's order.
#include <cstddef>
#include <iterator>
#include <span>
#include <string>

#include "trelko/platform/ascii.hpp"
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

// A path is shown in the 60 columns the editor gives it; a longer one read
// from a file is cut there so that it stays inside the box.
constexpr int kPathColumns = 60;
// The count is typed in two digits; the note that it became 90 stands one
// column after them.
constexpr int kCountDigits = 2;

constexpr int kFocused = palette::kFocused;
constexpr int kUnfocused = palette::kFormValue;

constexpr Box kFormBox = {.left = 10,
                          .top = 4,
                          .right = 74,
                          .bottom = 14,
                          .border_fg = palette::kBlueBorderFg,
                          .border_bg = palette::kBlueBorderBg,
                          .heading = "General Setup Information",
                          .heading_attr = palette::kBlueHeading,
                          .rule_left = 11,
                          .rule_attr = palette::kFormRule,
                          .rows_kept_below_shadow = 1};

struct Place {
    int x, y;
};

// Where a key leaves the focus: on its row, on the next or the one before
// (the last row's next being the first), or the form closed.
enum class Move { stay, next, back, close };

struct Row;
using Edit = Move (*)(Kit& kit, Config& cfg, const Row& row, Key key);

// One row of the form.
struct Row {
    // The label in the heading's column on row `label_row`, then its leader
    // and its mark, which ends in column 41.
    int label_row;
    const char* label;
    const char* leader;
    const char* mark;
    Place value;  // where the value stands
    // The record's text the row edits; a row with a number shows that
    // number in its place (the count, which its text sets).
    std::string Config::*text;
    long Config::*number = nullptr;
    // The value is padded with blanks to these widths, focused and not (at
    // the form's opening it stands unpadded), and cut to `cut` characters
    // unless that is negative.
    int focused_width;
    int unfocused_width;
    int cut = -1;
    // What a key does on the row, Esc and the arrows aside, which every row
    // shares; a toggle's words.
    Edit edit;
    std::span<const char* const> words = {};
};

// The row's value in its place, padded to `width`; printf takes a negative
// precision as none, so that a row without a cut shows its whole text.
void show_value(Console& con, const Config& cfg, const Row& row, int width) {
    con.gotoxy(row.value.x, row.value.y);
    const std::string shown = row.number ? std::to_string(cfg.*row.number) : cfg.*row.text;
    con.cprintf("%-*.*s", width, row.cut, shown.c_str());
}

void show(Kit& kit, const Config& cfg, const Row& row, bool focused) {
    kit.con().textattr(focused ? kFocused : kUnfocused);
    show_value(kit.con(), cfg, row, focused ? row.focused_width : row.unfocused_width);
}

// Space steps the word through the row's words; a word that is none of them
// (an older file's "no") becomes the first. The first letter of a word, in
// either case, chooses it. Both keep the focus; any other character rings
// the bell and does nothing, and the keys that type none move on.
Move toggle(Kit& kit, Config& cfg, const Row& row, Key key) {
    std::string& value = cfg.*row.text;
    // Space by its code alone: the extended flag is not tested.
    if (key.code == pckey::kSpace) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < row.words.size(); ++i)
            if (value == row.words[i]) next = (i + 1) % row.words.size();
        value = row.words[next];
        return Move::stay;
    }
    if (!key.types_character()) return Move::next;
    for (const char* word : row.words)
        if (key.printable() && upper_ascii(static_cast<char>(key.code)) == word[0]) {
            value = word;
            return Move::stay;
        }
    kit.bell();
    return Move::stay;
}

// The line editor on a field whose old text may be longer than the room
// left in the box: the editor blanks one cell for every character of the old
// text and keeps that text only when the first key is Enter, so it is handed
// the text cut to `room` cells, and the whole text is kept on Enter. Esc
// keeps it too. Returns the key that ended the edit.
Key edit_within(Kit& kit, std::string& text, Place at, int maxchar, int room, Key first,
                Kit::Typing takes = Kit::any_printable) {
    std::string shown = text.substr(0, static_cast<std::size_t>(room));
    const Key last = kit.getstr(shown, palette::kFormEditFg, 0, at.x, at.y, maxchar, first, takes);
    if (!first.is(pckey::kEnter) && !last.is(pckey::kEsc)) text = shown;
    return last;
}

Move edit_path(Kit& kit, Config& cfg, const Row& row, Key key) {
    std::string& path = cfg.*row.text;
    // Esc in the edit puts the path back as it was, and the focus stays.
    if (!key.extended && edit_within(kit, path, row.value, kPathColumns, kPathColumns, key).is(pckey::kEsc))
        return Move::stay;
    lower_ascii(path);
    return Move::next;
}

bool is_digit_key(Key key) { return !key.extended && is_ascii_digit(static_cast<char>(key.code)); }

Move edit_count(Kit& kit, Config& cfg, const Row& row, Key key) {
    // A count is typed in digits: any other key, before the edit or in it, is
    // ignored, but Enter (the count again from the text last read or typed)
    // and Backspace (an empty edit).
    if (!is_digit_key(key) && !key.is(pckey::kEnter) && !key.is(pckey::kBackspace)) return Move::stay;
    // The count line as read may be long; the box's room ends at the column
    // before its right edge. Esc keeps the text and the count, with no check.
    std::string& text = cfg.*row.text;
    const int room = kFormBox.right - row.value.x;
    if (edit_within(kit, text, row.value, kCountDigits, room, key, is_digit_key).is(pckey::kEsc)) return Move::stay;
    // Outside 1 to 90 the count becomes 90, and the note says so.
    const CallerCount count = read_count(text);
    cfg.*row.number = count.total;
    if (!count.in_range) {
        kit.con().gotoxy(row.value.x + kCountDigits + 1, row.value.y);
        kit.con().textattr(palette::kBlueHeading);
        kit.con().cputs("(Maximum: 90)");
        return Move::stay;
    }
    return Move::next;
}

constexpr Row kRows[] = {
    {.label_row = 7,
     .label = "Include Local Logins",
     .leader = ".........",
     .mark = "?",
     .value = {43, 7},
     .text = &Config::showlocal,
     .focused_width = 4,
     .unfocused_width = 4,
     .edit = toggle,
     .words = kLocalLoginWords},
    {.label_row = 8,
     .label = "Pause at end of bulletin",
     .leader = ".....",
     .mark = "?",
     .value = {43, 8},
     .text = &Config::pause,
     .focused_width = 3,
     .unfocused_width = 3,
     .edit = toggle,
     .words = kPauseWords},
    {.label_row = 9,
     .label = "FULL Path to ACTIVITY.LOG",
     .leader = "....",
     .mark = ":",
     .value = {13, 10},
     .text = &Config::actpath,
     .focused_width = kPathColumns,
     .unfocused_width = kPathColumns,
     .cut = kPathColumns,
     .edit = edit_path},
    {.label_row = 11,
     .label = "FULL Path for output BULLETIN",
     .leader = "",
     .mark = ":",
     .value = {13, 12},
     .text = &Config::outpath,
     .focused_width = kPathColumns,
     .unfocused_width = kPathColumns,
     .cut = kPathColumns,
     .edit = edit_path},
    {.label_row = 13,
     .label = "Number of Callers",
     .leader = "............",
     .mark = ":",
     .value = {43, 13},
     .text = &Config::string,
     .number = &Config::total,
     .focused_width = kCountDigits,
     .unfocused_width = kCountDigits + 1,
     .edit = edit_count},
};
constexpr std::size_t kRowCount = std::size(kRows);

// Shows the row focused and reads a key. Esc closes the form and the arrows
// move the focus, whichever row has it; the row's own edit takes any other.
Move take_key(Kit& kit, Config& cfg, const Row& row) {
    show(kit, cfg, row, true);
    const Key key = kit.get_ch();
    // Esc by its code alone, as the form tests it.
    if (key.code == pckey::kEsc) return Move::close;
    if (key.is_extended(pckey::kUp)) return Move::back;
    if (key.is_extended(pckey::kDown)) return Move::next;
    return row.edit(kit, cfg, row, key);
}

void open_form(Kit& kit, const Config& cfg) {
    Console& con = kit.con();
    kit.open_box(kFormBox);
    for (const Row& row : kRows) {
        con.gotoxy(kFormBox.content_left(), row.label_row);
        con.textattr(palette::kFormLabel);
        con.cputs(row.label);
        con.textattr(palette::kFormLeader);
        con.cputs(row.leader);
        con.textattr(palette::kFormLabel);
        con.cputs(row.mark);
    }
    // The values as they stand, unpadded.
    con.textattr(kUnfocused);
    for (const Row& row : kRows) show_value(con, cfg, row, 0);

    kit.help_line({" ", palette::kArrows, " to move.  [SPACE] to Toggle.  [ESC] to exit."});
}

}  // namespace

void general_menu(Kit& kit, Config& cfg) {
    open_form(kit, cfg);
    for (std::size_t at = 0;;) {
        const Move move = take_key(kit, cfg, kRows[at]);
        if (move == Move::close) break;
        if (move == Move::stay) continue;
        // The row left is shown unfocused.
        show(kit, cfg, kRows[at], false);
        at = (at + (move == Move::back ? kRowCount - 1 : 1)) % kRowCount;
    }
    kit.close_box(kFormBox);
}

}  // namespace trelko
