// ASCII case, as DOS knew it: only the letters a to z and A to Z have a
// case; every other byte, those above 127 too, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace trelko {

inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline void upper_ascii(std::string& s) {
    for (char& c : s) c = upper_ascii(c);
}
inline void lower_ascii(std::string& s) {
    for (char& c : s) c = lower_ascii(c);
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

}  // namespace trelko
