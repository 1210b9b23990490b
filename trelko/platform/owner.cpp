#include "trelko/platform/owner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace trelko {

HeldDirectory::~HeldDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldDirectory::open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    // O_PATH asks only for the search permission that making a file there
    // needs anyway: a directory that may be written but not listed works too.
    fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (::fstat(fd_, &st_) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        errno = err;
        return false;
    }
    return true;
}

void HeldDirectory::adopt(int fd, const struct stat& st) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    st_ = st;
}

bool HeldDirectory::gives_new_files() const {
    return fd_ >= 0 && ::geteuid() == 0 && st_.st_uid != 0 && (st_.st_mode & (S_IWOTH | S_ISVTX)) == 0;
}

NewOwner give_new_file(const HeldDirectory& dir, int fd) {
    NewOwner owner;
    if (!dir.gives_new_files()) return owner;
    if (::fchown(fd, dir.owner(), dir.group()) != 0) {
        owner.outcome = NewOwner::Outcome::left;
        owner.err = errno;
        return owner;
    }
    owner.outcome = NewOwner::Outcome::given;
    owner.uid = dir.owner();
    owner.gid = dir.group();
    return owner;
}

namespace {

// The name that the reentrant look-up `find` gives (the entry's member
// `name`), or `otherwise`; with a buffer as large as it asks for, since a
// group of many members can need more than the usual size.
template <typename Entry, typename Find>
std::string name_of(Find find, char* Entry::*name, std::string otherwise) {
    std::vector<char> buffer(4096);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        const int r = find(&entry, buffer.data(), buffer.size(), &found);
        if (r == 0) return found != nullptr ? std::string(entry.*name) : otherwise;
        if (r != ERANGE || buffer.size() >= (std::size_t{1} << 20)) return otherwise;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string owner_names(uid_t uid, gid_t gid) {
    const std::string user_name =
        name_of([uid](passwd* e, char* b, std::size_t n, passwd** f) { return ::getpwuid_r(uid, e, b, n, f); },
                &passwd::pw_name, std::to_string(uid));
    const std::string group_name = name_of([gid](struct group* e, char* b, std::size_t n,
                                                 struct group** f) { return ::getgrgid_r(gid, e, b, n, f); },
                                           &group::gr_name, std::to_string(gid));
    return user_name + ":" + group_name;
}

}  // namespace trelko
