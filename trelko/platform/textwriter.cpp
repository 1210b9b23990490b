#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "trelko/platform/dosname.hpp"
#include "trelko/platform/sink.hpp"
#include "trelko/platform/textfile.hpp"

// Writing a text file: made as a temporary file beside the target and renamed
// over it when everything was written, or written in place where it must be.

namespace trelko {

struct TextFile::Writer {
    std::string target;   // the file that is being replaced or written
    std::string temp;     // the temporary file, empty when written in place
    std::string pending;  // bytes not yet handed to the system
    bool binary = false;  // "wb": every byte as it is, no CR before a LF
    bool failed = false;
    int err = 0;  // the errno of the first failure

    void fail(int e) {
        if (!failed) err = e;
        failed = true;
    }
    void drain(int fd) {
        if (!failed && !write_all(fd, pending)) fail(errno);
        pending.clear();
    }
};

// The constructors stand here, where the writer's state is a complete type.
TextFile::TextFile() : cap_(kBufferSize) {}

TextFile::TextFile(std::size_t buffer_size) : cap_(std::max<std::size_t>(buffer_size, 256)) {}

TextFile::~TextFile() {
    if (fd_ >= 0) {
        if (writer_ && !writer_->temp.empty()) {
            ::close(fd_);
            ::unlink(writer_->temp.c_str());
        } else {
            ::close(fd_);
        }
        fd_ = -1;
    }
}

namespace {

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Opens a temporary file in the directory of `target`; returns -1 when none
// can be made there.
int make_temp(const std::string& target, std::string& temp_name) {
    const auto [dir, base] = split_path(target);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) temp_name = name.data();
    return fd;
}

// Where the symbolic link `path` leads. A link to a file that does not exist
// yet leads to the name the last link of its chain gives, each read relative
// to its own link's directory, as an open that makes the file follows them.
// Links that go round in a circle give a link still.
std::string link_target(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string target = real;
        std::free(real);
        return target;
    }
    std::string at = path;
    for (int links = 0; links < 40; ++links) {
        char buffer[4096];
        const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return at;
        std::string next(buffer, static_cast<std::size_t>(n));
        if (next[0] != '/') next = split_path(at).first + "/" + next;
        struct stat st {};
        if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return next;
        at = next;
    }
    return at;
}

}  // namespace

bool TextFile::open_for_writing(std::string name, bool binary) {
    // No name, no file, as a plain open says; the temporary file would be
    // made and then have nothing to be renamed to.
    if (name.empty()) return refuse(ENOENT);
    auto writer = std::make_unique<Writer>();
    writer->binary = binary;
    // A symbolic link keeps pointing where it did: the file it names is
    // replaced, or made where it points.
    struct stat lst {};
    if (lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) name = link_target(name);
    writer->target = name;
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno == ELOOP) return refuse(ELOOP);  // links in a circle name no file
    int fd = -1;
    if (!exists || S_ISREG(st.st_mode)) {
        if (exists) {
            // A file we may not write cannot be opened, exactly as a plain open says.
            const int probe = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
            if (probe < 0) return refuse(errno);
            ::close(probe);
        }
        fd = make_temp(name, writer->temp);
        if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
            // The disk is too full to take even an empty file. Written in
            // place, the old file would be emptied first and lost with the
            // first write that does not fit: nothing is written, and the
            // close reports the writing as failed, the old file as it was.
            writer->fail(errno);
            writer_ = std::move(writer);
            return true;
        }
        if (fd >= 0) {
            if (exists) {
                (void)::fchown(fd, st.st_uid, st.st_gid);
                ::fchmod(fd, st.st_mode & 07777);
            } else {
                ::fchmod(fd, 0666 & ~current_umask());
            }
        }
    }
    if (fd < 0) {
        // A device, a named pipe, or a directory where no temporary file can be
        // made: written in place, as a plain open would.
        writer->temp.clear();
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return refuse(errno);
        struct stat fst {};
        if (fstat(fd, &fst) == 0 && S_ISDIR(fst.st_mode)) {
            ::close(fd);
            return refuse(EISDIR);
        }
    }
    fd_ = fd;
    writer_ = std::move(writer);
    return true;
}

void TextFile::write(std::string_view text) {
    if (!writer_) return;
    std::string& out = writer_->pending;
    if (writer_->binary) {
        out.append(text);
    } else {
        for (char c : text) {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    if (out.size() >= 64 * 1024) writer_->drain(fd_);
}

void TextFile::printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) write(std::string_view(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1)));
}

FileError TextFile::close() {
    if (fd_ < 0) {
        // A file opened for writing with no room to begin it: nothing was written.
        const bool lost = writer_ != nullptr;
        if (lost) error_ = writer_->err;
        writer_.reset();
        return lost ? FileError::write : FileError::none;
    }
    const int fd = fd_;
    fd_ = -1;
    if (!writer_) {
        ::close(fd);
        return FileError::none;
    }
    std::unique_ptr<Writer> w = std::move(writer_);
    w->drain(fd);
    if (!w->temp.empty()) {
        if (::fsync(fd) != 0) w->fail(errno);
        if (::close(fd) != 0) w->fail(errno);
        if (!w->failed && ::rename(w->temp.c_str(), w->target.c_str()) != 0) w->fail(errno);
        if (w->failed) ::unlink(w->temp.c_str());
    } else if (::close(fd) != 0) {
        w->fail(errno);
    }
    error_ = w->err;
    return w->failed ? FileError::write : FileError::none;
}

}  // namespace trelko
