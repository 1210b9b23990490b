// The keys of the PC keyboard, as the console gives them: an ordinary key
// as its character code, an extended key (arrows, function keys, Alt with a
// letter) as a zero followed by a second code. These are the codes every
// screen, the terminal's key reader and the tests speak.
#pragma once

namespace trelko {

// One key read: its code (an ordinary key's character, sign-extended from a
// char as the PC's key reading gave it; an extended key's second code) and
// whether it was an extended key.
struct Key {
    int code = 0;
    bool extended = false;

    bool operator==(const Key&) const = default;
    // An ordinary key that types an ASCII character into a text field.
    bool printable() const { return !extended && code >= 32 && code <= 126; }
    // A character beyond ASCII, as its code page 437 byte (128 to 255, which
    // the signed code holds as -128 to -1).
    bool beyond_ascii() const { return !extended && code < 0; }
    // A character typed: printable ASCII, a code page 437 byte beyond it, or
    // one that code page 437 has no byte for.
    bool types_character() const;
    bool is(int ordinary) const { return !extended && code == ordinary; }
    bool is_extended(int second) const { return extended && code == second; }
};

namespace pckey {

// Ordinary keys.
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;

// Second codes of extended keys.
inline constexpr int kShiftTab = 15;
inline constexpr int kAltS = 31;
inline constexpr int kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kCentre = 76;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kShiftF1 = 84;  // Shift-F1 to Shift-F10 are 84 to 93
inline constexpr int kF11 = 133;     // F11 and F12 are 133 and 134
// The second code given for a key the PC keyboard has no code for (Alt with
// any key but S, Ctrl-@): one that no screen acts on.
inline constexpr int kOtherKey = 3;
// The second code given for a character typed that code page 437 has no
// byte for: no field can store it, and the line editor rings the bell.
inline constexpr int kNoGlyph = 2;

}  // namespace pckey

inline bool Key::types_character() const {
    return printable() || beyond_ascii() || (extended && code == pckey::kNoGlyph);
}
}  // namespace trelko
