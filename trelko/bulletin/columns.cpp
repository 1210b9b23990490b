#include "trelko/bulletin/columns.hpp"

#include "trelko/platform/cp437.hpp"

namespace trelko {

namespace {

// A local call shows four lines where the speed stands, and the legend shows them.
constexpr std::size_t kLocalLine = 4;
// The speed is right-aligned in the cell before its closing blank.
constexpr std::size_t kSpeedShown = kSpeedWidth - 1;

// The speed cell's characters before its "k" and its closing blank, in
// `room` where they are aligned. A speed cut to fewer than two characters
// stands as it is: the cell is that much shorter, as it always was.
std::string_view speed_text(const Record& rec, std::array<char, kSpeedShown>& room) {
    switch (rec.speed_form) {
        case SpeedForm::none: return "     ";
        case SpeedForm::too_long: return " ????";
        case SpeedForm::thousands: return rec.speed;
        case SpeedForm::given: break;
    }
    const std::string_view speed = rec.speed;
    if (speed.size() < 2 || speed.size() > kSpeedShown) return speed;
    room.fill(' ');
    speed.copy(room.data() + kSpeedShown - speed.size(), speed.size());
    return {room.data(), room.size()};
}

// The first character of the speed cell, or the lost-carrier mark in its place.
void speed_start(Pen& pen, const Record& rec, char first) {
    if (rec.lost_carrier)
        pen << Colour::lost_carrier << '*' << Colour::text;
    else
        pen << first;
}

}  // namespace

void time_cell(Pen& pen, const Record& rec, std::size_t width, Page) {
    const std::size_t start = pen.drawn();
    pen << ' ' << Colour::text << rec.on;
    pen.fill_to(start + width - 1);
    pen << Colour::box << ' ';
}

void caller_cell(Pen& pen, const Record& rec, std::size_t width, Page) {
    const std::size_t start = pen.drawn();
    pen << (rec.newuser ? '*' : ' ') << Colour::name << rec.name << Colour::brackets << '(' << Colour::name << rec.from
        << Colour::brackets << ')';
    pen.fill_to(start + width);
}

void speed_cell(Pen& pen, const Record& rec, std::size_t, Page) {
    if (rec.local) {
        pen << (rec.lost_carrier ? Colour::text : Colour::local);
        speed_start(pen, rec, ' ');
        pen.repeat(kLocalLine, Glyph::horizontal);
        pen << ' ';
        return;
    }
    std::array<char, kSpeedShown> room;
    const std::string_view text = speed_text(rec, room);
    // A speed whose second character is the byte of that line (a log may
    // hold it) takes the local call's colour too: the bulletin always told a
    // local call by that byte.
    const bool as_local = !rec.lost_carrier && text.size() > 1 && text[1] == cp437::byte(cp437::kLineHorizontal);
    pen << (as_local ? Colour::local : Colour::text);
    if (!text.empty()) {
        speed_start(pen, rec, text[0]);
        pen << text.substr(1);
    } else if (rec.lost_carrier) {  // the closing blank is the first character
        speed_start(pen, rec, ' ');
        return;
    }
    if (rec.speed_form == SpeedForm::thousands) pen << Colour::thousands << 'k';
    pen << ' ';
}

void minutes_cell(Pen& pen, const Record& rec, std::size_t width, Page page) {
    // On a later page the row stops after the minutes: the blank and the
    // edge after them stay as the first page drew them.
    const std::size_t start = pen.drawn();
    pen.fill_to(start + width - 1 - rec.time_online.size());
    pen << Colour::text << rec.time_online;
    if (page == Page::first) pen << Colour::box << ' ';
}

void legend_entries(Pen& pen, bool locals) {
    pen << " *" << Colour::heading << "=New User   " << Colour::legend_lost_carrier << '*' << Colour::heading
        << "=Lost Carrier   ";
    if (!locals) return;
    pen << Colour::legend_local;
    pen.repeat(kLocalLine, Glyph::horizontal);
    pen << Colour::heading << "=Local ";
}

void separator(Pen& pen) {
    // The box's colour only where the cell before left another: after the
    // time and after the minutes, which end in it, the line stands alone.
    pen.take(Colour::box);
    pen << Glyph::vertical;
}

void caller_cells(Pen& pen, const Record& rec, Page page) {
    for (const Column& c : kColumns) {
        separator(pen);
        c.cell(pen, rec, c.width, page);
    }
}

void column_bar(Pen& pen, std::string_view date, Page page) {
    for (const Column& c : kColumns) {
        separator(pen);
        pen << Colour::heading << c.title;
        // Blanks as if the date had its full width: a shorter one (of a
        // short line) leaves the heading short.
        if (c.dated) pen << date;
        pen.blanks(c.width - c.title.size() - (c.dated ? kDateWidth : 0));
        // A later page's bar goes as far as its starting date; the rest
        // stays as the first page drew it.
        if (c.dated && page == Page::later) return;
    }
}

void legend_cells(Pen& pen, bool locals) {
    for (const Column& c : kColumns) {
        separator(pen);
        const std::size_t start = pen.drawn();
        pen << Colour::legend;
        if (c.legend != nullptr) c.legend(pen, locals);
        pen.fill_to(start + c.width);
    }
}

void filler_cells(Pen& pen) {
    for (const Column& c : kColumns) {
        separator(pen);
        pen.blanks(c.width);
    }
}

void rule(Pen& pen, const Rule& r) {
    pen << Colour::box << r.left;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (i > 0) pen << r.tee;
        pen.repeat(kColumns[i].width, r.line);
    }
    pen << r.right;
}

CallerCells compose(const Record& rec, const Style& style) {
    CallerCells cells;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        Pen pen(cells[i], style);
        kColumns[i].cell(pen, rec, kColumns[i].width, Page::first);
    }
    return cells;
}

}  // namespace trelko
