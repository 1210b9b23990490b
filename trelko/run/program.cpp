#include "trelko/run/program.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "trelko/explain/explain.hpp"
#include "trelko/run/cmdline.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"
#include "trelko/run/init.hpp"

namespace trelko {

namespace {

int usage_error(ByteSink& err, const std::string& message) {
    err.write(std::string(kProgramName) + ": " + message + "\nTry '" + std::string(kProgramName) +
              " --help' for more information.\n");
    return 2;
}

}  // namespace

int run_program(Console& con, int argc, const char* const* argv, SetupHost& setup, TextOutput text) {
    const std::vector<std::string> args(argv, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.error) return usage_error(text.err, *parsed.error);
    const CommandLine& line = parsed.line;

    // These read no state file, and need no terminal.
    if (line.help) {
        text.out.write(usage_text());
        return 0;
    }
    if (line.version) {
        text.out.write(version_text());
        return 0;
    }
    std::string init_name;
    if (line.init) {
        init_name = init_config_name(*line.init);
        if (init_name.empty())
            return usage_error(text.err, "the name '" + *line.init + "' is not 1 to 8 letters or digits");
    }
    if (line.explain && line.config.empty()) return usage_error(text.err, "--explain needs the name of a configuration");
    if (line.directory && ::chdir(line.directory->c_str()) != 0) {
        text.err.write(unable_line("enter", *line.directory, reason_of(errno)) + "\n");
        return 1;
    }
    if (line.init) return init_board(init_name, text.out, text.err);
    if (line.explain) {
        ExplainRequest request;
        request.config_name = line.config;
        request.threads = reading_threads(line.jobs);
        if (!line.explain->empty()) request.text = *line.explain;
        return explain(request, text.out, text.err);
    }

    Config cfg;
    try {
        load_ini(con, cfg);
        if (line.config.empty()) {
            if (!setup.begin(con)) return 1;
            con.clrscr();
            return setup.run_setup(con, cfg);
        }
        RunOptions options;
        options.jobs = line.jobs;
        const RunResult result = generate(con, cfg, line.config, options);
        if (line.verbose)
            text.err.write(std::string(kProgramName) + ": " + std::to_string(result.read) + " records read, " +
                           std::to_string(result.available) + " accepted, " + std::to_string(result.listed) +
                           " listed in '" + result.bulletin + "'\n");
        return 0;
    } catch (const FatalStop& stop) {
        return stop.status;
    }
}

}  // namespace trelko
