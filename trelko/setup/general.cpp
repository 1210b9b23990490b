// The general setup form: local logins, pause, the two paths and the number
// of callers, one focus index moved over the five fields in one loop.
#include "trelko/platform/ascii.hpp"
#include "trelko/setup/palette.hpp"
#include "trelko/setup/screens.hpp"

namespace trelko {

namespace {

// The fields in focus order, and what a field routine answers besides the
// next field.
enum Field { kLocal, kPause, kActpath, kOutpath, kTotal, kFields };
constexpr int kClosed = -1;
constexpr int kNotMoved = -2;

// A path is shown in the 60 columns the editor gives it; a longer one read
// from a file is cut there so that it stays inside the box.
constexpr int kPathColumns = 60;

constexpr int kFocused = palette::kFocused;
constexpr int kUnfocused = palette::kFormValue;

constexpr Box kFormBox = {10,
                          4,
                          74,
                          14,
                          palette::kBlueBorderFg,
                          palette::kBlueBorderBg,
                          "General Setup Information",
                          palette::kBlueHeading,
                          11,
                          palette::kFormRule,
                          1};

// Where each field's value stands, in focus order, and where the count's
// note goes beside it.
struct Place {
    int x, y;
};
constexpr Place kValueAt[kFields] = {{43, 7}, {43, 8}, {13, 10}, {13, 12}, {43, 13}};
constexpr Place kNoteAt = {46, 13};

// The labels in the heading's column, each ending in its mark in column 41.
struct Label {
    int row;
    const char* text;
    const char* leader;
    const char* mark;
};
constexpr Label kLabels[] = {
    {7, "Include Local Logins", ".........", "?"},  {8, "Pause at end of bulletin", ".....", "?"},
    {9, "FULL Path to ACTIVITY.LOG", "....", ":"},  {11, "FULL Path for output BULLETIN", "", ":"},
    {13, "Number of Callers", "............", ":"},
};

void go_to_value(Console& con, int field) { con.gotoxy(kValueAt[field].x, kValueAt[field].y); }

void show_value(Kit& kit, const Config& cfg, int field, bool focused) {
    Console& con = kit.con();
    con.textattr(focused ? kFocused : kUnfocused);
    go_to_value(con, field);
    switch (field) {
        case kLocal: con.cprintf("%-4s", cfg.showlocal.c_str()); break;
        case kPause: con.cprintf("%-3s", cfg.pause.c_str()); break;
        case kActpath: con.cprintf("%-*.*s", kPathColumns, kPathColumns, cfg.actpath.c_str()); break;
        case kOutpath: con.cprintf("%-*.*s", kPathColumns, kPathColumns, cfg.outpath.c_str()); break;
        default: con.cprintf(focused ? "%-2ld" : "%-3ld", cfg.total); break;
    }
}

// Shows the field focused and reads its key into `key`. Esc closes the form
// and the arrows move the focus, whichever field has it.
int take_key(Kit& kit, const Config& cfg, int field, Key& key) {
    show_value(kit, cfg, field, true);
    key = kit.get_ch();
    // Esc by its code alone, as the form tests it.
    if (key.code == pckey::kEsc) return kClosed;
    if (key.is_extended(pckey::kUp) || key.is_extended(pckey::kDown)) {
        show_value(kit, cfg, field, false);
        return (field + (key.code == pckey::kUp ? kFields - 1 : 1)) % kFields;
    }
    return kNotMoved;
}

// The next field after this one, the value shown unfocused.
int leave(Kit& kit, const Config& cfg, int field) {
    show_value(kit, cfg, field, false);
    return (field + 1) % kFields;
}

// Space steps the word through `words`; a word that is none of them (an
// older file's "no") becomes the first. The first letter of a word, in
// either case, chooses it. Both keep the focus; any other character rings
// the bell and does nothing, and the keys that type none move on.
template <std::size_t N>
int toggle(Kit& kit, Config& cfg, std::string& value, int field, const char* const (&words)[N]) {
    Key key;
    if (const int moved = take_key(kit, cfg, field, key); moved != kNotMoved) return moved;
    // Space by its code alone: the extended flag is not tested.
    if (key.code == pckey::kSpace) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < N; ++i)
            if (value == words[i]) next = (i + 1) % N;
        value = words[next];
        return field;
    }
    if (!key.types_character()) return leave(kit, cfg, field);
    for (const char* word : words)
        if (key.printable() && upper_ascii(static_cast<char>(key.code)) == word[0]) {
            value = word;
            return field;
        }
    kit.bell();
    return field;
}

int show_local(Kit& kit, Config& cfg) {
    static const char* const words[] = {"YES", "NO", "ONLY"};
    return toggle(kit, cfg, cfg.showlocal, kLocal, words);
}

