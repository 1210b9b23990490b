/*
 * Builds the host's style at compile time, as three tables of text that a Pen indexes by enum
 * value while it draws. One function fills the tables, a second turns down any table with a gap,
 * and the result becomes the constant that writers use by default.
 */
#include "trelko/bulletin/style.hpp"

#include "trelko/platform/cp437.hpp"

namespace trelko {

namespace {

// Entries land by enum value, so the order of the calls is free; a name left out keeps an empty
// view.
constexpr Style host_style() {
    Style s;
    const auto colour = [&](Colour c, std::string_view code) { s.colours[static_cast<std::size_t>(c)] = code; };
    colour(Colour::border, "@01@");
    colour(Colour::shade, "@08@");
    colour(Colour::box, "@1A@");
    colour(Colour::title, "@1E@");
    colour(Colour::text, "@1F@");
    // The same code as the title's, yet a separate name: Pen::take compares names, so it would
    // write the code again between the two.
    colour(Colour::name, "@1E@");
    colour(Colour::brackets, "@17@");
    colour(Colour::thousands, "@1B@");
    colour(Colour::lost_carrier, "@14@");
    colour(Colour::local, "@1D@");
    colour(Colour::heading, "@30@");
    colour(Colour::legend, "@3A@");
    colour(Colour::legend_lost_carrier, "@34@");
    colour(Colour::legend_local, "@3D@");

    using namespace cp437;
    // Pen counts one character per glyph whatever its text's length, so cell widths hold for
    // longer encodings too.
    const auto glyph = [&](Glyph g, std::string_view text) { s.glyphs[static_cast<std::size_t>(g)] = text; };
    glyph(Glyph::light_shade, text<kLightShade>);
    glyph(Glyph::medium_shade, text<kMediumShade>);
    glyph(Glyph::dark_shade, text<kDarkShade>);
    glyph(Glyph::vertical, text<kLineVertical>);
    glyph(Glyph::horizontal, text<kLineHorizontal>);
    glyph(Glyph::corner_top_left, text<kCornerTopLeft>);
    glyph(Glyph::corner_top_right, text<kCornerTopRight>);
    glyph(Glyph::corner_bottom_left, text<kCornerBottomLeft>);
    glyph(Glyph::corner_bottom_right, text<kCornerBottomRight>);
    glyph(Glyph::tee_up, text<kLineTeeUp>);
    glyph(Glyph::double_line, text<kDoubleLine>);
    glyph(Glyph::double_left_end, text<kDoubleLineLeftEnd>);
    glyph(Glyph::double_right_end, text<kDoubleLineRightEnd>);
    glyph(Glyph::double_tee_down, text<kDoubleLineTeeDown>);

    const auto page = [&](PageCode p, std::string_view code) { s.page_codes[static_cast<std::size_t>(p)] = code; };
    page(PageCode::clear_screen, "@CLS@");
    page(PageCode::pause, "@PAUSE@");
    page(PageCode::no_pause, "@NOPAUSE@");
    // A terminal escape sequence, unlike the @ codes above; Pen leaves page codes out of its
    // count.
    page(PageCode::cursor_home, "\x1B[H");
    return s;
}

// Every name has its text.
constexpr bool complete(const Style& s) {
    for (std::string_view t : s.colours)
        if (t.empty()) return false;
    for (std::string_view t : s.glyphs)
        if (t.empty()) return false;
    for (std::string_view t : s.page_codes)
        if (t.empty()) return false;
    return true;
}
// A new enumerator without text stops the build here.
static_assert(complete(host_style()));

}  // namespace

// Constant initialisation makes it ready before any dynamic initialiser runs.
constinit const Style kHostStyle = host_style();

}  // namespace trelko
