#include "trelko/bulletin/bulletin.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <string_view>

#include "trelko/platform/cp437.hpp"

namespace trelko {

namespace {

using cp437::byte;
using cp437::kDarkShade;
using cp437::kLightShade;
using cp437::kLineHorizontal;
using cp437::kLineVertical;
using cp437::repeated;

// A framed line is 75 columns wide; inside its box stand the columns On,
// Name (From), Baud and Min, with a separator between each two.
constexpr std::size_t kLineWidth = 75;
constexpr std::size_t kColumnWidths[] = {7, 42, 6, 5};
// The columns inside the box's edges, their three separators included.
constexpr long kBoxInside = static_cast<long>(std::accumulate(std::begin(kColumnWidths), std::end(kColumnWidths),
                                                              std::size(kColumnWidths) - 1));

void opening(std::string& out) {
    out += repeated(2, kDarkShade);
    leftborder(out);
}

void closing(std::string& out) {
    rightborder(out);
    out += "@08@";
    out += cp437::text<kLightShade, kDarkShade>;
    out += '\n';
}

void sep(std::string& out) {
    out += "@1A@";
    out += byte(kLineVertical);
}

// Cells of a framed line, each behind its separator (the box's left edge
// before the first).
void cells(std::string& out, std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        sep(out);
        out += text;
    }
}

// The box's right edge after the last cell, and the line's closing.
void box_end(std::string& out) {
    sep(out);
    closing(out);
}

// The four columns of `fill`, with `between` at each separator.
void columns(std::string& out, char fill, char between) {
    for (std::size_t i = 0; i < std::size(kColumnWidths); ++i) {
        if (i > 0) out += between;
        out.append(kColumnWidths[i], fill);
    }
}

// A rule across the box from edge to edge: its ends, and its line with a
// tee over or under each separator.
void rule(std::string& out, std::uint8_t left, std::uint8_t line, std::uint8_t tee, std::uint8_t right) {
    out += "@1A@";
    out += byte(left);
    columns(out, byte(line), byte(tee));
    out += byte(right);
}

void shade_line(std::string& out) {
    out += repeated(kLineWidth, kDarkShade);
    out += '\n';
}

void header(std::string& out, const Config& cfg, const CallerTable& table) {
    out += "@CLS@@NOPAUSE@\x1B[H";
    out += "@08@";
    shade_line(out);
    // The top rule has no tees: its line runs on over the separators.
    opening(out);
    rule(out, cp437::kCornerTopLeft, kLineHorizontal, kLineHorizontal, cp437::kCornerTopRight);
    rightborder(out);
    out += "@08@" + repeated(2, kDarkShade) + "\n";
    opening(out);
    cells(out, {"@1E@" + centred_title(cfg.title_bar)});
    box_end(out);
    opening(out);
    rule(out, cp437::kDoubleLineLeftEnd, cp437::kDoubleLine, cp437::kDoubleLineTeeDown, cp437::kDoubleLineRightEnd);
    closing(out);
    infobar(out, table, 1);
}

void caller_row(std::string& out, const CallerTable& table, long n) {
    const CallerRow& row = table.row(n);
    if (n > 10) out += "@08@";
    opening(out);
    sep(out);
    out += ' ';
    out += row.caller;
    sep(out);
    const bool local = row.baud.size() > 1 && static_cast<unsigned char>(row.baud[1]) == kLineHorizontal;
    out += local ? "@1D@" : "@1F@";
    out += row.baud;
    sep(out);
    if (row.logged.size() < 4) out.append(4 - row.logged.size(), ' ');
    out += "@1F@";
    out += row.logged;
    if (n <= 10) {
        out += "@1A@ ";
        out += byte(kLineVertical);
        closing(out);
    } else {
        out += '\n';
    }
}

void filler_row(std::string& out) {
    out += "@08@";
    opening(out);
    sep(out);
    columns(out, ' ', byte(kLineVertical));
    out += '\n';
}

void first_page_end(std::string& out, const Config& cfg) {
    opening(out);
    cells(out, {"@3A@       "});
    sep(out);
    out += "@3A@ *@30@=New User   ";
    out += "@34@*@30@=Lost Carrier   ";
    out += legend_shows_local(cfg.showlocal) ? "@3D@" + repeated(4, kLineHorizontal) + "@30@=Local "
                                             : std::string(11, ' ');
    cells(out, {"@3A@      ", "@3A@     "});
    box_end(out);

    opening(out);
    rule(out, cp437::kCornerBottomLeft, kLineHorizontal, cp437::kLineTeeUp, cp437::kCornerBottomRight);
    closing(out);

    // The shadow under the box, columns 5 to 74, on the field of dark shades.
    out += repeated(4, kDarkShade) + repeated(kLineWidth - 5, kLightShade) + repeated(1, kDarkShade) + "\n";
    shade_line(out);
}

void page_turn(std::string& out, const CallerTable& table, long n) {
    out += "@08@*@PAUSE@\n \x1B[H\n\n\n\n";
    infobar(out, table, n);
}

}  // namespace

void leftborder(std::string& out) {
    out += "@01@";
    out += cp437::kBorderLeft;
}

void rightborder(std::string& out) {
    out += "@01@";
    out += cp437::kBorderRight;
}

std::string centred_title(const std::string& title) {
    const long len = static_cast<long>(title.size());
    const long p = std::max(0L, (kBoxInside - len) / 2);
    std::string out(static_cast<std::size_t>(p), ' ');
    out += title;
    out.append(static_cast<std::size_t>(p), ' ');
    if (2 * p + len < kBoxInside) out += ' ';
    return out;
}

void infobar(std::string& out, const CallerTable& table, long r) {
    opening(out);
    cells(out, {"@30@ On    ", "@30@ Name (From)   Starting Date: " + table.row(r).date + "    "});
    if (r >= 10) {
        out += '\n';
        return;
    }
    cells(out, {"@30@ Baud ", "@30@ Min "});
    box_end(out);
}

RunState run_state(const Config& cfg, std::int64_t available) {
    return {static_cast<long>(std::min<std::int64_t>(cfg.total, available)), cfg.total};
}

void writebull(const Config& cfg, const RunState& run, const CallerTable& table, ByteSink& fp,
               const WritingProgress& progress) {
    std::string out;
    header(out, cfg, table);
    const long total = run.total;
    for (long n = 1; n <= total; ++n) {
        if (progress) progress(n);
        caller_row(out, table, n);
        bool flag = n % 10 == 0 && n <= kMaxCallers;
        if (n == total && n > 10 && !flag) {
            while (n % 10 != 0) {  // blank the rest of the page
                ++n;
                filler_row(out);
            }
            flag = true;
        }
        if (!flag && n != total) continue;
        if (n <= 10) {
            first_page_end(out, cfg);
            if (n < total) page_turn(out, table, n);
        } else if (n < total) {
            out += "\n\n\n\n\n";
            page_turn(out, table, n);
        } else if (cfg.pause == "YES") {
            out += "\n\n\n\n\n@08@*@PAUSE@";
        } else {
            out += "@NOPAUSE@\n\n\n\n\n\n";
        }
        fp.write(out);
        out.clear();
    }
    fp.write(out);
}

}  // namespace trelko
