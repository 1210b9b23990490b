#include "trelko/run/program.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "trelko/explain/explain.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/run/cmdline.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/generate.hpp"
#include "trelko/run/init.hpp"

namespace trelko {

namespace {

// "kallobee: REASON", composed without the heap, which may be what ran out.
int fatal_line(ByteSink& err, const char* reason) {
    char line[256];
    err.write(kKallobee.line_in(line, reason));
    return 1;
}

int usage_error(ByteSink& err, const std::string& message) {
    err.write(kKallobee.usage_error(message));
    return 2;
}

}  // namespace

// Memory or a thread that the system refuses where nothing else can do the
// work ends the program with one line on standard error, whichever mode it
// is in: never an abort.
int run_program(Console& con, int argc, const char* const* argv, SetupHost& setup, TextOutput text) try {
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
            return usage_error(text.err, "the name '" + printable(*line.init) + "' is not 1 to 8 letters or digits");
    }
    if (line.explain && line.config.empty())
        return usage_error(text.err, "--explain needs the name of a configuration");
    if (line.directory && ::chdir(line.directory->c_str()) != 0) {
        text.err.write(kKallobee.unable("enter", *line.directory, reason_of(errno)) + "\n");
        return 1;
    }
    // The commands the program suggests work where this run works.
    const std::string program = program_command(line.directory);
    if (line.init) return init_board(init_name, program, text.out, text.err);
    if (line.explain) {
        ExplainRequest request;
        request.config_name = line.config;
        request.threads = reading_threads(line.jobs);
        if (!line.explain->empty()) request.text = *line.explain;
        return explain(request, text.out, text.err);
    }

    Config cfg;
    try {
        load_ini_or_stop(con, cfg, program);
        if (line.config.empty()) {
            if (!setup.begin(con)) return 1;
            con.clrscr();
            return setup.run_setup(con, cfg);
        }
        RunOptions options;
        options.jobs = line.jobs;
        const RunResult result = generate(con, cfg, line.config, options);
        if (line.verbose) text.err.write(verbose_line(result, line.ignored) + "\n");
        return 0;
    } catch (const FatalStop& stop) {
        return stop.status;
    }
} catch (const std::bad_alloc&) {
    return fatal_line(text.err, "Out of memory");
} catch (const std::system_error& e) {
    return fatal_line(text.err, std::strerror(e.code().value()));
}

}  // namespace trelko
