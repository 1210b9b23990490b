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
//
// The bytes come a piece at a time, so that a bulletin of any size is played
// in the memory of one piece: the player keeps only the few bytes of a code
// that a piece ends inside. How the bytes are cut into pieces changes nothing
// of what is shown.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "trelko/platform/console.hpp"

namespace trelko::view {

// Why the play stopped: at a pause code, at the end of the bytes, or (only
// from Player::play) because it needs the next piece to go on.
enum class Stop { pause, end, more };

// What the host shows at a pause: this at column 1 of the last row, the rest
// of the row blank, all in light grey on black. The cursor stays where the
// bulletin left it.
inline constexpr std::string_view kPausePrompt = "Press any key to continue";
inline constexpr int kPromptAttr = 0x07;

// What the viewer shows on a terminal at the end of a bulletin that does not
// end at a pause, where the host would go on with its menu: at column 1 of
// the last row, over whatever stands there, black on light grey; the rest of
// the row and the cursor stay as the bulletin left them.
inline constexpr std::string_view kEndNotice = "End of bulletin: any key ends.";
inline constexpr int kEndNoticeAttr = 0x70;
void show_end_notice(Console& con);

class Player {
public:
    // Plays into `con` as it stands the bytes given by feed. Without
    // `prompt`, a pause stops the play as well but shows nothing.
    explicit Player(Console& con, bool prompt = true) : con_(con), prompt_(prompt) {}
    // All of `bytes` at once, and no more after them.
    Player(Console& con, std::string_view bytes, bool prompt = true) : Player(con, prompt) {
        feed(bytes);
        end_of_bytes();
    }

    // The next piece of the bulletin, and that no more comes.
    void feed(std::string_view piece);
    void end_of_bytes() { ended_ = true; }

    // Plays on to the next pause code, where it puts the prompt on the last
    // row and returns Stop::pause; to the end of the bytes once no more come
    // (Stop::end); or until it needs the next piece (Stop::more). After a
    // pause the prompt is first taken away: the row under it, the cursor and
    // the attribute come back as they were.
    Stop play();

    // Whether every byte has been played and no more come.
    bool finished() const { return ended_ && pos_ >= bytes_.size(); }
    // Whether every byte given has been played but more may come.
    bool wants_bytes() const { return !ended_ && pos_ >= bytes_.size(); }

private:
    // Acts on the code or sequence at pos_ and moves past it; false when
    // there is none there.
    bool code();
    void show_prompt();
    void take_prompt_away();

    Console& con_;
    bool prompt_;
    std::string bytes_;  // the bytes given and not yet dropped
    std::size_t pos_ = 0;
    bool ended_ = false;
    bool prompt_shown_ = false;
    std::array<std::uint8_t, 2 * Console::width> under_prompt_{};
    int saved_x_ = 1, saved_y_ = 1, saved_attr_ = 7;
};

// Where a bulletin's bytes come from: puts the next piece in `piece` and
// returns true, or returns false at the end.
using Source = std::function<bool(std::string& piece)>;

// What a caller stops at, handed to a function that returns false to end the
// play there: the screen at each pause, prompt and all, and the screen at the
// end, which is left out when the bytes end right at a pause (the caller saw
// it last at that pause).
using ScreenStop = std::function<bool(const Console&, Stop)>;

// Plays the whole bulletin into `con`, each screen handed on as soon as it
// stands (at a pause, before the bytes after it are asked for, unless they
// were read already).
void play_screens(Console& con, const Source& source, const ScreenStop& screen, bool prompt = true);
void play_screens(Console& con, std::string_view bytes, const ScreenStop& screen, bool prompt = true);

// The bulletin shown on `con` a screen at a time, as a caller goes through
// it, with the keys of `con`: at a pause any key goes on and q, Q or Esc
// ends; at the end the end notice stands (unless the bulletin ended at a
// pause, whose key ended it) until any key. An extended key is one key.
void page_through(Console& con, const Source& source);

}  // namespace trelko::view
