#include "trelko/platform/textfile.hpp"

#include "trelko/platform/bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <dirent.h>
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


namespace trelko {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr char kCtrlZ = 0x1A;
// The stretch of the buffer whose line ends are looked at in one go; the
// buffer has as much room behind its end.
constexpr std::size_t kChunk = 64;

// The first NUL or Ctrl-Z in [p, p + n), or n.
std::size_t first_nul_or_ctrl_z(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    for (; i + 64 <= n; i += 64) {
        __m128i hits = zero;
        for (std::size_t k = 0; k < 64; k += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(block, zero), _mm_cmpeq_epi8(block, ctrl_z)));
        }
        if (_mm_movemask_epi8(hits) != 0) break;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\0' || p[i] == kCtrlZ) return i;
    return n;
}

// Bit i set where p[i] is a line feed, for i from 0 to 63.
inline std::uint64_t lf_bits(const char* p) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
                << (16 * k);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < 64; ++i)
        if (p[i] == '\n') bits |= std::uint64_t{1} << i;
    return bits;
#endif
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::string resolve_name(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
    const auto [dir, base] = split_path(path);
    if (base.empty()) return path;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return path;
    std::string found;
    while (const dirent* e = readdir(d)) {
        if (same_ignoring_case(e->d_name, base)) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    if (found.empty()) return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

// ---------------------------------------------------------------- writing --

struct TextFile::Writer {
    std::string target;   // the file that is being replaced or written
    std::string temp;     // the temporary file, empty when written in place
    std::string pending;  // bytes not yet handed to the system
    bool failed = false;

    void drain(int fd) {
        std::size_t done = 0;
        while (!failed && done < pending.size()) {
            const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        pending.clear();
    }
};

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

bool TextFile::open(const std::string& filename, std::string_view mode) {
    if (fd_ >= 0 || writer_) close();
    reading_ = !mode.empty() && mode[0] == 'r';
    std::string name = resolve_name(filename);
    if (reading_) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        eof_ = false;
        has_nul_ = false;
        pos_ = end_ = 0;
        offset_ = 0;
        if (!buf_) buf_ = std::make_unique<char[]>(cap_ + kChunk);
        return true;
    }

    // No name, no file, as a plain open says; the temporary file would be
    // made and then have nothing to be renamed to.
    if (name.empty()) return false;
    auto writer = std::make_unique<Writer>();
    // A symbolic link keeps pointing where it did: the file it names is
    // replaced, or made where it points.
    struct stat lst {};
    if (lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) name = link_target(name);
    writer->target = name;
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno == ELOOP) return false;  // links in a circle name no file
    int fd = -1;
    if (!exists || S_ISREG(st.st_mode)) {
        if (exists) {
            // A file we may not write cannot be opened, exactly as a plain open says.
            const int probe = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
            if (probe < 0) return false;
            ::close(probe);
        }
        fd = make_temp(name, writer->temp);
        if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
            // The disk is too full to take even an empty file. Written in
            // place, the old file would be emptied first and lost with the
            // first write that does not fit: nothing is written, and the
            // close reports the writing as failed, the old file as it was.
            writer->failed = true;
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
        if (fd < 0) return false;
        struct stat fst {};
        if (fstat(fd, &fst) == 0 && S_ISDIR(fst.st_mode)) {
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    writer_ = std::move(writer);
    return true;
}

void TextFile::write(std::string_view text) {
    if (!writer_) return;
    std::string& out = writer_->pending;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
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
        if (::fsync(fd) != 0) w->failed = true;
        if (::close(fd) != 0) w->failed = true;
        if (!w->failed && ::rename(w->temp.c_str(), w->target.c_str()) != 0) w->failed = true;
        if (w->failed) ::unlink(w->temp.c_str());
    } else if (::close(fd) != 0) {
        w->failed = true;
    }
    return w->failed ? FileError::write : FileError::none;
}

// ---------------------------------------------------------------- reading --

bool TextFile::fill() {
    if (eof_ || fd_ < 0 || !reading_) return false;
    lf_chunk_ = static_cast<std::size_t>(-1);  // the buffer changes under it
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < cap_) {
        const ssize_t n = ::read(fd_, buf_.get() + end_, cap_ - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // a read error counts as the end of the file
            eof_ = true;
            break;
        }
        char* fresh = buf_.get() + end_;
        const auto got = static_cast<std::size_t>(n);
        // One pass for both: a Ctrl-Z ends the file, a NUL ends the text of its line.
        std::size_t z = got;
        if (!has_nul_) {
            z = first_nul_or_ctrl_z(fresh, got);
            if (z < got && fresh[z] == '\0') has_nul_ = true;
        }
        if (has_nul_) {  // NULs seen: the Ctrl-Z alone is sought
            const void* cz = std::memchr(fresh, kCtrlZ, got);
            z = cz == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(cz) - fresh);
        }
        if (z < got) {
            end_ += z;
            eof_ = true;
            break;
        }
        end_ += got;
        break;
    }
    return true;
}

