// Command lines read as GNU programs read them, whatever POSIXLY_CORRECT
// says, and with no state of the C library's getopt:
// - options and operands may stand in any order ("kallobee NIGHTLY.CFG -v" is
//   verbose), and "--" ends the options: every word after it is an operand,
//   as is "-" alone and an empty word;
// - short options may be run together ("-vj4"); one that takes an argument
//   takes the rest of its word, else the next word ("-j4", "-j 4");
// - a long option takes its argument after "=", or, when it must have one,
//   from the next word ("--jobs=4", "--jobs 4"); an optional argument is
//   taken only after "=";
// - a long option may be abbreviated to any beginning of its name that no
//   other option shares; an exact name always wins.
// The messages are getopt_long's, without the program's name, the words of
// the command line in them shown through printable().
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelko {

enum class Takes { nothing, argument, optional_argument };

struct KnownOption {
    int id;
    char letter;            // the short form, or 0
    std::string_view name;  // the long form without "--", or empty
    Takes takes = Takes::nothing;
};

struct GivenOption {
    int id;
    std::optional<std::string> argument;  // none for Takes::nothing, or an optional one left out
};

struct ScannedWords {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // in the order given
    // The first thing wrong; the options before it are in `options`, and
    // nothing after it was read, so `operands` may lack some.
    std::optional<std::string> error;
};

// Scans the words after the program's name.
ScannedWords scan_words(std::span<const std::string> words, std::span<const KnownOption> known);

}  // namespace trelko
