// The attributes of the setup screens (background x 16 + foreground), named
// once, and the code page 437 glyphs of their help texts.
#pragma once

#include <string_view>

#include "trelko/platform/cp437.hpp"

namespace trelko::palette {

// Shared by every screen.
inline constexpr int kCursorCell = 51;  // cyan on cyan: where the cursor is parked
inline constexpr int kTitleBar = 48;    // black on cyan, the clock too
inline constexpr int kShade = 8;        // dark grey on black: the shaded field, the shadows
inline constexpr int kStatusBar = 62;   // yellow on cyan
inline constexpr int kNameField = 53;   // magenta on cyan: the configuration name
inline constexpr int kHelpLine = 48;    // black on cyan, row 24 from column 2
inline constexpr int kFocused = 14;     // yellow on black: the focused field or entry
inline constexpr int kErrorWord = 52;   // red on cyan: "ERROR: " on the status line
inline constexpr int kLeaveScreen = 7;  // light grey on black, for the shell after the program

// The main menu's box: blue border on light grey.
inline constexpr int kMenuBorderFg = 1, kMenuBorderBg = 7;
inline constexpr int kMenuHeading = 126;  // yellow on light grey
inline constexpr int kMenuRule = 120;     // dark grey on light grey
inline constexpr int kMenuEntry = 112;    // black on light grey

// The general setup form and the save dialog: white border on blue.
inline constexpr int kBlueBorderFg = 15, kBlueBorderBg = 1;
inline constexpr int kBlueHeading = 30;    // yellow on blue
inline constexpr int kFormRule = 25;       // light blue on blue
inline constexpr int kFormLabel = 31;      // white on blue
inline constexpr int kFormLeader = 23;     // light grey on blue
inline constexpr int kFormValue = 27;      // light cyan on blue: a value not focused
inline constexpr int kFormEditFg = 11;     // light cyan on black while a value is edited
inline constexpr int kSaveField = 29;      // light magenta on blue: a field not focused
inline constexpr int kSaveNameBlank = 17;  // blue on blue: the name field blanked for an edit

// The exclusion list editors: white border on cyan.
inline constexpr int kCyanBorderFg = 15, kCyanBorderBg = 3;
inline constexpr int kListTitle = 62;  // yellow on cyan
inline constexpr int kListRule = 57;   // light blue on cyan
inline constexpr int kListEntry = 48;  // black on cyan

// The configuration file picker: yellow border on blue.
inline constexpr int kPickerBorderFg = 14, kPickerBorderBg = 1;
inline constexpr int kPickerRule = 27;  // light cyan on blue
inline constexpr int kPickerName = 31;  // white on blue

// The foreground and background of a text being edited: yellow on black.
inline constexpr int kEditFg = 14, kEditBg = 0;

// Glyphs of the help texts: the Up and Down arrows, and the Enter key drawn
// as a left-pointing triangle, a line and a corner.
inline constexpr std::string_view kArrows = cp437::text<cp437::kArrowUp, cp437::kArrowDown>;
inline constexpr std::string_view kEnterKey =
    cp437::text<cp437::kTriangleLeft, cp437::kLineHorizontal, cp437::kCornerBottomRight>;

}  // namespace trelko::palette
