#include "trelko/bulletin/bulletin.hpp"

#include <algorithm>

#include "trelko/bulletin/columns.hpp"

namespace trelko {

namespace {

// The shades either side of the box: two on the field, then the border of
// three, light to dark towards the box on its left.
constexpr std::size_t kFieldShades = 2;
constexpr std::size_t kBorderShades = 3;
// A framed line: the field's shades, the borders, the box's edges and its inside.
constexpr std::size_t kLineWidth = 2 * (kFieldShades + kBorderShades + 1) + kBoxInside;
static_assert(kLineWidth == 75);

Page page_of(long n) { return n <= kRowsPerPage ? Page::first : Page::later; }

void leftborder(Pen& pen) { pen << Colour::border << Glyph::light_shade << Glyph::medium_shade << Glyph::dark_shade; }

void rightborder(Pen& pen) { pen << Colour::border << Glyph::dark_shade << Glyph::medium_shade << Glyph::light_shade; }

void opening(Pen& pen) {
    pen.take(Colour::shade);
    pen.repeat(kFieldShades, Glyph::dark_shade);
    leftborder(pen);
}

void closing(Pen& pen) {
    rightborder(pen);
    pen << Colour::shade << Glyph::light_shade << Glyph::dark_shade << '\n';
}

// The end of a line of the box: on the first page its right edge and the
// frame; a later page stops inside the box.
void line_end(Pen& pen, Page page) {
    if (page == Page::later) {
        pen << '\n';
        return;
    }
    separator(pen);
    closing(pen);
}

void shade_line(Pen& pen) {
    pen.repeat(kLineWidth, Glyph::dark_shade);
    pen << '\n';
}

void column_bar_line(Pen& pen, const CallerTable& table, long r, Page page) {
    opening(pen);
    column_bar(pen, table.row(r).date, page);
    line_end(pen, page);
}

void header(Pen& pen, const Config& cfg, const CallerTable& table) {
    pen << PageCode::clear_screen << PageCode::no_pause << PageCode::cursor_home;
    pen << Colour::shade;
    shade_line(pen);
    // The top rule has no tees: its line runs on over the separators.
    opening(pen);
    rule(pen, {Glyph::corner_top_left, Glyph::horizontal, Glyph::horizontal, Glyph::corner_top_right});
    rightborder(pen);
    pen << Colour::shade;
    pen.repeat(kFieldShades, Glyph::dark_shade);
    pen << '\n';
    opening(pen);
    separator(pen);
    pen << Colour::title << centred_title(cfg.title_bar);
    line_end(pen, Page::first);
    opening(pen);
    rule(pen, {Glyph::double_left_end, Glyph::double_line, Glyph::double_tee_down, Glyph::double_right_end});
    closing(pen);
    column_bar_line(pen, table, 1, Page::first);
}

void caller_row(Pen& pen, const CallerTable& table, long n) {
    opening(pen);
    caller_cells(pen, table.row(n), page_of(n));
    line_end(pen, page_of(n));
}

void filler_row(Pen& pen) {
    opening(pen);
    filler_cells(pen);
    line_end(pen, Page::later);
}

void first_page_end(Pen& pen, const Config& cfg) {
    opening(pen);
    legend_cells(pen, legend_shows_local(cfg.showlocal));
    line_end(pen, Page::first);

    opening(pen);
    rule(pen, {Glyph::corner_bottom_left, Glyph::horizontal, Glyph::tee_up, Glyph::corner_bottom_right});
    closing(pen);

    // The shadow under the box, columns 5 to 74, on the field of dark shades.
    pen.repeat(kFieldShades + kBorderShades - 1, Glyph::dark_shade);
    pen.repeat(kLineWidth - (kFieldShades + kBorderShades), Glyph::light_shade);
    pen << Glyph::dark_shade << '\n';
    shade_line(pen);
}

// The pause under a full page; the next page is drawn from the fifth line
// down, over the first page's column bar.
void page_turn(Pen& pen, const CallerTable& table, long n) {
    pen << Colour::shade << '*' << PageCode::pause << "\n " << PageCode::cursor_home << "\n\n\n\n";
    column_bar_line(pen, table, n, Page::later);
}

// The end of the last page.
void last_page_end(Pen& pen, const Config& cfg) {
    if (cfg.pause == kYesWord) {
        pen << "\n\n\n\n\n" << Colour::shade << '*' << PageCode::pause;
    } else {
        pen << PageCode::no_pause << "\n\n\n\n\n\n";
    }
}

}  // namespace

std::string centred_title(const std::string& title) {
    const long inside = static_cast<long>(kBoxInside);
    const long len = static_cast<long>(title.size());
    const long p = std::max(0L, (inside - len) / 2);
    std::string out(static_cast<std::size_t>(p), ' ');
    out += title;
    out.append(static_cast<std::size_t>(p), ' ');
    if (2 * p + len < inside) out += ' ';
    return out;
}

RunState run_state(const Config& cfg, std::int64_t available) {
    return {static_cast<long>(std::min<std::int64_t>(cfg.total, available)), cfg.total};
}

void writebull(const Config& cfg, const RunState& run, const CallerTable& table, ByteSink& fp,
               const WritingProgress& progress, const Style& style) {
    std::string out;
    Pen pen(out, style);
    header(pen, cfg, table);
    const long total = run.total;
    for (long n = 1; n <= total; ++n) {
        if (progress) progress(n);
        caller_row(pen, table, n);
        bool page_full = n % kRowsPerPage == 0 && n <= kMaxCallers;
        if (n == total && n > kRowsPerPage && !page_full) {
            while (n % kRowsPerPage != 0) {  // blank the rest of the page
                ++n;
                filler_row(pen);
            }
            page_full = true;
        }
        if (!page_full && n != total) continue;
        if (page_of(n) == Page::first) {
            first_page_end(pen, cfg);
            if (n < total) page_turn(pen, table, n);
        } else if (n < total) {
            pen << "\n\n\n\n\n";
            page_turn(pen, table, n);
        } else {
            last_page_end(pen, cfg);
        }
        fp.write(out);
        out.clear();
    }
    fp.write(out);
}

}  // namespace trelko
