/*
 * Turns the program's arguments into a ViewLine or the message of a wrong one, and holds the help
 * text. The words are first scanned against the option table, then the options found are copied
 * into the line in the order given, and only then are the errors looked at. The first check that
 * fails gives the message. Checks on how options combine come last, because they need the whole
 * line.
 */
#include "trelko/view/cmdline.hpp"

#include <span>

#include "trelko/platform/options.hpp"
#include "trelko/platform/printable.hpp"

namespace trelko::view {

namespace {

enum Option { kDump, kPlain, kHtml, kAnsi, kAscii, kWithoutSauce, kTitle, kNoPrompt, kHelp, kVersion };

// The id links an entry to its case in parse_view_line, so a new option needs an entry here, a
// case there and its lines in kViewHelp. A 0 stands where an option has no short letter.
constexpr KnownOption kOptions[] = {
    {kDump, 0, "dump"},
    {kPlain, 0, "plain"},
    {kHtml, 0, "html", Takes::argument},
    {kAnsi, 0, "ansi", Takes::argument},
    {kAscii, 0, "ascii", Takes::argument},
    {kWithoutSauce, 0, "without-sauce"},
    {kTitle, 0, "title", Takes::argument},
    {kNoPrompt, 0, "no-prompt"},
    {kHelp, 'h', "help"},
    {kVersion, 'V', "version"},
};

}  // namespace

// The limits on combining options told here are enforced in parse_view_line; a change to one needs
// the other.
const std::string_view kViewHelp =
    "Usage: kallobee-view [OPTION]... BULLETIN\n"
    "Show a BBS bulletin as a caller's 80 x 25 ANSI terminal shows it when the\n"
    "BBS plays it: its colour codes, screen macros and code page 437 characters,\n"
    "page by page. In the terminal any key goes on at a pause, and q or Esc ends;\n"
    "at the end of the bulletin a key ends. A BULLETIN of - is standard input.\n"
    "Options may stand before or after BULLETIN, and \"--\" ends them; a long\n"
    "option may be abbreviated to any beginning that no other one shares.\n"
    "\n"
    "  --dump         write each screen as it stands at a pause and at the end of\n"
    "                 the bulletin to standard output as UTF-8 text with ANSI\n"
    "                 colours, each followed by a separator line; no terminal needed\n"
    "  --plain        the same without colours (implies --dump)\n"
    "  --html FILE    write those screens as one standalone HTML page to FILE\n"
    "                 (- for standard output); a page holds at most 1000 screens\n"
    "  --ansi FILE    write those screens as one ANSI file to FILE (- for standard\n"
    "                 output): code page 437 in the 16 colours, 80 columns, for\n"
    "                 ANSI art tools, other BBS programs and callers' terminals;\n"
    "                 it ends with Ctrl-Z and a SAUCE record; no other output\n"
    "                 option goes with it\n"
    "  --without-sauce\n"
    "                 leave Ctrl-Z and the SAUCE record out of the ANSI file\n"
    "  --ascii FILE   write those screens as 7-bit ASCII text with CR LF line ends\n"
    "                 to FILE (- for standard output), for callers without ANSI;\n"
    "                 no other output option goes with it\n"
    "  --title TEXT   the page's or the ANSI file's title (else the bulletin's\n"
    "                 file name)\n"
    "  --no-prompt    leave the pause prompt out of the screens and the captions\n"
    "                 out of the dump and the page, for a web page\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the bulletin was shown or written, 1 when it cannot be\n"
    "read, the output cannot be written or the terminal hung up (or, without\n"
    "an output option, there is no terminal), 2 for a wrong command line.\n";

ParsedViewLine parse_view_line(const std::vector<std::string>& args) {
    // An empty list has no program name to skip, and subspan(1) of an empty span would be
    // undefined. The span only views the strings of `args`.
    const std::span<const std::string> words =
        args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);
    const ScannedWords scanned = scan_words(words, kOptions);

    ParsedViewLine parsed;
    ViewLine& line = parsed.line;
    // The last option that took a FILE, which may have taken the bulletin's name.
    std::string file_taken;
    // Kept for the "no bulletin named" message only. A later FILE option overwrites an earlier
    // one.
    const auto takes_file = [&](std::string_view option, const std::optional<std::string>& file) {
        file_taken = "'" + printable(file.value_or("")) + "' was taken as the FILE of " + std::string(option);
    };
    // Runs before scanned.error is looked at, so that a help or version option among those scanned
    // wins over an error. An option given twice keeps its last argument.
    for (const GivenOption& o : scanned.options) {
        if (o.id == kHtml) takes_file("--html", o.argument);
        if (o.id == kAnsi) takes_file("--ansi", o.argument);
        if (o.id == kAscii) takes_file("--ascii", o.argument);
        switch (o.id) {
            case kDump: line.dump = true; break;
            // Setting dump too lets the checks below treat --plain as --dump.
            case kPlain: line.dump = line.plain = true; break;
            case kHtml: line.html = o.argument; break;
            case kAnsi: line.ansi = o.argument; break;
            case kAscii: line.ascii = o.argument; break;
            case kWithoutSauce: line.sauce = false; break;
            case kTitle: line.title = o.argument; break;
            case kNoPrompt: line.captions = false; break;
            // Returns with no error set, even when no bulletin is named: "--help --version" sets
            // help alone.
            case kHelp: line.help = true; return parsed;
            case kVersion: line.version = true; return parsed;
        }
    }
    // Returns a copy of `parsed` with the line as filled so far, so a caller must look at error
    // before it uses the line.
    const auto wrong = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    if (scanned.error) return wrong(*scanned.error);
    // With "--html news.ans" alone, news.ans is the page's FILE and no operand is left; the
    // message then says which option took it.
    if (scanned.operands.empty())
        return wrong(file_taken.empty() ? "no bulletin named" : "no bulletin named (" + file_taken + ")");
    if (scanned.operands.size() > 1) return wrong("extra operand '" + printable(scanned.operands[1]) + "'");
    line.bulletin = scanned.operands.front();
    // An option given with an empty argument still holds a value, so it would otherwise pass for a
    // named file.
    if (line.html && line.html->empty()) return wrong("--html needs the name of the page to write");
    if (line.ansi && line.ansi->empty()) return wrong("--ansi needs the name of the file to write");
    if (line.ascii && line.ascii->empty()) return wrong("--ascii needs the name of the file to write");
    // This leaves at most one of the three FILE options set, which ViewLine::file() relies on.
    // --dump with --html FILE passes, as their outputs can go to different places.
    if ((line.ansi || line.ascii) && (line.dump || line.html || (line.ansi && line.ascii)))
        return wrong("--ansi and --ascii take no other output option");
    if (!line.sauce && !line.ansi) return wrong("--without-sauce goes with --ansi only");
    // An html that was not given compares unequal to "-", so --dump alone passes.
    if (line.dump && line.html == "-") return wrong("--dump and --html - cannot both write standard output");
    return parsed;
}

}  // namespace trelko::view
