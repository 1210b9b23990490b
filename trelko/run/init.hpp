// `kallobee --init[=NAME]`: a starting point in the current directory, the
// state file and a configuration to edit, made only where none exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trelko/platform/sink.hpp"

namespace trelko {

// `word` as a POSIX shell reads it back: as it stands when it is not empty
// and holds only letters, digits and _ @ % + = : , . / -; else in single
// quotes, a quote inside written as '\''. A word with a control byte or a
// byte that is not UTF-8 is written as $'...' with \xNN escapes, which bash,
// ksh and zsh read back, so that no such byte reaches a terminal.
std::string shell_quoted(std::string_view word);

// The program as it is run again to work where this run works: "kallobee",
// or "kallobee -C DIR" after -C DIR, DIR quoted for the shell. The commands
// that --init and a missing state file suggest begin with it.
std::string program_command(const std::optional<std::string>& directory);

// The configuration's file name for the name given to --init ("" for the
// default): upper case with ".CFG"; empty when the name breaks the save
// dialog's rule.
std::string init_config_name(const std::string& given);

// Makes trelko.ini naming `config_name` and `config_name` itself, each only
// when it does not exist, and says on `out` what was made and kept and what
// to run next, as commands that begin with `program` (program_command) and
// work as printed: a kept trelko.ini may name another configuration, which
// the setup program then opens. Returns the exit status: 0, or 1 when a file
// could not be written or a kept trelko.ini cannot be read (said on `err`).
int init_board(const std::string& config_name, const std::string& program, ByteSink& out, ByteSink& err);

}  // namespace trelko
