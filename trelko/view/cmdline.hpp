// The command line of kallobee-view: [OPTION]... BULLETIN, read in GNU order
// (platform/options.hpp): options may stand before or after the bulletin's
// name, and "--" ends them. Parsing reads and writes nothing: it gives the
// line, or the message of a wrong one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelko::view {

struct ViewLine {
    // --help or --version, whichever came first: the program says it and
    // ends, whatever else the line holds after it.
    bool help = false;
    bool version = false;
    bool dump = false;                 // --dump, and --plain
    bool plain = false;                // --plain
    bool captions = true;              // false: --no-prompt
    std::optional<std::string> html;   // --html FILE; "-" is standard output
    std::optional<std::string> ansi;   // --ansi FILE, as --html
    std::optional<std::string> ascii;  // --ascii FILE, as --html
    bool sauce = true;                 // false: --without-sauce
    std::optional<std::string> title;
    std::string bulletin;  // "-" is standard input

    // The FILE of --html, --ansi or --ascii, whichever was given: at most one is.
    const std::optional<std::string>& file() const { return html ? html : ansi ? ansi : ascii; }
};

// The line, or what is wrong with it: the message without the program's
// name and the "Try" line, getopt_long's own wording for what getopt would
// refuse, every word of the command line in it shown through printable().
struct ParsedViewLine {
    ViewLine line;
    std::optional<std::string> error;
};

// `args` as main has them: the program's name first.
ParsedViewLine parse_view_line(const std::vector<std::string>& args);

// The text of --help.
extern const std::string_view kViewHelp;

}  // namespace trelko::view
