#include "trelko/platform/textwriter.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/owner.hpp"
#include "trelko/platform/signals.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/walk.hpp"

// Writing a text file: made as a temporary file beside the target and renamed
// over it when everything was written, or written in place where it must be.

namespace trelko {

struct TextWriter::Writing {
    enum class Way {
        replace,   // a temporary file, renamed over the target at the close
        in_place,  // a regular file written over at the close, room taken first
        stream,    // a device or a named pipe, written as the bytes come
    };
    Way way = Way::replace;
    HeldDirectory dir;      // the target's directory as the walk found it, where every name below is
    std::string base;       // the target's name in it
    std::string temp_base;  // the temporary file in `dir`, which the signal handler removes
    FileId old_id;          // the file that had the name at the open, if any
    std::string pending;    // bytes not yet handed to the system: all of them
                            // until the close, but for a stream
    bool binary = false;    // "wb": every byte as it is, no CR before a LF
    bool made = false;      // in place: the open made the file
    bool failed = false;
    int err = 0;     // the errno of the first failure
    NewOwner owner;  // of a file the open made

    void fail(int e) {
        if (!failed) err = e;
        failed = true;
    }
    void drain(int fd) {
        if (!failed && !write_all(fd, pending)) fail(errno);
        pending.clear();
    }
    // Makes the temporary file in `dir` and names it to the signal handler
    // from the moment it exists; returns its descriptor, or -1 with errno.
    int make_temp();
    // Removes the temporary file and takes its name back from the handler.
    void drop_temp() {
        if (temp_base.empty()) return;
        EndingSignalsHeld held;
        ::unlinkat(dir.fd(), temp_base.c_str(), 0);
        signal_removes(-1, nullptr);
        temp_base.clear();
    }
};

// The constructor and destructor stand here, where the state of a file under
// way is a complete type.
TextWriter::TextWriter() = default;

TextWriter::~TextWriter() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (writing_) {
        writing_->drop_temp();
        if (writing_->made) ::unlinkat(writing_->dir.fd(), writing_->base.c_str(), 0);
    }
}