bool TextFile::ensure(std::size_t n) {
    while (available() < n && !eof_) fill();
    return available() >= n;
}

// One read of at most `limit_chars` characters after translation, the line
// end included, from pos_.
std::size_t TextFile::piece(std::size_t limit_chars, char* buffer) {
    ensure(limit_chars + 1);
    const std::size_t n = available();
    if (n == 0) return 0;
    char* r = buf_.get() + pos_;
    const std::size_t scan = std::min(n, limit_chars + 1);
    std::size_t len = std::min(n, limit_chars);  // characters handed out
    std::size_t raw = len;                       // bytes consumed
    bool crlf = false;
    if (const std::size_t lf = find_lf(pos_, scan); lf != static_cast<std::size_t>(-1)) {
        const std::size_t i = lf - pos_;
        if (i >= 1 && r[i - 1] == '\r') {  // CR LF is one character: always fits here
            crlf = true;
            len = i;
            raw = i + 1;
        } else if (i + 1 <= limit_chars) {
            len = i + 1;
            raw = i + 1;
        }
    }
    if (buffer == nullptr) {
        skip_at_ = pos_;
        skip_len_ = len;
        skip_crlf_ = crlf;
    } else {
#if defined(__SSE2__)
        // Sixteen bytes at a time where the rounded-up length still fits the
        // buffer (room for limit_chars + 1 bytes); the read buffer has room
        // behind its end for the last load.
        if (((len + 15) & ~std::size_t{15}) <= limit_chars + 1) {
            for (std::size_t k = 0; k < len; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k)));
        } else {
            std::memcpy(buffer, r, len);
        }
#else
        std::memcpy(buffer, r, len);
#endif
        if (crlf) buffer[len - 1] = '\n';
        buffer[len] = '\0';
    }
    pos_ += raw;
    offset_ += raw;
    last_len_ = len;
    return len;
}

// The first line feed in [from, from + count) of the buffer, or -1.
std::size_t TextFile::find_lf(std::size_t from, std::size_t count) {
    const std::size_t stop = from + count;
    for (std::size_t chunk = from & ~(kChunk - 1); chunk < stop; chunk += kChunk) {
        if (chunk != lf_chunk_) {
            lf_bits_ = lf_bits(buf_.get() + chunk);
            lf_chunk_ = chunk;
        }
        std::uint64_t bits = lf_bits_;
        if (chunk < from) bits &= ~std::uint64_t{0} << (from - chunk);
        if (bits != 0) {
            const std::size_t at = chunk + static_cast<std::size_t>(__builtin_ctzll(bits));
            return at < stop ? at : static_cast<std::size_t>(-1);
        }
    }
    return static_cast<std::size_t>(-1);
}

bool TextFile::skip(int limit) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    return piece(static_cast<std::size_t>(limit - 1), nullptr) > 0;
}

std::size_t TextFile::recall_skipped(char* buffer) const {
    std::memcpy(buffer, buf_.get() + skip_at_, skip_len_);
    if (skip_crlf_) buffer[skip_len_ - 1] = '\n';
    buffer[skip_len_] = '\0';
    return skip_len_;
}

bool TextFile::gets(char* buffer, int limit, std::size_t* length) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    const std::size_t n = piece(static_cast<std::size_t>(limit - 1), buffer);
    if (length != nullptr) *length = n;
    return n > 0;
}

