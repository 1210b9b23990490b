#include "trelko/run/init.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "trelko/config/config.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/platform/owner.hpp"
#include "trelko/platform/printable.hpp"
#include "trelko/platform/walk.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {

namespace {

constexpr const char* kDefaultName = "KALLOBEE";

// DOS text: CR LF line ends.
std::string dos_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Expects bare '\n' ends: text that already had CR LF would come out with two CRs.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A name is taken where the walk finds a file by it, ignoring case, or
// refuses to follow what has it.
bool exists_as_dos_sees_it(const std::string& name) {
    const Walked w = walk(name);
    return w.refusal != Refusal::none || (w.ok() && w.place.exists);
}

// Makes `name` in the current directory with `bytes`, never over a file that
// appeared meanwhile, and, in a run as root, for the directory's owner as
// owner.hpp tells. Returns 0 or the errno.
int make_new_file(const std::string& name, const std::string& bytes) {
    HeldDirectory dir;
    if (!dir.open(".")) return errno;
    const int fd = ::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    give_new_file(dir, fd);
    // The first error is the one returned: a failed close, which can be where a lost write shows,
    // counts only when the writing itself went well.
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    // A half-written file left here would be taken for an existing one and kept by the next
    // --init.
    if (err != 0) ::unlinkat(dir.fd(), name.c_str(), 0);
    return err;
}

}  // namespace

std::string shell_quoted(std::string_view word) {
    const auto plain = [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    // all_of is true for an empty word, hence the separate test; an empty word goes on to come out
    // as ''.
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
    // A control byte, or a byte that is not UTF-8, would reach the terminal
    // that shows the command: such a word is written with $'...' escapes.
    if (printable(word) != word) {
        std::string quoted = "$'";
        for (char c : word) {
            // Unsigned, as a negative char would index kHex out of its range. Bytes from 0x7F up
            // are all escaped here, valid UTF-8 too: a tab gives \x09, an é gives \xC3\xA9.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\' || c == '\'') {
                quoted += '\\';
                quoted += c;
            } else if (byte < 0x20 || byte >= 0x7F) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                quoted += "\\x";
                quoted += kHex[byte >> 4];
                quoted += kHex[byte & 15];
            } else {
                quoted += c;
            }
        }
        return quoted + "'";
    }
    std::string quoted = "'";
    // The quote is closed, an escaped one added and the quote opened again: it's becomes
    // 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string program_command(const std::optional<std::string>& directory) {
    std::string command(kProgramName);
    if (directory) command += " -C " + shell_quoted(*directory);
    return command;
}

std::string init_config_name(const std::string& given) {
    std::string name = given.empty() ? kDefaultName : given;
    if (!acceptable_config_name(name)) return "";
    return config_file_name(name);
}

int init_board(const std::string& config_name, const std::string& program, ByteSink& out, ByteSink& err) {
    const Config cfg = starting_config();

    struct Made {
        std::string name, bytes, what;
    };
    const Made files[] = {
        {kStateFile, dos_text(config_name + "\n"), "naming " + config_name},
        {config_name, dos_text(config_text(cfg)),
         "the log " + cfg.actpath + ", the bulletin " + cfg.outpath + ", " + std::to_string(cfg.total) + " callers"},
    };
    int status = 0;
    // The configuration the setup program opens: the one a kept state file names.
    std::string opens = config_name;
    for (const Made& f : files) {
        if (exists_as_dos_sees_it(f.name)) {
            out.write("Kept " + f.name + ": it exists already.\n");
            if (f.name != kStateFile) continue;
            // Emptied so that a failed read cannot leave config_name standing as the name found.
            opens.clear();
            if (int e = 0; read_ini(opens, &e) != FileError::none) {
                err.write(kKallobee.unable("open", f.name, reason_of(e)) + "\n");
                status = 1;
            }
            continue;
        }
        if (const int e = make_new_file(f.name, f.bytes); e != 0) {
            err.write(kKallobee.unable("write", f.name, reason_of(e)) + "\n");
            status = 1;
            // A failure with one file does not keep the other from being made; the status
            // remembers it.
            continue;
        }
        out.write("Made " + f.name + " (" + f.what + ").\n");
    }
    if (status != 0) return status;
    std::vector<std::pair<std::string, std::string>> next;
    if (equal_ignoring_case(opens, config_name))
        next.emplace_back(program, "edit the configuration in the setup program");
    else if (!opens.empty())  // a state file that names nothing stops the setup program
        next.emplace_back(program,
                          "the setup program opens " + printable(opens) + "; Load Configuration opens " + config_name);
    next.emplace_back(program + " " + config_name, "write the bulletin");
    // At least one blank follows the longest command, and the padding below cannot go under zero:
    // "kallobee KALLOBEE.CFG" has 21 characters and gets 1 blank, "kallobee" has 8 and gets 14.
    std::size_t width = 22;
    for (const auto& line : next) width = std::max(width, line.first.size() + 1);
    out.write("Next:\n");
    for (const auto& [command, what] : next)
        out.write("  " + command + std::string(width - command.size(), ' ') + what + "\n");
    return 0;
}

}  // namespace trelko
