// A signal that ends the program while it writes a file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/faults.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/platform/textwriter.hpp"

namespace trelko {
namespace {

using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The signals that end the program, coming while a file is written, leave
// the old file as it was and no temporary file beside it, and the program
// ends as the signal ends it. The program's handler is installed in a child
// process, which writes and is ended by the signal before its close.
TEST(Signals, ASignalDuringAWriteLeavesNoTemporaryFile) {
    const std::string old = "an older bulletin\r\n";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        write_file(dir / "LASTCALL.BBS", old);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const struct rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
            ::setrlimit(RLIMIT_CORE, &no_core);
            catch_ending_signals();
            TextWriter out;
            if (!out.open(dir / "LASTCALL.BBS", "wt")) ::_exit(2);
            for (int i = 0; i < 1000; ++i) out.write("a line of the new bulletin\n");
            ::raise(sig);
            ::_exit(3);  // not reached: the signal ends the process
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << "status " << raw;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"LASTCALL.BBS"});
        EXPECT_EQ(read_file(dir / "LASTCALL.BBS"), old);
    }
}

}  // namespace
}  // namespace trelko
