// Texts from the BBS's files as a report shows them on a UTF-8 terminal:
// code page 437 as the viewer converts it, control bytes in caret notation
// (^[ for Esc, ^M for CR, ^? for 127), so that no control sequence reaches
// the sysop's terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelko {

std::string shown(std::string_view bytes);

// The same in double quotes.
std::string quoted(std::string_view bytes);

// The same for a line as read: without its line end.
std::string shown_line(std::string_view line);

// The edit distance of two texts, ASCII case ignored. A distance above
// `bound` comes out as bound + 1: the comparison stops once it is sure of
// that, which for texts of very different lengths is at once.
inline constexpr std::size_t kNoBound = static_cast<std::size_t>(-1) - 1;
std::size_t edit_distance_ignoring_case(std::string_view a, std::string_view b, std::size_t bound = kNoBound);

// The fewest edits that make `text` a part of `name`, ASCII case ignored: a
// typo in a part of a name shows as a small distance however long the name.
// Bounded as above.
std::size_t distance_within(std::string_view text, std::string_view name, std::size_t bound = kNoBound);

// The `count` names nearest to `text`, nearest first: by distance_within,
// then by the whole edit distance, then in the order of `names`, which is
// sorted. Each comparison stops once the name cannot come among them.
std::vector<std::string> nearest_names(std::string_view text, const std::vector<std::string>& names,
                                       std::size_t count = 3);

// Whether `text` holds `part`, ASCII case ignored (`part` given in lower case).
bool holds_ignoring_case(std::string_view text, std::string_view lower_part);

}  // namespace trelko
