// The walk that reaches every file, against the kernel and a model of its
// rules. Property: on random trees of directories, files and links
// (relative, absolute, dangling, in circles; as root some of them another
// user's) and random paths through them (with case variants), the walk
// ends at the file the kernel's own openat ends at, or fails as it fails,
// wherever the rules refuse nothing and no name needed its case matched;
// and wherever they do, it does what a small model of the rules, written
// here, says.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/asuser.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/platform/ascii.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {
namespace {

using testing::InDir;
using testing::TempDir;

// What a path leads to: a file (device and inode), or an errno; refused
// where the rules would not follow a link on the way.
struct Outcome {
    int err = 0;
    bool refused = false;
    FileId id;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (o.refused) return os << "refused";
    if (o.err != 0) return os << "errno " << o.err;
    return os << "file " << o.id.dev << ":" << o.id.ino;
}

Outcome of_walk(const std::string& path) {
    const Walked w = walk(path);
    if (w.refusal != Refusal::none) return {EPERM, true, {}};
    if (!w.ok()) return {w.err, false, {}};
    if (!w.place.exists) return {ENOENT, false, {}};
    return {0, false, file_id(w.place.st)};
}

Outcome of_kernel(const std::string& path) {
    const int fd = ::openat(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return {errno, false, {}};
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    return {0, false, file_id(st)};
}

std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The model: the path resolved name by name with lstat and readlink, as the
// kernel resolves it, with the program's rules for links and its case
// matching of the path's own names. `folded` says whether a name needed it.
struct Model {
    Outcome outcome;
    bool folded = false;
};

Model model(const std::string& path, const std::string& cwd) {
    Model m;
    struct Step {
        std::string name;
        bool given;
    };
    std::vector<Step> todo;
    for (const std::string& p : parts_of(path)) todo.push_back({p, true});
    std::string cur = path.starts_with('/') ? "/" : cwd;
    const auto join = [](const std::string& dir, const std::string& name) {
        return dir == "/" ? "/" + name : dir + "/" + name;
    };
    std::string final_path = cur;  // a path of nothing but "." and ".." ends at a directory
    int links = 0;
    while (!todo.empty()) {
        const Step step = todo.front();
        todo.erase(todo.begin());
        if (step.name == ".") {
            final_path = cur;
            continue;
        }
        if (step.name == "..") {
            cur = std::filesystem::path(cur).parent_path().string();
            if (cur.empty()) cur = "/";
            final_path = cur;
            continue;
        }
        std::string at = join(cur, step.name);
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 && errno == ENOENT && step.given) {
            std::vector<std::string> found;
            for (const auto& e : std::filesystem::directory_iterator(cur))
                if (equal_ignoring_case(e.path().filename().string(), step.name))
                    found.push_back(e.path().filename().string());
            if (!found.empty()) {
                at = join(cur, *std::min_element(found.begin(), found.end()));
                m.folded = true;
            }
        }
        if (::lstat(at.c_str(), &st) != 0) {
            m.outcome = {errno, false, {}};
            return m;
        }
        if (S_ISLNK(st.st_mode)) {
            if (::geteuid() == 0 && st.st_uid != 0) {
                m.outcome = {EPERM, true, {}};
                return m;
            }
            if (++links > 40) {
                m.outcome = {ELOOP, false, {}};
                return m;
            }
            const std::string target = std::filesystem::read_symlink(at).string();
            std::vector<Step> steps;
            for (const std::string& p : parts_of(target)) steps.push_back({p, false});
            todo.insert(todo.begin(), steps.begin(), steps.end());
            if (target.starts_with('/')) cur = "/";
            final_path = cur;
            continue;
        }
        final_path = at;
        if (!todo.empty()) {
            if (!S_ISDIR(st.st_mode)) {
                m.outcome = {ENOTDIR, false, {}};
                return m;
            }
            cur = at;
        }
    }
    struct stat st {};
    if (::stat(final_path.c_str(), &st) != 0) {
        m.outcome = {errno, false, {}};
        return m;
    }
    m.outcome = {0, false, file_id(st)};
    return m;
}

// A random tree under the current directory; the names it holds.
std::vector<std::string> make_tree(std::mt19937& rng, const std::string& root, bool others_links) {
    std::vector<std::string> dirs = {"."};
    std::vector<std::string> names;
    const char* words[] = {"Logs", "bbs", "BBS", "Mix", "x", "data", "Sub"};
    for (int i = 0; i < 8; ++i) {
        const std::string dir =
            dirs[rng() % dirs.size()] + "/" + words[rng() % std::size(words)] + std::to_string(i % 3);
        if (std::filesystem::exists(dir)) continue;
        std::filesystem::create_directory(dir);
        dirs.push_back(dir);
        names.push_back(dir);
    }
    for (int i = 0; i < 8; ++i) {
        const std::string file = dirs[rng() % dirs.size()] + "/" + (i % 2 == 0 ? "ACTIVITY.LOG" : "Last.bbs");
        std::FILE* f = std::fopen(file.c_str(), "w");
        if (f != nullptr) std::fclose(f);
        names.push_back(file);
    }
    std::string why;
    const auto other = testing::unprivileged_user(why);
    for (int i = 0; i < 10; ++i) {
        const std::string link = dirs[rng() % dirs.size()] + "/L" + std::to_string(i);
        std::string target;
        switch (rng() % 5) {
            case 0: target = names[rng() % names.size()].substr(2); break;               // relative to the root's
            case 1: target = root + "/" + names[rng() % names.size()].substr(2); break;  // absolute
            case 2: target = "nowhere/" + std::to_string(i); break;                      // dangling
            case 3: target = "L" + std::to_string((i + 1) % 10); break;                  // maybe a circle
            default: target = ".."; break;
        }
        std::filesystem::create_symlink(target, link);
        if (others_links && other && rng() % 2 == 0) {
            EXPECT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);
        }
        names.push_back(link);
    }
    return names;
}

