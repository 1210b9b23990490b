// measure: runs a command and reports its wall time and peak memory.
//
//   measure [-o REPORT] [-i INPUT] [-s STDOUT] COMMAND [ARG...]
//
// The command runs with standard input from INPUT (default /dev/null) and
// standard output to STDOUT (default: inherited). When it has ended, one line
// goes to REPORT (default: standard error):
//
//   seconds 1.234567 maxrss_kb 3456 status 0
//
// seconds is the wall time from just before fork to the end of wait4,
// maxrss_kb the child's peak resident set in KiB as the kernel counts it
// (ru_maxrss), status the exit status (128 + N when signal N ended it, 127
// when it could not be started). measure's own exit status is the command's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int usage() {
    std::fprintf(stderr, "usage: measure [-o REPORT] [-i INPUT] [-s STDOUT] COMMAND [ARG...]\n");
    return 2;
}

// Opens `path` onto descriptor `target` in the child; false on failure.
bool redirect(const char* path, int flags, int target) {
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return false;
    if (fd != target) {
        if (::dup2(fd, target) < 0) return false;
        ::close(fd);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* report = nullptr;
    const char* input = "/dev/null";
    const char* output = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        if (i + 1 >= argc) return usage();
        if (a == "-o")
            report = argv[++i];
        else if (a == "-i")
            input = argv[++i];
        else if (a == "-s")
            output = argv[++i];
        else
            return usage();
    }
    if (i >= argc) return usage();
    char** command = argv + i;

    std::FILE* out = stderr;
    if (report != nullptr) {
        out = std::fopen(report, "w");
        if (out == nullptr) {
            std::fprintf(stderr, "measure: cannot write %s: %s\n", report, std::strerror(errno));
            return 2;
        }
    }

    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "measure: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (pid == 0) {
        if (!redirect(input, O_RDONLY, STDIN_FILENO) ||
            (output != nullptr && !redirect(output, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO))) {
            std::fprintf(stderr, "measure: redirecting: %s\n", std::strerror(errno));
            _exit(127);
        }
        ::execvp(command[0], command);
        std::fprintf(stderr, "measure: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }

    int wstatus = 0;
    rusage usage{};
    pid_t got;
    do {
        got = ::wait4(pid, &wstatus, 0, &usage);
    } while (got < 0 && errno == EINTR);
    const double seconds = now() - start;
    if (got < 0) {
        std::fprintf(stderr, "measure: wait4: %s\n", std::strerror(errno));
        return 2;
    }
    int status = 0;
    if (WIFEXITED(wstatus))
        status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        status = 128 + WTERMSIG(wstatus);

    std::fprintf(out, "seconds %.6f maxrss_kb %ld status %d\n", seconds, usage.ru_maxrss, status);
    if (out != stderr && std::fclose(out) != 0) {
        std::fprintf(stderr, "measure: writing %s failed\n", report);
        return 2;
    }
    return status;
}
