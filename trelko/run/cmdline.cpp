#include "trelko/run/cmdline.hpp"

#include <getopt.h>

#include <memory>

#include "trelko/run/generate.hpp"

#ifndef KALLOBEE_VERSION
#define KALLOBEE_VERSION "unknown"
#endif

namespace trelko {

namespace {

enum LongOnly { kInit = 256, kExplain };

// "+": the parsing stops at the first argument that is not an option, so
// that `kallobee DEMO.CFG -x` stays a run of DEMO.CFG. ":" first: a missing
// argument is told apart from an unknown option.
constexpr const char* kShortOptions = "+:hVvC:j:";
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'v'},
    {"directory", required_argument, nullptr, 'C'},
    {"jobs", required_argument, nullptr, 'j'},
    {"init", optional_argument, nullptr, kInit},
    {"explain", optional_argument, nullptr, kExplain},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    // getopt_long works on C strings it may not keep: copies of the arguments.
    std::vector<std::unique_ptr<char[]>> copies;
    std::vector<char*> argv;
    for (const std::string& a : args) {
        copies.push_back(std::make_unique<char[]>(a.size() + 1));
        a.copy(copies.back().get(), a.size());
        copies.back()[a.size()] = '\0';
        argv.push_back(copies.back().get());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    ParsedCommandLine parsed;
    CommandLine& line = parsed.line;
    opterr = 0;  // the messages are ours, with the program's own name
    optind = 0;  // a fresh scan, however often the parser runs
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        const int opt = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (opt == -1) break;
        const std::string arg = at < argc ? args[static_cast<std::size_t>(at)] : "";
        switch (opt) {
            case 'h': line.help = true; break;
            case 'V': line.version = true; break;
            case 'v': line.verbose = true; break;
            case 'C': line.directory = optarg; break;
            case 'j':
                if (const auto n = parse_jobs(optarg)) {
                    line.jobs = *n;
                } else {
                    parsed.error = "invalid number of jobs '" + std::string(optarg) + "'";
                    return parsed;
                }
                break;
            case kInit: line.init = optarg != nullptr ? optarg : ""; break;
            case kExplain: line.explain = optarg != nullptr ? optarg : ""; break;
            case ':':
                if (arg.starts_with("--"))
                    parsed.error = "option '" + arg.substr(0, arg.find('=')) + "' requires an argument";
                else
                    parsed.error = std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
                return parsed;
            default:
                if (optopt == 0 || arg.starts_with("--")) {
                    // A long option unknown, or one given an argument it does not take.
                    const bool with_value = arg.find('=') != std::string::npos;
                    const std::string name = arg.substr(0, arg.find('='));
                    bool known = false;
                    for (const option* o = kLongOptions; o->name != nullptr; ++o)
                        known = known || name == std::string("--") + o->name;
                    parsed.error = known && with_value ? "option '" + name + "' doesn't allow an argument"
                                                       : "unrecognized option '" + arg + "'";
                } else {
                    parsed.error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
                }
                return parsed;
        }
    }
    if (optind < argc) line.config = args[static_cast<std::size_t>(optind)];
    return parsed;
}

std::string usage_text() {
    return "Usage: kallobee [OPTION]... [NAME.CFG]\n"
           "Write the last-callers bulletin of a BBS from its activity log, as the\n"
           "configuration NAME.CFG says; without NAME.CFG, edit the configuration files\n"
           "in the full-screen setup program.\n"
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
           "Files, in the current directory (or DIR): trelko.ini, one line naming the\n"
           "configuration the setup program used last; NAME.CFG, the configuration (the\n"
           "title, the activity log, the bulletin, what to leave out); the activity log and\n"
           "the bulletin where NAME.CFG says. See kallobee(1) and kallobee(5).\n"
           "\n"
           "Exit status: 0 when a bulletin was written (also for --help, --version, --init\n"
           "and --explain), 1 after a fatal error and after the setup program, 2 for a\n"
           "wrong command line.\n";
}

std::string version_text() {
    return "kallobee (Kallobee) " KALLOBEE_VERSION
           "\nWrites the last-callers bulletin of a dial-up BBS from its activity log.\n";
}

}  // namespace trelko