std::string case_variant(std::mt19937& rng, std::string name) {
    for (char& c : name)
        if (rng() % 2 == 0) c = is_ascii_letter(c) ? static_cast<char>(c ^ 0x20) : c;
    return name;
}

TEST(Walk, EndsWhereTheKernelEndsOrWhereTheModelSays) {
    int compared_with_kernel = 0, refused = 0, folded = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        InDir in(dir.path());
        const std::string root = std::filesystem::current_path().string();
        const std::vector<std::string> names = make_tree(rng, root, true);
        std::vector<std::string> pool;
        for (const std::string& n : names)
            for (const std::string& p : parts_of(n)) pool.push_back(p);
        for (const char* p : {".", "..", "nothing"}) pool.push_back(p);
        for (int k = 0; k < 400; ++k) {
            std::string path = k % 5 == 0 ? root : "";
            const int n = 1 + static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) {
                std::string part = pool[rng() % pool.size()];
                if (rng() % 4 == 0) part = case_variant(rng, part);
                path += (path.empty() ? "" : "/") + part;
            }
            const Model m = model(path, root);
            const Outcome walked = of_walk(path);
            SCOPED_TRACE("seed " + std::to_string(seed) + ": " + path);
            EXPECT_EQ(walked, m.outcome);
            if (m.outcome.refused) {
                ++refused;
            } else if (m.folded) {
                ++folded;
            } else {
                EXPECT_EQ(walked, of_kernel(path));
                ++compared_with_kernel;
            }
        }
    }
    std::cout << compared_with_kernel << " paths compared with the kernel, " << folded << " matched ignoring case, "
              << refused << " refused\n";
    // The trees give all three kinds of path, many of each.
    EXPECT_GT(compared_with_kernel, 1000);
    EXPECT_GT(folded, 50);
    if (::geteuid() == 0) {
        EXPECT_GT(refused, 5);
    }
}

// A directory its user may write and search but not list: a name not there
// is one to be made, not a failure to read the directory.
TEST(Walk, ADirectoryThatMayNotBeListedStillTakesANewName) {
    std::string why;
    const auto user = testing::unprivileged_user(why);
    if (!user) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directory(dir / "drop");
    ASSERT_EQ(::chmod((dir / "drop").c_str(), 0333), 0);
    const auto said = testing::as_user(*user, dir.path(), [] {
        const Walked w = walk("drop/NEW.BBS");
        return std::to_string(w.err) + " " + (w.place.exists ? "exists" : "new") + " " + w.found;
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said, "0 new drop/NEW.BBS");
}

TEST(Walk, OwnDescriptorsByTheirNames) {
    struct Case {
        const char* name;
        int fd;
    };
    const Case cases[] = {
        {"/dev/stdin", 0},        {"/dev/stdout", 1},   {"/dev/stderr", 2}, {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12}, {"/dev/fd/", -1},     {"/dev/fd/07", -1}, {"/dev/fd/1x", -1},
        {"/dev/null", -1},        {"/proc/1/fd/1", -1}, {"dev/stdout", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(own_descriptor(c.name), c.fd) << c.name;
}

}  // namespace
}  // namespace trelko