namespace {

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes a new file `name` in `dir`, never through a name that exists (a
// symbolic link included), for writing only by its maker until its mode is
// set; returns -1 with errno when it cannot.
int make_new_in(const HeldDirectory& dir, const std::string& name) {
    return ::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Opens a hidden temporary file in `dir`, named after the target `base` with
// six random letters and digits, or with a short name where that name would
// be too long; returns -1 when none can be made there.
int make_temp_in(const HeldDirectory& dir, const std::string& base, std::string& temp_base) {
    temp_base.clear();
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string prefix = "." + base + ".";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string name = prefix;
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const int fd = make_new_in(dir, name);
        if (fd >= 0) {
            temp_base = name;
            return fd;
        }
        if (errno == ENAMETOOLONG && prefix != ".kallobee.") {
            prefix = ".kallobee.";
            continue;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Takes room on the disk for `bytes` as the new contents of the file open on
// `fd`, now `old_size` bytes long, without changing any of its bytes.
// Returns 0 or the errno of the failure; the file is then as it was.
int reserve(int fd, std::string_view bytes, off_t old_size) {
    const auto size = static_cast<off_t>(bytes.size());
    if (size == 0) return 0;
    int r = 0;
    do {
        r = ::fallocate(fd, 0, 0, size);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    const int err = errno;
    if (err == EOPNOTSUPP || err == ENOSYS) {
        // A file system that cannot reserve room: the new bytes beyond the
        // old end are written first, where they change none of the old
        // ones; what lies within it is then written over blocks it has.
        if (size <= old_size) return 0;
        if (::lseek(fd, old_size, SEEK_SET) == old_size &&
            write_all(fd, bytes.substr(static_cast<std::size_t>(old_size))))
            return 0;
        const int lost = errno;
        // Put the old size back; where that fails too, the old bytes are still whole.
        [[maybe_unused]] const int cut = ::ftruncate(fd, old_size);
        return lost;
    }
    // A reservation that failed part of the way may have made the file longer.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size != old_size) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, old_size);
    }
    return err;
}

// Writes `bytes` over the regular file open on `fd` from its start and cuts
// it to their length. Room for them all is taken before the first byte of
// the old file changes, so that a full disk, a quota or a file size limit
// leaves the old file as it was. Returns 0 or the errno of the failure.
int overwrite(int fd, std::string_view bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    // A file size limit refuses a write past it even over bytes the file
    // has, and a reservation within the old length does not ask it.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur)
        return EFBIG;
    if (const int err = reserve(fd, bytes, st.st_size); err != 0) return err;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !write_all(fd, bytes)) return errno;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
}

}  // namespace

int TextWriter::Writing::make_temp() {
    EndingSignalsHeld held;
    const int fd = make_temp_in(dir, base, temp_base);
    if (fd >= 0) signal_removes(dir.fd(), temp_base.c_str());
    return fd;
}

bool TextWriter::open(const std::string& filename, std::string_view mode, std::span<const KeptFile> kept) {
    if (is_open()) close();
    error_ = 0;
    refused_.clear();
    refused_kept_ = false;
    new_owner_ = NewOwner{};
    const bool binary = mode.find('b') != std::string_view::npos;
    if (const int own = own_descriptor(filename); own >= 0) {
        // The program's own descriptor, whatever it is open on (a pipe, a
        // socket, a file): written through a copy of it.
        const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return refuse(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !keeps(st, kept)) {
            const int err = errno;
            ::close(fd);
            return refuse(refused_.empty() ? err : EPERM);
        }
        auto writing = std::make_unique<Writing>();
        writing->binary = binary;
        writing->way = Writing::Way::stream;
        start(std::move(writing), fd);
        return true;
    }
    // A name swapped for a link between the walk and the open fails the
    // open (O_NOFOLLOW), and is walked again.
    for (int tries = 0; tries < 40; ++tries) {
        Walked walked = walk(filename);
        if (walked.refusal != Refusal::none) return refuse(EPERM, std::string(refusal_reason(walked.refusal)));
        if (!walked.ok()) return refuse(walked.err);
        WalkEnd& p = walked.place;
        if (p.exists && S_ISDIR(p.st.st_mode)) return refuse(EISDIR);
        auto writing = std::make_unique<Writing>();
        writing->binary = binary;
        writing->base = p.base;
        writing->dir.adopt(p.dir.release(), p.dir_st);
        if (!p.exists) return open_regular(std::move(writing), -1, nullptr);
        // A file we may not write cannot be opened, exactly as a plain open
        // says. A FIFO that stands where a regular file stood a moment ago
        // does not hold the open up.
        const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (S_ISREG(p.st.st_mode) ? O_NONBLOCK : 0);
        const int fd = ::openat(writing->dir.fd(), p.base.c_str(), flags);
        if (fd < 0 && errno == ELOOP) continue;
        if (fd < 0) return refuse(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !keeps(st, kept) ||
            (S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
            const int err = errno;
            ::close(fd);
            return refuse(refused_.empty() ? err : EPERM);
        }
        // Every name of a file with more than one must show the new text, so
        // it is written in place: only where the directory's owner owns it
        // too, as who made this name could otherwise have another's file
        // written.
        if (S_ISREG(st.st_mode) && st.st_nlink > 1 && st.st_uid != writing->dir.owner()) {
            ::close(fd);
            return refuse(EPERM, std::string(refusal_reason(Refusal::second_name)));
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a named pipe is written as the bytes come.
            writing->way = Writing::Way::stream;
            start(std::move(writing), fd);
            return true;
        }
        writing->old_id = file_id(st);
        return open_regular(std::move(writing), fd, &st);
    }
    return refuse(ELOOP);
}

bool TextWriter::keeps(const struct stat& st, std::span<const KeptFile> kept) {
    for (const KeptFile& k : kept) {
        if (file_id(st) == k.id) {
            refused_ = "it is " + k.what;
            refused_kept_ = true;
            errno = EPERM;
            return false;
        }
    }
    return true;
}

void TextWriter::start(std::unique_ptr<Writing> writing, int fd) {
    fd_ = fd;
    writing_ = std::move(writing);
}

// A regular file in the held directory: new when `old` is null, else open
// on `fd` (for writing, the name's file when it was opened) with `old` its stat.
bool TextWriter::open_regular(std::unique_ptr<Writing> writing, int fd, const struct stat* old) {
    Writing& w = *writing;
    // Every name of a file with more than one must show the new text: a
    // file renamed over one of them would part it from the others.
    if (old != nullptr && old->st_nlink > 1) {
        w.way = Writing::Way::in_place;
        start(std::move(writing), fd);
        return true;
    }
    if (const int temp = w.make_temp(); temp >= 0) {
        if (fd >= 0) ::close(fd);
        if (old != nullptr) {
            // The owner and the group where the run may give them, else the
            // group alone, so that the file stays its group's to read; where
            // neither can, the run's own, which is what making the file gave.
            if (::fchown(temp, old->st_uid, old->st_gid) != 0) {
                [[maybe_unused]] const int kept = ::fchown(temp, static_cast<uid_t>(-1), old->st_gid);
            }
            ::fchmod(temp, old->st_mode & 07777);
        } else {
            w.owner = give_new_file(w.dir, temp);
            ::fchmod(temp, 0666 & ~current_umask());
        }
        start(std::move(writing), temp);
        return true;
    }
    const int why = errno;
    if (why == ENOSPC || why == EDQUOT) {
        // The disk is too full to take even an empty file: nothing is
        // written, and the close reports the writing as failed, the old
        // file as it was.
        if (fd >= 0) ::close(fd);
        w.fail(why);
        start(std::move(writing), -1);
        return true;
    }
    // No temporary file can be made here (a directory that takes no new
    // files): the old file is written over in place; a new one is made.
    w.way = Writing::Way::in_place;
    if (old == nullptr) {
        fd = make_new_in(w.dir, w.base);
        if (fd < 0) return refuse(errno);
        w.made = true;
        w.owner = give_new_file(w.dir, fd);
        ::fchmod(fd, 0666 & ~current_umask());
    }
    start(std::move(writing), fd);
    return true;
}

void TextWriter::write(std::string_view text) {
    if (!writing_ || writing_->failed) return;
    std::string& out = writing_->pending;
    if (writing_->binary) {
        out.append(text);
    } else {
        for (char c : text) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    if (writing_->way == Writing::Way::stream && out.size() >= 64 * 1024) writing_->drain(fd_);
}

void TextWriter::printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) write(std::string_view(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

FileError TextWriter::close() {
    if (fd_ < 0) {
        // A file opened for writing with no room to begin it: nothing was written.
        const bool lost = writing_ != nullptr;
        if (lost) error_ = writing_->err;
        writing_.reset();
        return lost ? FileError::write : FileError::none;
    }
    const int fd = fd_;
    fd_ = -1;
    std::unique_ptr<Writing> w = std::move(writing_);
    switch (w->way) {
        case Writing::Way::stream:
            w->drain(fd);
            if (::close(fd) != 0) w->fail(errno);
            break;
        case Writing::Way::replace:
            // The text stays in hand until the rename: a directory that refuses
            // it still lets the file be written in place.
            if (!write_all(fd, w->pending)) w->fail(errno);
            if (!w->failed && ::fsync(fd) != 0) w->fail(errno);
            if (::close(fd) != 0) w->fail(errno);
            if (!w->failed) {
                EndingSignalsHeld held;
                if (::renameat(w->dir.fd(), w->temp_base.c_str(), w->dir.fd(), w->base.c_str()) == 0) {
                    signal_removes(-1, nullptr);
                    w->temp_base.clear();
                } else if (errno == EPERM || errno == EACCES) {
                    // A sticky directory lets no one but the file's owner
                    // replace it: the file, writable to us, is written in
                    // place, if it is still the one that had the name.
                    const int refused = errno;
                    w->drop_temp();
                    const int place = ::openat(w->dir.fd(), w->base.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
                    struct stat st {};
                    if (place >= 0 && (::fstat(place, &st) != 0 || file_id(st) != w->old_id)) {
                        ::close(place);
                        w->fail(refused);
                    } else if (place < 0) {
                        w->fail(refused);
                    } else {
                        if (const int err = overwrite(place, w->pending); err != 0) w->fail(err);
                        if (::close(place) != 0) w->fail(errno);
                    }
                } else {
                    w->fail(errno);
                }
            }
            w->drop_temp();
            break;
        case Writing::Way::in_place: {
            // The few steps of writing over the old file are not cut by a signal.
            EndingSignalsHeld held;
            if (const int err = overwrite(fd, w->pending); err != 0) w->fail(err);
            if (::close(fd) != 0) w->fail(errno);
            if (w->failed && w->made) ::unlinkat(w->dir.fd(), w->base.c_str(), 0);
            w->made = false;
            break;
        }
    }
    error_ = w->err;
    if (!w->failed) new_owner_ = w->owner;
    return w->failed ? FileError::write : FileError::none;
}

}  // namespace trelko
