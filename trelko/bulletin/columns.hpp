// The columns of the caller box. One table of their titles, widths and
// cells drives the caller rows, the column bar, the legend and the filler
// rows; the inside of the box follows from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trelko/bulletin/style.hpp"
#include "trelko/logreader/record.hpp"

namespace trelko {

// Each later page is drawn over the first, whose frame and legend stay.
enum class Page : std::uint8_t { first, later };

// A caller's cells, each drawn after its separator, `width` characters.
void time_cell(Pen& pen, const Record& rec, std::size_t width, Page page);
void caller_cell(Pen& pen, const Record& rec, std::size_t width, Page page);
void speed_cell(Pen& pen, const Record& rec, std::size_t width, Page page);
void minutes_cell(Pen& pen, const Record& rec, std::size_t width, Page page);
// What the marks of the rows mean, the local call's line only where `locals`.
void legend_entries(Pen& pen, bool locals);

struct Column {
    std::string_view title;  // its heading in the column bar
    std::size_t width = 0;   // its characters between the separators
    bool dated = false;      // the heading shows the page's starting date after the title
    void (*cell)(Pen&, const Record&, std::size_t width, Page) = nullptr;
    void (*legend)(Pen&, bool locals) = nullptr;  // its cell of the legend; blank where none
};

// The speed right-aligned in five characters, and a blank.
inline constexpr std::size_t kSpeedWidth = 6;

inline constexpr std::array<Column, 4> kColumns = {{
    // The time between blanks.
    {.title = " On", .width = 1 + kOnWidth + 1, .cell = time_cell},
    // The new-user mark, the name and the location in brackets.
    {.title = " Name (From)   Starting Date: ",
     .width = 1 + kNameAndFromWidth + 2,
     .dated = true,
     .cell = caller_cell,
     .legend = legend_entries},
    {.title = " Baud", .width = kSpeedWidth, .cell = speed_cell},
    // The minutes right-aligned, and a blank.
    {.title = " Min", .width = kMinutesWidth + 1, .cell = minutes_cell},
}};

// The inside of the box: the columns and the separators between them.
inline constexpr std::size_t kBoxInside = [] {
    std::size_t inside = kColumns.size() - 1;
    for (const Column& c : kColumns) inside += c.width;
    return inside;
}();

// The box's separator, and its edges.
void separator(Pen& pen);

// The lines of the box, each from its left edge to the end of its last cell
// (the right edge is the caller's to draw).
void caller_cells(Pen& pen, const Record& rec, Page page);
// The titles of the columns, the page's starting date in the name column.
void column_bar(Pen& pen, std::string_view date, Page page);
void legend_cells(Pen& pen, bool locals);
// A row of blank cells, filling a later page.
void filler_cells(Pen& pen);

// A rule across the box, its ends included: its line under or over every
// column, and a tee at every separator.
struct Rule {
    Glyph left, line, tee, right;
};
void rule(Pen& pen, const Rule& r);

// A caller's cells as `style` draws them on the first page, a text a column.
using CallerCells = std::array<std::string, kColumns.size()>;
CallerCells compose(const Record& rec, const Style& style = kHostStyle);

}  // namespace trelko
