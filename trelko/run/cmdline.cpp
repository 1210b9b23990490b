/*
 * Turns the words of the command line into a CommandLine in two steps: scan_words sorts them into
 * options and operands by the table, then parse_command_line copies the options in the order given
 * and checks how the operands fit them. The first thing wrong ends the parse and comes back as a
 * message in `error`. The other functions build the help, version and verbose texts as strings.
 * Nothing here prints or exits.
 */
#include "trelko/run/cmdline.hpp"

#include <span>

#include "trelko/platform/options.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"

#ifndef KALLOBEE_VERSION
// Must be a string literal when the build defines it, since version_text() joins it to its
// neighbours by placing them side by side.
#define KALLOBEE_VERSION "unknown"
#endif

namespace trelko {

namespace {

// These ids tie the table to the switch in parse_command_line. The switch has no default, so an id
// without a case there would be accepted and then do nothing.
enum Option { kHelp, kVersion, kVerbose, kDirectory, kJobs, kInit, kExplain };

// A 0 in place of the letter marks an option that has only its long name.
constexpr KnownOption kOptions[] = {
    {kHelp, 'h', "help"},
    {kVersion, 'V', "version"},
    {kVerbose, 'v', "verbose"},
    {kDirectory, 'C', "directory", Takes::argument},
    {kJobs, 'j', "jobs", Takes::argument},
    {kInit, 0, "init", Takes::optional_argument},
    {kExplain, 0, "explain", Takes::optional_argument},
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    // An empty `args` is handled apart because subspan(1) of an empty span is undefined. The span
    // only views `args` and copies no word.
    const std::span<const std::string> words =
        args.empty() ? std::span<const std::string>() : std::span<const std::string>(args).subspan(1);
    const ScannedWords scanned = scan_words(words, kOptions);

    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    // The options before the scanner's first error come before it on the
    // command line, so a wrong value among them is the first thing wrong.
    for (const GivenOption& o : scanned.options) {
        // An option given without its argument becomes "", so --init alone sets `line.init` to an
        // empty string. Whether the optional holds a value tells that the option was given; its
        // text doesn't.
        const std::string value = o.argument.value_or("");
        // A repeated option overwrites the earlier one: -C A -C B leaves B. A wrong -j still ends
        // the parse at once, even if a good one follows it.
        switch (o.id) {
            case kHelp: line.help = true; break;
            case kVersion: line.version = true; break;
            case kVerbose: line.verbose = true; break;
            case kDirectory: line.directory = value; break;
            case kJobs:
                if (const auto n = parse_jobs(value)) {
                    line.jobs = *n;
                } else {
                    parsed.error = "invalid number of jobs '" + printable(value) + "'";
                    return parsed;
                }
                break;
            case kInit: line.init = value; break;
            case kExplain: line.explain = value; break;
        }
    }
    // `line` may already hold options when `error` is set: -h before an unknown option leaves
    // `help` true beside the message. Look at `error` first.
    if (scanned.error) {
        parsed.error = scanned.error;
        return parsed;
    }
    // For NIGHTLY.CFG 3 the configuration is NIGHTLY.CFG and "3" goes to `ignored`. The test also
    // keeps front() and begin() + 1 valid.
    if (!scanned.operands.empty()) {
        line.config = scanned.operands.front();
        line.ignored.assign(scanned.operands.begin() + 1, scanned.operands.end());
    }
    // --init NIGHTLY stops here instead of silently making the default name. With both options
    // given, the --init message comes first.
    if (line.init && !scanned.operands.empty()) {
        parsed.error = "--init takes its name as --init=NAME";
    } else if (line.explain && scanned.operands.size() > 1) {
        parsed.error = "--explain takes its text as --explain=TEXT";
    }
    return parsed;
}

// Nothing ties this text to kOptions, so an option added or changed there must be changed here by
// hand too.
std::string usage_text() {
    return "Usage: kallobee [OPTION]... [NAME.CFG]\n"
           "Write the last-callers bulletin of a BBS from its activity log, as the\n"
           "configuration NAME.CFG says; without NAME.CFG, edit the configuration files\n"
           "in the full-screen setup program. Options may stand anywhere, before or after\n"
           "NAME.CFG, and \"--\" ends them; a long option may be abbreviated to any\n"
           "beginning that no other one shares (--verb for --verbose).\n"
           "\n"
           "  -C, --directory=DIR  change to the BBS's directory DIR first\n"
           "      --init[=NAME]    make a starting point here: trelko.ini and NAME.CFG\n"
           "                       (default KALLOBEE.CFG); existing files are kept\n"
           "      --explain[=TEXT] say why each caller is listed or not, writing nothing;\n"
           "                       with TEXT, the fate of each record whose header holds it\n"
           "  -j, --jobs=N         read the activity log on N threads\n"
           "  -v, --verbose        after a run, say on standard error what was read and listed\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "NAME and TEXT follow \"=\" only: --init=NIGHTLY, --explain=Bob.\n"
           "\n"
           "Files, in the current directory (or DIR): trelko.ini, one line naming the\n"
           "configuration the setup program used last; NAME.CFG, the configuration (the\n"
           "title, the activity log, the bulletin, what to leave out); the activity log and\n"
           "the bulletin where NAME.CFG says. See kallobee(1) and kallobee(5).\n"
           "\n"
           "Exit status: 0 when a bulletin was written (also for --help, --version and\n"
           "--init), 1 after a fatal error and after the setup program, 2 for a wrong\n"
           "command line. --explain exits with 1 when the configuration or the log cannot\n"
           "be read or standard output cannot be written, 2 for a wrong command line, and\n"
           "0 otherwise.\n";
}

// An empty field leaves its part out, so a plain run ends after the bulletin's name. With 12
// records read, 9 accepted, 5 listed and "3" ignored, the line reads "12 records read from 'LOG',
// 9 accepted, 5 listed in 'BULLETIN'; ignored: '3'" after the program's name.
std::string verbose_line(const RunResult& result, const std::vector<std::string>& ignored) {
    std::string line = kKallobee.line(records(result.read) + " read from '" + printable(result.log) + "', " +
                                      std::to_string(result.available) + " accepted, " + std::to_string(result.listed) +
                                      " listed in '" + printable(result.bulletin) + "'");
    if (!result.owner.empty()) line += "; owner " + printable(result.owner);
    if (!result.owner_left.empty()) line += "; owner left as root: " + printable(result.owner_left);
    if (!result.as_user.empty()) line += "; as " + printable(result.as_user);
    if (!ignored.empty()) {
        line += "; ignored:";
        for (const std::string& arg : ignored) line += " '" + printable(arg) + "'";
    }
    return line;
}

std::string version_text() {
    return "kallobee (Kallobee) " KALLOBEE_VERSION
           "\nWrites the last-callers bulletin of a dial-up BBS from its activity log.\n";
}

}  // namespace trelko
