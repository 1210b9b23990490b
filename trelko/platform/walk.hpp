// Reaching a file by descriptors, one name at a time.
//
// Every file either program opens is reached from a directory already held:
// each component is opened with O_PATH | O_NOFOLLOW relative to the one
// before and looked at with fstat on that descriptor, so that no name is
// looked up twice and nothing swapped in between the look and the use can
// send the program elsewhere. The kernel's own rules stay: search permission
// on every directory, ".." as the parent of what was reached, a link's
// target relative to the link's directory, 40 links at most (then ELOOP).
// On top of them, the program's own, whatever fs.protected_symlinks says:
// - a link in a sticky directory that everyone may write is followed only
//   when the one following owns it or the directory's owner does;
// - as root, a link is followed only when root owns it, the last component
//   included, dangling or not: anyone else's link could make root read or
//   write a file of the link owner's choosing;
// - as root, a file read with more than one hard link whose owner is not the
//   owner of the directory holding its name is refused (open_for_reading).
// Names as DOS found them: a component that does not exist as given is the
// first entry of its directory, in sorted order, that matches it ignoring
// ASCII case, read from the held directory; a path that does not exist as
// given is tried again with each backslash as a slash. The targets of links
// are taken as the kernel takes them, case and all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace trelko {

// A descriptor, closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Why the walk refused a name that the kernel would have followed.
enum class Refusal {
    none,
    others_link,  // a link that the rules above do not let this process follow
    second_name,  // root reading a second name of another user's file
};

// The reason a refusal gives in a message: "it leads through a link of
// another user", "it is a second name of another user's file".
std::string_view refusal_reason(Refusal refusal);

// One file, as fstat tells it apart from every other.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
inline FileId file_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Where a walk ended: the directory that holds the last name, held, and
// what has that name in it.
struct WalkEnd {
    Fd dir;                 // O_PATH descriptor of the directory holding `base`
    struct stat dir_st {};  // its fstat
    std::string base;       // the name in it as found on disk, or as given where nothing has it
    bool exists = false;    // something other than a link has the name
    struct stat st {};      // its fstat (through O_PATH | O_NOFOLLOW), when it exists
};

struct Walked {
    int err = 0;  // errno of the failure; EPERM for a refusal
    Refusal refusal = Refusal::none;
    WalkEnd place;
    // The path as given, each component as found on disk (the rest as given
    // from the first that matched nothing): the name messages show.
    std::string found;
    bool ok() const { return err == 0; }
};

// One directory a walk passed through, and what it took from it next (a
// directory, a link, the last name), for those who must know who could have
// changed the way.
struct TrailStep {
    std::string dir;  // the directory's name as walked ("." or "/" to begin with)
    struct stat dir_st {};
    std::string next;          // the name taken from it
    bool next_exists = false;  // the next name was there
    struct stat next_st {};    // its fstat (of a link: the link's own)
};
using Trail = std::vector<TrailStep>;

// Walks `path` to the directory that holds its last component, following
// the links the rules let it follow, the last one too. A last component
// that does not exist is no failure (a file to be made there): the place
// then says so. ENOENT for an empty path. `trail`, when given, gets every
// directory passed through.
Walked walk(const std::string& path, Trail* trail = nullptr);

// The program's own descriptor that `path` names, whatever it is open on:
// 0, 1 and 2 for /dev/stdin, /dev/stdout and /dev/stderr, N for /dev/fd/N
// and /proc/self/fd/N; -1 for any other name.
int own_descriptor(std::string_view path);

// A file opened for reading (O_RDONLY) through a walk, with its fstat, or
// why not: EISDIR for a directory, which DOS could not open either; EPERM
// with a refusal. A name of the program's own descriptor reads a dup of it.
struct Opened {
    Fd fd;
    struct stat st {};
    int err = 0;
    Refusal refusal = Refusal::none;
    std::string found;  // as Walked::found
};
Opened open_for_reading(const std::string& path);

// The name as found on disk, as the walk finds it (Walked::found), for the
// messages that name a file.
std::string found_name(const std::string& path);

}  // namespace trelko
