// Code run as an unprivileged user, for what root is never refused: a file
// without read permission, a directory without write permission. Only root
// can become another user, so these tests need root and skip without it.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace trelko::testing {

struct User {
    uid_t uid;
    gid_t gid;
    std::string name, group;  // as getpwuid and getgrgid give them
};

// The user nobody (with its own group), or nothing with the reason in `why`.
inline std::optional<User> unprivileged_user(std::string& why) {
    if (::geteuid() != 0) {
        why = "only root can run a test as another user";
        return std::nullopt;
    }
    const struct passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr || pw->pw_uid == 0) {
        why = "no unprivileged user nobody here";
        return std::nullopt;
    }
    User user{pw->pw_uid, pw->pw_gid, pw->pw_name, ""};
    const struct group* gr = ::getgrgid(user.gid);
    user.group = gr != nullptr ? gr->gr_name : std::to_string(user.gid);
    return user;
}

// Runs `body` in a child process that has changed into `dir` and then
// become `user` (no other groups): the user needs to reach nothing but
// `dir`, and the child never goes back to a directory of root's (a build
// tree in root's home, mode 0700). What `body` returns is handed back
// through a pipe; nothing when the child could not become the user or
// ended otherwise.
inline std::optional<std::string> as_user(const User& user, const std::string& dir,
                                          const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        if (::chdir(dir.c_str()) != 0) ::_exit(5);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(3);
        const std::string said = body();
        for (std::size_t at = 0; at < said.size();) {
            const ssize_t n = ::write(fds[1], said.data() + at, said.size() - at);
            if (n <= 0) ::_exit(4);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
}

}  // namespace trelko::testing
