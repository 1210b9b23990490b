#include "trelko/run/init.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "trelko/config/config.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/run/control/fatal.hpp"

namespace trelko {

namespace {

constexpr const char* kDefaultName = "KALLOBEE";

// DOS text: CR LF line ends.
std::string dos_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool exists_as_dos_sees_it(const std::string& name) {
    struct stat st {};
    return ::lstat(resolve_name(name).c_str(), &st) == 0;
}

// Makes `name` with `bytes`, never over a file that appeared meanwhile.
// Returns 0 or the errno.
int make_new_file(const std::string& name, const std::string& bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(name.c_str());
    return err;
}

}  // namespace

std::string shell_quoted(std::string_view word) {
    const auto plain = [](char c) {
        return is_ascii_letter(c) || is_ascii_digit(c) || std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
    std::string quoted = "'";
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
    upper_ascii(name);
    return name + ".CFG";
}

int init_board(const std::string& config_name, ByteSink& out, ByteSink& err) {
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
    for (const Made& f : files) {
        if (exists_as_dos_sees_it(f.name)) {
            out.write("Kept " + f.name + ": it exists already.\n");
            continue;
        }
        if (const int e = make_new_file(f.name, f.bytes); e != 0) {
            err.write(unable_line("write", f.name, reason_of(e)) + "\n");
            status = 1;
            continue;
        }
        out.write("Made " + f.name + " (" + f.what + ").\n");
    }
    if (status == 0)
        out.write("Next:\n"
                  "  kallobee              edit the configuration in the setup program\n"
                  "  kallobee " + config_name + std::string(config_name.size() < 13 ? 13 - config_name.size() : 1, ' ') +
                  "write the bulletin\n");
    return status;
}

}  // namespace trelko
