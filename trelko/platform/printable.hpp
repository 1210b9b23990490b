// Text that comes from outside the program (an argument, a file name, a
// file's bytes, the environment) as a message may show it on a terminal:
// never a byte that the terminal would act on, and every byte told apart.
//
// - Bytes 1 to 31 and 127 are shown in caret notation ("^[" for ESC, "^?" for
//   DEL); byte 0, which only a file can hold, as "^@".
// - Valid UTF-8 stays as it is, except the C1 controls U+0080 to U+009F,
//   which terminals act on as well.
// - Each byte of a C1 control, and each byte that is not part of valid UTF-8
//   (a lone code page 437 byte, a cut or overlong sequence, a surrogate), is
//   shown as "\xNN" in upper-case hexadecimal.
// Every other byte, "\" and "^" among them, stays as it is: a DOS path keeps
// its backslashes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelko {

std::string printable(std::string_view bytes);

// The length of the character that begins `text` when it is valid UTF-8
// (the shortest form, no surrogate, at most U+10FFFF) and no control
// character (C0, DEL or C1); else 0, also for an empty `text`.
std::size_t utf8_text_length(std::string_view text);
// The code point of the character of `n` bytes (utf8_text_length) that
// begins `text`.
char32_t utf8_code_point(std::string_view text, std::size_t n);

// The code page 437 byte that shows `cp`: itself for printable ASCII, else
// the byte 128 to 255 of that glyph; -1 where code page 437 has none.
int cp437_byte_of(char32_t cp);

// Text typed in UTF-8 as code page 437 bytes, each character as its byte:
// nothing when `utf8` is not UTF-8 of printable characters, and nothing
// either where code page 437 lacks one of them, which `lacking` then holds
// (as UTF-8).
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string* lacking = nullptr);

}  // namespace trelko
