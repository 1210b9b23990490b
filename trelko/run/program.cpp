#include "trelko/run/program.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "trelko/explain/explain.hpp"
#include "trelko/platform/identity.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/run/boardowner.hpp"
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

int fatal(ByteSink& err, const std::string& message) {
    err.write(kKallobee.line(message) + "\n");
    return 1;
}

// -C DIR, walked as every name is and entered by its descriptor; `trail`
// gets the directories it passed through. Returns 0, or 1 after the message.
int enter_directory(const std::string& dir, Trail& trail, ByteSink& err) {
    const Walked w = walk(dir, &trail);
    int e = w.err;
    if (w.ok() && !w.place.exists) e = ENOENT;
    if (e == 0 && !S_ISDIR(w.place.st.st_mode)) e = ENOTDIR;
    if (e == 0) {
        const Fd board(::openat(w.place.dir.get(), w.place.base.c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (board && ::fchdir(board.get()) == 0) return 0;
        e = errno;
    }
    const std::string_view refused = refusal_reason(w.refusal);
    err.write(kKallobee.unable("enter", dir, refused.empty() ? reason_of(e) : std::string(refused)) + "\n");
    return 1;
}

// A run as root: stays root, or becomes the board's owner (`as_user`), as
// boardowner.hpp tells, before it reads a board file. Returns 0 to go on,
// or 1 after the message.
int become_board_owner(const CommandLine& line, const std::string& init_name, const Trail& entered,
                       const std::string& program, ByteSink& err, std::string& as_user) {
    std::vector<std::string> names = {kStateFile};
    if (line.init)
        names.push_back(init_name);
    else if (!line.config.empty())
        names.push_back(line.config);
    const BoardOwner owner = board_owner(entered, names);
    if (owner.verdict == BoardOwner::Verdict::refuse) return fatal(err, owner.message);
    if (owner.verdict == BoardOwner::Verdict::stay_root) return 0;
    const std::string& name = owner.account.name;
    // The setup program would hand a root terminal to a process the owner may signal.
    if (!line.init && !line.explain && line.config.empty())
        return fatal(err,
                     "Run the setup program as " + printable(name) + ": sudo -u " + shell_quoted(name) + " " + program);
    if (const std::string failed = become(owner.account); !failed.empty())
        return fatal(err, "Unable to run as '" + printable(name) + "', the owner of '" + printable(owner.owned) +
                              "': " + failed);
    as_user = name;
    return 0;
}

// Whether the locale the sysop runs in writes its text in UTF-8; read
// apart from the program's own locale, which stays C for its name checks.
bool typed_in_utf8() {
    const locale_t typed = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (typed == static_cast<locale_t>(nullptr)) return false;
    const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, typed)) == "UTF-8";
    ::freelocale(typed);
    return utf8;
}

// --explain=TEXT in the log's letters: UTF-8 typed in a UTF-8 locale as code
// page 437; anything else byte for byte, as scripts that pass code page 437
// bytes have it. Nothing, with the character in `lacking`, where code page
// 437 has no letter for one.
std::optional<std::string> explain_text(const std::string& typed, std::string& lacking) {
    if (!typed_in_utf8()) return typed;
    if (std::optional<std::string> cp437 = utf8_to_cp437(typed, &lacking)) return cp437;
    if (!lacking.empty()) return std::nullopt;
    return typed;  // not UTF-8: bytes as they are
}

// Each line gets the note before its line end: whose a failure was.
class NotedLines final : public ByteSink {
public:
    NotedLines(ByteSink& out, std::string note) : out_(out), note_(std::move(note)) {}
    void write(std::string_view bytes) override {
        std::string noted;
        for (char c : bytes) {
            if (c == '\n') noted += note_;
            noted += c;
        }
        out_.write(noted);
    }

private:
    ByteSink& out_;
    std::string note_;
};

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
    Trail entered;
    if (line.directory && enter_directory(*line.directory, entered, text.err) != 0) return 1;
    // The commands the program suggests work where this run works.
    const std::string program = program_command(line.directory);

    // Root becomes the board's owner before it reads a file of the board.
    std::string as_user;
    if (::geteuid() == 0)
        if (const int status = become_board_owner(line, init_name, entered, program, text.err, as_user); status != 0)
            return status;
    // A failure of a run that became the board's owner says whose it was.
    const std::string note = as_user.empty() ? "" : " (as " + printable(as_user) + ", the board's owner)";
    NotedLines noted(text.err, note);
    ByteSink& err = note.empty() ? text.err : noted;
    con.set_fatal_note(note);

    if (line.init) return init_board(init_name, program, text.out, err);
    if (line.explain) {
        ExplainRequest request;
        request.config_name = line.config;
        request.threads = reading_threads(line.jobs);
        if (!line.explain->empty()) {
            std::string lacking;
            const std::optional<std::string> wanted = explain_text(*line.explain, lacking);
            if (!wanted)
                return usage_error(text.err, "--explain: '" + printable(lacking) +
                                                 "' is not in code page 437, the log's character set");
            request.text = *wanted;
        }
        return explain(request, text.out, err);
    }

    Config cfg;
    try {
        const FileId state_file = load_ini_or_stop(con, cfg, program);
        if (line.config.empty()) {
            if (!setup.begin(con)) return 1;
            con.clrscr();
            return setup.run_setup(con, cfg);
        }
        RunOptions options;
        options.jobs = line.jobs;
        options.state_file = state_file;
        options.program = program;
        RunResult result = generate(con, cfg, line.config, options);
        result.as_user = as_user;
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