std::size_t TextFile::text_length(const char* buffer, std::size_t raw) const {
    return has_nul_ ? ::strnlen(buffer, raw) : raw;
}

bool TextFile::read_line(std::string& line) {
    line.clear();
    char buffer[256];
    std::size_t n = 0;
    while (gets(buffer, sizeof buffer, &n)) {
        line.append(buffer, n);
        if (buffer[n - 1] == '\n') break;
    }
    return !line.empty();
}

template <bool starting>
bool TextFile::seek(std::string_view pattern, int limit, char* buffer) {
    if (fd_ < 0 || !reading_ || limit < 2) return false;
    const auto L = static_cast<std::size_t>(limit - 1);
    // Fast path: search the buffer for the pattern and check that the place
    // found is where a read would put it (the start of a piece, or wholly
    // inside one piece, before any NUL). Lines without the pattern are passed
    // over whole.
    while (!eof_ || available() > 0) {
        ensure(L + 1);
        if (eof_) break;  // the last buffer of the file goes the plain way
        char* const base = buf_.get() + pos_;
        // The usual case of a separator: the very next line.
        if (starting && pattern.size() <= L && std::memcmp(base, pattern.data(), pattern.size()) == 0)
            return piece(L, buffer) > 0;
        char* const stop = buf_.get() + end_;
        char* seg = base;      // start of the segment (line, or where reading resumed)
        char* scanned = base;  // line ends are known up to here
        char* from = base;
        while (from < stop) {
            char* c = const_cast<char*>(find_bytes(from, stop, pattern));
            if (c == nullptr) break;
            if (c > scanned) {
                if (c[-1] == '\n')  // the usual case: the pattern begins a line
                    seg = c;
                else if (auto* nl = static_cast<char*>(::memrchr(scanned, '\n', static_cast<std::size_t>(c - scanned))))
                    seg = nl + 1;
            }
            scanned = c;
            const auto off = static_cast<std::size_t>(c - seg);
            // Where in its piece the place stands (most lines are one piece).
            const std::size_t piece_off = off < L ? off : off % L;
            char* const start = c - piece_off;
            bool hit;
            if constexpr (starting) {
                hit = piece_off == 0;
            } else {
                hit = piece_off + pattern.size() <= L &&
                      !(has_nul_ && std::memchr(start, '\0', static_cast<std::size_t>(c - start)) != nullptr);
            }
            if (hit) {
                pos_ = static_cast<std::size_t>(start - buf_.get());
                return piece(L, buffer) > 0;
            }
            from = c + 1;
        }
        // Nothing here: pass over the complete lines, reading the last of them
        // the plain way, so that it is the last line read if the file ends
        // without a match.
        std::size_t skip = 0;
        if (auto* nl = static_cast<char*>(::memrchr(base, '\n', available()))) {
            auto* before = static_cast<char*>(::memrchr(base, '\n', static_cast<std::size_t>(nl - base)));
            const std::size_t line_start = before == nullptr ? 0 : static_cast<std::size_t>(before + 1 - base);
            skip = static_cast<std::size_t>(nl + 1 - base);
            pos_ += line_start;
            offset_ += line_start;
            skip -= line_start;
        } else if (const std::size_t k = (available() - 1) / L; k > 0) {
            // whole pieces of one long line
            pos_ += (k - 1) * L;
            offset_ += (k - 1) * L;
            skip = L;
        }
        const std::uint64_t target = offset_ + skip;
        while (offset_ < target && gets(buffer, limit)) {
        }
        if (skip == 0) fill();
    }
    // The end of the file: line by line, leaving the last line read in buffer.
    char scratch[256];
    if (buffer == nullptr) buffer = scratch;
    while (gets(buffer, limit)) {
        const std::string_view text(buffer);
        if (starting ? text.substr(0, pattern.size()) == pattern : text.find(pattern) != std::string_view::npos)
            return true;
    }
    return false;
}

bool TextFile::seek_starting(std::string_view prefix, int limit, char* buffer) {
    return seek<true>(prefix, limit, buffer);
}

bool TextFile::seek_containing(std::string_view text, int limit, char* buffer) {
    return seek<false>(text, limit, buffer);
}

}  // namespace trelko