int getpause(Kit& kit, Config& cfg) {
    static const char* const words[] = {"YES", "NO"};
    return toggle(kit, cfg, cfg.pause, kPause, words);
}

// The line editor on a field whose old text may be longer than the room
// left in the box: the editor blanks one cell for every character of the old
// text and keeps that text only when the first key is Enter, so it is handed
// the text cut to `room` cells, and the whole text is kept on Enter. Esc
// keeps it too. Returns the key that ended the edit.
Key edit_within(Kit& kit, std::string& text, int x, int y, int maxchar, int room, Key first,
                Kit::Typing takes = Kit::any_printable) {
    std::string shown = text.substr(0, static_cast<std::size_t>(room));
    const Key last = kit.getstr(shown, palette::kFormEditFg, 0, x, y, maxchar, first, takes);
    if (!first.is(pckey::kEnter) && !last.is(pckey::kEsc)) text = shown;
    return last;
}

int getpath(Kit& kit, Config& cfg, std::string& path, int field) {
    Key key;
    if (const int moved = take_key(kit, cfg, field, key); moved != kNotMoved) return moved;
    const Place at = kValueAt[field];
    // Esc in the edit puts the path back as it was, and the focus stays.
    if (!key.extended && edit_within(kit, path, at.x, at.y, kPathColumns, kPathColumns, key).is(pckey::kEsc))
        return field;
    lower_ascii(path);
    return leave(kit, cfg, field);
}

int getactpath(Kit& kit, Config& cfg) { return getpath(kit, cfg, cfg.actpath, kActpath); }

int getoutpath(Kit& kit, Config& cfg) { return getpath(kit, cfg, cfg.outpath, kOutpath); }

bool is_digit_key(Key key) { return !key.extended && is_ascii_digit(static_cast<char>(key.code)); }

int getotal(Kit& kit, Config& cfg) {
    Key key;
    if (const int moved = take_key(kit, cfg, kTotal, key); moved != kNotMoved) return moved;
    // A count is typed in digits: any other key, before the edit or in it, is
    // ignored, but Enter (the count again from the text last read or typed)
    // and Backspace (an empty edit).
    if (!is_digit_key(key) && !key.is(pckey::kEnter) && !key.is(pckey::kBackspace)) return kTotal;
    // The count line as read may be long; the box's room ends at the column
    // before its right edge. Esc keeps the text and the count, with no check.
    const Place at = kValueAt[kTotal];
    if (edit_within(kit, cfg.string, at.x, at.y, 2, kFormBox.right - at.x, key, is_digit_key).is(pckey::kEsc))
        return kTotal;
    // Outside 1 to 90 the count becomes 90, and the note says so.
    const CallerCount count = read_count(cfg.string);
    cfg.total = count.total;
    if (!count.in_range) {
        kit.con().gotoxy(kNoteAt.x, kNoteAt.y);
        kit.con().textattr(palette::kBlueHeading);
        kit.con().cputs("(Maximum: 90)");
        return kTotal;
    }
    return leave(kit, cfg, kTotal);
}

void open_form(Kit& kit, const Config& cfg) {
    Console& con = kit.con();
    kit.open_box(kFormBox);
    for (const Label& label : kLabels) {
        con.gotoxy(kFormBox.content_left(), label.row);
        con.textattr(palette::kFormLabel);
        con.cputs(label.text);
        con.textattr(palette::kFormLeader);
        con.cputs(label.leader);
        con.textattr(palette::kFormLabel);
        con.cputs(label.mark);
    }

    // The values as they stand, unpadded.
    con.textattr(kUnfocused);
    go_to_value(con, kLocal);
    con.cputs(cfg.showlocal);
    go_to_value(con, kPause);
    con.cputs(cfg.pause);
    go_to_value(con, kActpath);
    con.cprintf("%.*s", kPathColumns, cfg.actpath.c_str());
    go_to_value(con, kOutpath);
    con.cprintf("%.*s", kPathColumns, cfg.outpath.c_str());
    go_to_value(con, kTotal);
    con.cprintf("%ld", cfg.total);

    kit.help_line({" ", palette::kArrows, " to move.  [SPACE] to Toggle.  [ESC] to exit."});
}

}  // namespace

void general_menu(Kit& kit, Config& cfg) {
    using Routine = int (*)(Kit&, Config&);
    static constexpr Routine fields[kFields] = {show_local, getpause, getactpath, getoutpath, getotal};

    open_form(kit, cfg);
    int field = kLocal;
    while (field != kClosed) field = fields[field](kit, cfg);
    kit.close_box(kFormBox);
}

}  // namespace trelko
