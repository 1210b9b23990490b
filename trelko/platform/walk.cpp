#include "trelko/platform/walk.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "trelko/platform/ascii.hpp"
#include "trelko/platform/dosname.hpp"

namespace trelko {

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most

// One name still to be walked: of the path as given (folded where it does
// not exist as given, and shown in `found`), or of a link's target.
struct Step {
    std::string name;
    bool given = false;
    std::size_t shown = 0;  // its index among the path's own parts
};

// The first entry of the held directory `dir`, in sorted order, whose name
// is `name` ignoring ASCII case; empty when there is none.
std::string match_in(int dir, const std::string& name) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "";
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return "";
    }
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d))
        if (equal_ignoring_case(e->d_name, name)) found.emplace_back(e->d_name);
    ::closedir(d);
    if (found.empty()) return "";
    return *std::min_element(found.begin(), found.end());
}

// Whether the rules let this process follow `link`, met in the directory `dir`.
bool may_follow(const struct stat& dir, const struct stat& link) {
    const uid_t me = ::geteuid();
    if (me == 0 && link.st_uid != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == me || link.st_uid == dir.st_uid;
}

bool held(Fd& fd, struct stat& st, const char* where) {
    fd.reset(::open(where, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fstat(fd.get(), &st) == 0;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = path.find('/', at);
        parts.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

class Walker {
public:
    Walker(const std::string& path, bool fold, Trail* trail)
        : path_(path), fold_(fold), parts_(split(path)), trail_(trail) {}

    Walked run() {
        Walked w;
        const bool absolute = path_.starts_with('/');
        Fd dir;
        struct stat dir_st {};
        if (!held(dir, dir_st, absolute ? "/" : ".")) return fail(w, errno);
        std::string at = absolute ? "/" : ".";
        std::deque<Step> todo;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!parts_[i].empty() && !(parts_[i] == "." && i + 1 < parts_.size()))
                todo.push_back({parts_[i], true, i});
        // A path of slashes, or one that ends in a slash, ends at a directory.
        if (todo.empty() || path_.ends_with('/')) todo.push_back({".", false, 0});
        int links = 0;
        while (!todo.empty()) {
            Step step = std::move(todo.front());
            todo.pop_front();
            const bool last = todo.empty();
            std::string name = step.name;
            Fd node(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!node && errno == ENOENT && fold_ && step.given) {
                // A directory that may not be listed still takes the name as given.
                if (std::string match = match_in(dir.get(), name); !match.empty()) {
                    name = std::move(match);
                    node.reset(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
                } else {
                    errno = ENOENT;
                }
            }
            if (!node) {
                const int err = errno;
                if (trail_ != nullptr) trail_->push_back({at, dir_st, name, false, {}});
                if (err != ENOENT || !last) return fail(w, err);
                if (step.given) parts_[step.shown] = name;
                return done(w, std::move(dir), dir_st, name, nullptr);
            }
            if (step.given) parts_[step.shown] = name;
            struct stat st {};
            if (::fstat(node.get(), &st) != 0) return fail(w, errno);
            if (trail_ != nullptr) trail_->push_back({at, dir_st, name, true, st});
            if (S_ISLNK(st.st_mode)) {
                if (!may_follow(dir_st, st)) {
                    w.refusal = Refusal::others_link;
                    return fail(w, EPERM);
                }
                if (++links > kMostLinks) return fail(w, ELOOP);
                std::string target(4096, '\0');
                const ssize_t n = ::readlinkat(node.get(), "", target.data(), target.size());
                if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return fail(w, n == 0 ? ENOENT : errno);
                target.resize(static_cast<std::size_t>(n));
                std::vector<Step> steps;
                for (const std::string& part : split(target))
                    if (!part.empty()) steps.push_back({part, false, 0});
                // The last name a link leads to: a target that ends in a
                // slash must be a directory.
                if (last && (steps.empty() || target.ends_with('/'))) steps.push_back({".", false, 0});
                todo.insert(todo.begin(), steps.begin(), steps.end());
                if (target.starts_with('/')) {
                    if (!held(dir, dir_st, "/")) return fail(w, errno);
                    at = "/";
                }
                continue;
            }
            if (last) return done(w, std::move(dir), dir_st, name, &st);
            if (!S_ISDIR(st.st_mode)) return fail(w, ENOTDIR);
            dir = std::move(node);
            dir_st = st;
            at = at == "." ? name : at == "/" ? "/" + name : at + "/" + name;
        }
        return fail(w, ENOENT);  // not reached: the last step returns
    }

private:
    Walked fail(Walked& w, int err) const {
        w.err = err;
        w.found = shown();
        return std::move(w);
    }
    Walked done(Walked& w, Fd dir, const struct stat& dir_st, const std::string& base, const struct stat* st) const {
        w.place.dir = std::move(dir);
        w.place.dir_st = dir_st;
        w.place.base = base;
        w.place.exists = st != nullptr;
        if (st != nullptr) w.place.st = *st;
        w.found = shown();
        return std::move(w);
    }
    // The path as given with each component as found; from the first that
    // matched nothing on, as given.
    std::string shown() const {
        std::string out;
        for (std::size_t i = 0; i < parts_.size(); ++i) out += (i == 0 ? "" : "/") + parts_[i];
        return out;
    }

    const std::string& path_;
    const bool fold_;
    std::vector<std::string> parts_;
    Trail* trail_;
};

}  // namespace

std::string_view refusal_reason(Refusal refusal) {
    switch (refusal) {
        case Refusal::none: break;
        case Refusal::others_link: return "it leads through a link of another user";
        case Refusal::second_name: return "it is a second name of another user's file";
    }
    return "";
}

Walked walk(const std::string& path, Trail* trail) {
    if (path.empty()) {
        Walked w;
        w.err = ENOENT;
        return w;
    }
    // A drive letter means nothing here: such a path is taken as it stands, to fail as given.
    if (has_drive_letter(path)) return Walker(path, false, trail).run();
    if (path.find('\\') == std::string::npos) return Walker(path, true, trail).run();
    // A name with a backslash that exists as given is that name.
    Trail given_trail;
    Walked given = Walker(path, false, trail != nullptr ? &given_trail : nullptr).run();
    if ((given.ok() && given.place.exists) || given.refusal != Refusal::none) {
        if (trail != nullptr) trail->insert(trail->end(), given_trail.begin(), given_trail.end());
        return given;
    }
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return Walker(slashed, true, trail).run();
}

int own_descriptor(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::string_view digits = path.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
        int n = 0;
        for (char c : digits) {
            if (!is_ascii_digit(c)) return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    }
    return -1;
}

Opened open_for_reading(const std::string& path) {
    Opened o;
    if (const int own = own_descriptor(path); own >= 0) {
        o.found = path;
        o.fd.reset(::fcntl(own, F_DUPFD_CLOEXEC, 0));
        if (!o.fd || ::fstat(o.fd.get(), &o.st) != 0) {
            o.err = errno;
            o.fd.reset();
        } else if (S_ISDIR(o.st.st_mode)) {
            o.err = EISDIR;
            o.fd.reset();
        }
        return o;
    }
    // A name swapped for a link between the walk and the open fails the
    // open (O_NOFOLLOW), and is walked again.
    for (int tries = 0; tries < kMostLinks; ++tries) {
        Walked w = walk(path);
        o.found = w.found;
        o.refusal = w.refusal;
        if (!w.ok() || !w.place.exists) {
            o.err = w.ok() ? ENOENT : w.err;
            return o;
        }
        const WalkEnd& p = w.place;
        if (S_ISDIR(p.st.st_mode)) {
            o.err = EISDIR;
            return o;
        }
        o.fd.reset(::openat(p.dir.get(), p.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!o.fd && errno == ELOOP) continue;
        if (!o.fd || ::fstat(o.fd.get(), &o.st) != 0) {
            o.err = errno;
            o.fd.reset();
            return o;
        }
        if (S_ISDIR(o.st.st_mode)) {
            o.err = EISDIR;
        } else if (::geteuid() == 0 && o.st.st_nlink > 1 && o.st.st_uid != p.dir_st.st_uid) {
            // Its owner may have made this name to have root read the file.
            o.refusal = Refusal::second_name;
            o.err = EPERM;
        }
        if (o.err != 0) o.fd.reset();
        return o;
    }
    o.err = ELOOP;
    return o;
}

std::string found_name(const std::string& path) {
    if (own_descriptor(path) >= 0) return path;
    Walked w = walk(path);
    return w.found.empty() ? path : w.found;
}

}  // namespace trelko
