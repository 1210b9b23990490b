// The bulletin as a caller sees it: the bytes of a bulletin played into the
// virtual console as the host and the caller's ANSI terminal show them.
//
// "@XY@" with X and Y upper-case hexadecimal digits sets the attribute
// (background X, foreground Y); "@CLS@" clears the screen in the current
// attribute and homes the cursor; "@PAUSE@" stops the play with a prompt on
// the last row, which is taken away again before the play goes on;
// "@NOPAUSE@" shows nothing; ESC "[" "H" homes the cursor without clearing.
// CR returns to column 1, LF moves one row down in the same column (the screen
// scrolls at the bottom), and every other byte is a code page 437 character
// at the cursor, which moves right and wraps to the next row after column 80.
// What begins with "@" or ESC and is none of these is shown as it stands.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "trelko/platform/console.hpp"

namespace trelko::view {

// Why the play stopped: at a pause code, or at the end of the bytes.
enum class Stop { pause, end };

// What the host shows at a pause: this at column 1 of the last row, the rest
// of the row blank, all in light grey on black. The cursor stays where the
// bulletin left it.
inline constexpr std::string_view kPausePrompt = "Press any key to continue";
inline constexpr int kPromptAttr = 0x07;

class Player {
public:
    // Plays into `con` as it stands; the bytes must outlive the player.
    Player(Console& con, std::string_view bytes) : con_(con), bytes_(bytes) {}

    // Plays on to the next pause code, where it puts the prompt on the last
    // row and returns Stop::pause, or to the end of the bytes (Stop::end).
    // After a pause the prompt is first taken away: the row under it, the
    // cursor and the attribute come back as they were.
    Stop play();

    // Whether every byte has been played.
    bool finished() const { return pos_ >= bytes_.size(); }

private:
    // Acts on the code or sequence at pos_ and moves past it; false when
    // there is none there.
    bool code();
    void show_prompt();
    void take_prompt_away();

    Console& con_;
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool prompt_shown_ = false;
    std::array<std::uint8_t, 2 * Console::width> under_prompt_{};
    int saved_x_ = 1, saved_y_ = 1, saved_attr_ = 7;
};

// Plays the whole of `bytes` into `con` and hands each screen a caller stops
// at to `screen`: the screen at each pause, prompt and all, and the screen at
// the end, which is left out when the bytes end right at a pause (the caller
// saw it last at that pause). Stops early when `screen` returns false.
void play_screens(Console& con, std::string_view bytes,
                  const std::function<bool(const Console&, Stop)>& screen);

}  // namespace trelko::view
