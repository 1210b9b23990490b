// What --init says to run next: commands that work as printed, in the
// directory given with -C, and true of the state file that it found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/binary.hpp"
#include "tests/support/setup_host.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/run/init.hpp"

namespace trelko {
namespace {

using testing::InDir;
using testing::read_file;
using testing::StringSink;
using testing::TempDir;
using testing::write_file;

// What a shell makes of `text`, run in `dir`: its standard output.
std::string shell_output(const TempDir& dir, const std::string& text, const std::string& shell = "sh") {
    write_file(dir / "script.sh", text);
    const std::string out = dir / "script.out";
    const int raw =
        std::system(("cd '" + dir.path().string() + "' && " + shell + " script.sh >script.out 2>&1").c_str());
    std::string said = read_file(out);
    std::filesystem::remove(dir / "script.sh");
    std::filesystem::remove(out);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text << ": " << said;
    return said;
}

TEST(ShellQuoted, PlainWordsStandAsTheyAreAndTheShellReadsEveryOtherBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"board", "board"},
        {"/srv/bbs-1/node_2", "/srv/bbs-1/node_2"},
        {"a=b,c:d@e%f+g.", "a=b,c:d@e%f+g."},
        {"my board", "'my board'"},
        {"Harbor's", "'Harbor'\\''s'"},
        {"", "''"},
        {"$HOME", "'$HOME'"},
        {"~", "'~'"},
        {"*", "'*'"},
        {"a\\b", "'a\\b'"},
        {"\"quoted\"", "'\"quoted\"'"},
        {"caf\xC3\xA9", "'caf\xC3\xA9'"},
        // No control byte reaches the terminal that shows the command: bash reads these back.
        {"two\nlines", "$'two\\x0Alines'"},
        {"\x1B[2J board's\\", "$'\\x1B[2J board\\'s\\\\'"},
        {"caf\xE9\x9B", "$'caf\\xE9\\x9B'"},
    };
    TempDir dir;
    for (const auto& [word, quoted] : cases) {
        EXPECT_EQ(shell_quoted(word), quoted);
        const std::string shell = quoted.starts_with("$'") ? "bash" : "sh";
        EXPECT_EQ(shell_output(dir, "printf '%s|' " + shell_quoted(word) + "\n", shell), word + "|") << quoted;
    }
}

TEST(ProgramCommand, NamesTheDirectoryGiven) {
    EXPECT_EQ(program_command(std::nullopt), "kallobee");
    EXPECT_EQ(program_command(std::string("night")), "kallobee -C night");
    EXPECT_EQ(program_command(std::string("my board")), "kallobee -C 'my board'");
}

// The lines after "Next:" for a state file found as `ini` (nothing: none was
// there) and the program run as `program`. The descriptions stand in one
// column, at least two blanks after "  kallobee".
TEST(InitNext, TheLinesSayWhatTheCommandsDo) {
    struct Case {
        const char* what;
        std::string program;
        std::optional<std::string> ini;  // the state file there before
        std::string next;
    };
    const std::vector<Case> cases = {
        {"a new board", "kallobee", std::nullopt,
         "  kallobee              edit the configuration in the setup program\n"
         "  kallobee NIGHTLY.CFG  write the bulletin\n"},
        {"in another directory", "kallobee -C night", std::nullopt,
         "  kallobee -C night" + std::string(13, ' ') +
             "edit the configuration in the setup program\n"
             "  kallobee -C night NIGHTLY.CFG write the bulletin\n"},
        {"a state file naming it already, in another case", "kallobee", "nightly.cfg\r\n",
         "  kallobee              edit the configuration in the setup program\n"
         "  kallobee NIGHTLY.CFG  write the bulletin\n"},
        {"a state file naming another configuration", "kallobee", "WEEKLY.CFG\r\n",
         "  kallobee              the setup program opens WEEKLY.CFG; Load Configuration opens NIGHTLY.CFG\n"
         "  kallobee NIGHTLY.CFG  write the bulletin\n"},
        {"the same, in another directory", "kallobee -C 'my board'", "WEEKLY.CFG\r\n",
         "  kallobee -C 'my board'" + std::string(13, ' ') +
             "the setup program opens WEEKLY.CFG; Load Configuration opens NIGHTLY.CFG\n"
             "  kallobee -C 'my board' NIGHTLY.CFG write the bulletin\n"},
        // The setup program cannot start on it; a run can.
        {"a state file naming nothing", "kallobee", "", "  kallobee NIGHTLY.CFG  write the bulletin\n"},
        {"a state file naming a terminal's escape sequence", "kallobee", "\x1B[2J\x9B.CFG\r\n",
         "  kallobee              the setup program opens ^[[2J\\x9B.CFG; Load Configuration opens NIGHTLY.CFG\n"
         "  kallobee NIGHTLY.CFG  write the bulletin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        InDir in(dir.path());
        if (c.ini) write_file("trelko.ini", *c.ini);
        StringSink out, err;
        EXPECT_EQ(init_board("NIGHTLY.CFG", c.program, out, err), 0);
        EXPECT_EQ(err.text, "");
        const std::size_t next = out.text.find("Next:\n");
        ASSERT_NE(next, std::string::npos) << out.text;
        EXPECT_EQ(out.text.substr(next + 6), c.next);
        if (c.ini) {
            EXPECT_EQ(read_file("trelko.ini"), *c.ini);  // kept as it was
        }
    }
}

TEST(InitNext, AStateFileThatCannotBeReadIsAnError) {
    TempDir dir;
    InDir in(dir.path());
    std::filesystem::create_directory("trelko.ini");
    StringSink out, err;
    EXPECT_EQ(init_board("NIGHTLY.CFG", "kallobee", out, err), 1);
    EXPECT_EQ(out.text,
              "Kept trelko.ini: it exists already.\nMade NIGHTLY.CFG (the log activity.log, the bulletin "
              "lastcall.bbs, 10 callers).\n");
    EXPECT_EQ(err.text, "kallobee: Unable to open 'trelko.ini': Is a directory\n");
}

// The printed commands, run by a shell from where --init was run, with the
// program's name for the program: the bulletin line writes the bulletin in
// the directory of -C, whatever its name holds.
TEST(InitNext, TheBulletinCommandWorksAsPrinted) {
    for (const std::string board : {"board", "Harbor's board", "-dash"}) {
        SCOPED_TRACE(board);
        TempDir dir;
        std::filesystem::create_directory(dir / board);
        const testing::Outcome o = testing::run(dir, "-C " + shell_quoted(board) + " --init=nightly");
        ASSERT_EQ(o.status, 0) << o.err;
        std::filesystem::copy_file(KALLOBEE_EXAMPLES "/ACTIVITY.LOG", dir / (board + "/activity.log"));
        const std::string line = o.out.substr(o.out.rfind("\n  kallobee ") + 3);
        ASSERT_TRUE(line.ends_with(" write the bulletin\n")) << line;
        std::string command = line.substr(0, line.size() - std::string(" write the bulletin\n").size());
        while (command.back() == ' ') command.pop_back();
        command.replace(0, std::string("kallobee").size(), shell_quoted(KALLOBEE_BINARY));
        shell_output(dir, command + " </dev/null\n");
        EXPECT_TRUE(std::filesystem::exists(dir / (board + "/lastcall.bbs"))) << command;
    }
}

}  // namespace
}  // namespace trelko
