// The markup a bulletin is written in: the text of each colour, glyph and
// page code. The page walk and the column table draw by these names alone,
// so that another format is another style over the same walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelko {

// The colours of the bulletin, by what each shows.
enum class Colour : std::uint8_t {
    border,               // the frame's shades beside the box
    shade,                // the field of shades the box stands on
    box,                  // the box's lines, separators and blanks
    title,                // the title
    text,                 // the time, the speed and the minutes
    name,                 // the name and the location
    brackets,             // the brackets around the location
    thousands,            // the "k" of a speed in thousands
    lost_carrier,         // the lost-carrier mark in the speed cell
    local,                // the line of a local call
    heading,              // the column bar and the legend's words
    legend,               // the legend's cells and its new-user mark
    legend_lost_carrier,  // the legend's lost-carrier mark
    legend_local,         // the legend's line of a local call
    count
};

enum class Glyph : std::uint8_t {
    light_shade,
    medium_shade,
    dark_shade,
    vertical,
    horizontal,
    corner_top_left,
    corner_top_right,
    corner_bottom_left,
    corner_bottom_right,
    tee_up,            // under a separator
    double_line,       // the rule under the title
    double_left_end,   // its ends
    double_right_end,  //
    double_tee_down,   // over a separator
    count
};

// What the host does between the pages.
enum class PageCode : std::uint8_t { clear_screen, pause, no_pause, cursor_home, count };

template <typename Name>
inline constexpr std::size_t kCountOf = static_cast<std::size_t>(Name::count);

struct Style {
    std::array<std::string_view, kCountOf<Colour>> colours{};
    std::array<std::string_view, kCountOf<Glyph>> glyphs{};  // each one character on the screen
    std::array<std::string_view, kCountOf<PageCode>> page_codes{};

    constexpr std::string_view operator[](Colour c) const { return colours[static_cast<std::size_t>(c)]; }
    constexpr std::string_view operator[](Glyph g) const { return glyphs[static_cast<std::size_t>(g)]; }
    constexpr std::string_view operator[](PageCode p) const { return page_codes[static_cast<std::size_t>(p)]; }
};

// The host's markup, the bulletin's own: @XX@ colour codes (background and
// foreground as two hex digits), code page 437 glyphs and the host's page
// codes.
extern const Style kHostStyle;

// Draws into a text through a style, counting the characters it shows.
class Pen {
public:
    Pen(std::string& out, const Style& style) : out_(out), style_(style) {}

    Pen& operator<<(std::string_view text) {
        out_ += text;
        drawn_ += text.size();
        return *this;
    }
    Pen& operator<<(char c) {
        out_ += c;
        ++drawn_;
        return *this;
    }
    Pen& operator<<(Colour c) {
        out_ += style_[c];
        colour_ = c;
        return *this;
    }
    Pen& operator<<(Glyph g) {
        out_ += style_[g];
        ++drawn_;
        return *this;
    }
    Pen& operator<<(PageCode p) {
        out_ += style_[p];
        return *this;
    }
    void repeat(std::size_t n, Glyph g) {
        for (std::size_t i = 0; i < n; ++i) *this << g;
    }
    void blanks(std::size_t n) {
        out_.append(n, ' ');
        drawn_ += n;
    }
    // `c`, unless what is drawn is in that colour already.
    void take(Colour c) {
        if (colour_ != c) *this << c;
    }
    // The characters shown so far: a cell that began at `start` is filled
    // with fill_to(start + width).
    std::size_t drawn() const { return drawn_; }
    void fill_to(std::size_t drawn) {
        if (drawn_ < drawn) blanks(drawn - drawn_);
    }
    const Style& style() const { return style_; }

private:
    std::string& out_;
    const Style& style_;
    std::size_t drawn_ = 0;
    Colour colour_ = Colour::count;  // none yet
};

}  // namespace trelko
