// Who owns a file that the program makes.
//
// A run as root (a person trying the program; the service runs as the
// board's own user) that makes a file which did not exist gives it to the
// owner and group of the directory it is made in, so that the board's user
// can still write it, when that directory is not root's and others may not
// write it (a sticky or world-writable directory such as /tmp keeps root as
// the owner). The directory's owner could swap names under the run, so the
// directory is held by a descriptor from the moment its owner is read, the
// file is made through that descriptor with O_EXCL and O_NOFOLLOW, and it is
// given away through its own descriptor before a byte is written: the gift
// is always a new file in a directory that the receiver owns. No name is
// ever changed hands by, and no set-id bit is set.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace trelko {

// A directory opened once (O_PATH | O_DIRECTORY), or taken over from the
// walk that reached it, with its owner and mode as fstat read them from that
// descriptor; files are made, renamed and removed in it relative to the
// descriptor.
class HeldDirectory {
public:
    HeldDirectory() = default;
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    // False when `path` cannot be opened as a directory; errno says why.
    bool open(const std::string& path);
    // Holds `fd`, a directory whose fstat is `st`, from now on.
    void adopt(int fd, const struct stat& st);
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    uid_t owner() const { return st_.st_uid; }
    gid_t group() const { return st_.st_gid; }

    // Whether a file this process makes here goes to the directory's owner:
    // the process runs as root, and the directory is not root's, not
    // writable by others and not sticky.
    bool gives_new_files() const;

private:
    int fd_ = -1;
    struct stat st_ {};
};

// What became of the owner of a file the program made.
struct NewOwner {
    enum class Outcome {
        kept,   // the file is the run's own: the rule did not apply
        given,  // given to `uid` and `gid`, the directory's owner and group
        left,   // the rule applied, but the file could not be given (NFS's
                // root squash, say): it stays root's; `err` says why
    };
    Outcome outcome = Outcome::kept;
    uid_t uid = 0;
    gid_t gid = 0;
    int err = 0;
};

// For a file just made in `dir` and open on `fd`, before anything is written
// to it: gives it to the directory's owner and group where the rule says so.
NewOwner give_new_file(const HeldDirectory& dir, int fd);

// "USER:GROUP" with the names the system knows for them, else the numbers.
std::string owner_names(uid_t uid, gid_t gid);

}  // namespace trelko
