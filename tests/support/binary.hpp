// Runs the real program, built as KALLOBEE_BINARY, in a scratch directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.hpp"

namespace trelko::testing {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program in `dir` with `args`, standard input and output not a
// terminal; `prefix` is shell run before it (a limit, say), `program` a
// copy of the program to run in place of the one built.
inline Outcome run(const TempDir& dir, const std::string& args, const std::string& prefix = "",
                   const std::string& program = KALLOBEE_BINARY) {
    const std::string cmd = "cd '" + dir.path().string() + "' && " + prefix + " '" + program + "' " + args +
                            " </dev/null >stdout.txt 2>stderr.txt";
    const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "stdout.txt"), read_file(dir / "stderr.txt")};
    std::filesystem::remove(dir / "stdout.txt");
    std::filesystem::remove(dir / "stderr.txt");
    return o;
}

// Runs kallobee-view in `dir` with `args`, standard input from `in` and
// standard output a file unless `out` says where it goes; `prefix` is shell
// run before it (a limit, say). A status above 128 is a signal's.
inline Outcome view_run(const TempDir& dir, const std::string& args, const std::string& out = "stdout.txt",
                        const std::string& prefix = "", const std::string& in = "/dev/null") {
    const std::string cmd = "cd '" + dir.path().string() + "' && " + prefix + " '" + KALLOBEE_VIEW_BINARY + "' " +
                            args + " <" + in + " >" + out + " 2>stderr.txt";
    const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), read_file(dir / "stdout.txt"),
              read_file(dir / "stderr.txt")};
    std::filesystem::remove(dir / "stdout.txt");
    std::filesystem::remove(dir / "stderr.txt");
    return o;
}

// A copy of the program as `dir`/bin/kallobee, which a user other than root
// may run wherever the build tree is (root's home is 0700); its path.
inline std::string program_copy_in(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "bin");
    const std::filesystem::path copy = dir / "bin/kallobee";
    std::filesystem::copy_file(KALLOBEE_BINARY, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    return copy.string();
}

// `text` with each "@DIR@" in place of the path of `dir`: the directory a
// message names, where a relative name was looked up.
inline std::string in_dir(std::string text, const TempDir& dir) {
    const std::string path = dir.path().string();
    for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at + path.size()))
        text.replace(at, 5, path);
    return text;
}

}  // namespace trelko::testing
