#include "write/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "write/interruption.h"

namespace tikvor {

namespace {

// The most a kernel copy moves in one call, so that an interruption is seen
// between two calls.
constexpr std::size_t KERNEL_COPY_CHUNK = std::size_t{8} * 1024 * 1024;

constexpr int TEMP_NAME_ATTEMPTS = 100;
// The links followed from one name at most, as the kernel follows them.
constexpr int MAX_LINK_HOPS = 40;

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.link = S_ISLNK(info.st_mode);
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

// A stream over `fd` that writes straight through, so that a failed write
// leaves nothing behind in a buffer to be written later.
std::FILE* unbufferedStream(int fd, const char* mode, FileError& error) {
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        error = lastFileError();
        close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// A demo with no write permission bit is read-only for every user, root
// too, as it is on Windows: `fd`, open for writing, is closed again and
// refused with EACCES.
int refuseWithoutWriteBits(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) != 0) return fd;
    close(fd);
    errno = EACCES;
    return -1;
}

// Opens the existing file at `path` with `access` (O_WRONLY or O_RDWR) as
// an unbuffered stream, a regular file without write bits refused.
std::FILE* openExistingStream(const std::string& path, int access, const char* mode, FileError& error) {
    int fd = refuseWithoutWriteBits(open(path.c_str(), access | O_CLOEXEC));
    if (fd < 0) {
        error = lastFileError();
        return nullptr;
    }
    return unbufferedStream(fd, mode, error);
}

std::string directoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Where the temporary names of this run start: different for every process
// and every moment.
std::uint64_t nameSeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_sec) * 1000000007ULL ^
           static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

const char* FileError::text() const { return std::strerror(code); }

FileIdentity identifyStream(std::FILE* file) { return identifyDescriptor(file == nullptr ? -1 : fileno(file)); }

FileIdentity identifyDescriptor(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return {};
    return identityOf(info);
}

FileIdentity identifyName(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

FileIdentity identifyTarget(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 256, '\0');
        const ssize_t length = readlink(at.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(length));
        // A relative link is read against the directory of the link.
        const std::string::size_type slash = at.find_last_of('/');
        if (!target.empty() && target.front() != '/' && slash != std::string::npos) {
            at.resize(slash + 1);
            at += target;
        } else {
            at = target;
        }
    }
    return at;
}

FileError checkTargetName(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return {};
    if (errno == ENAMETOOLONG || errno == ELOOP) return lastFileError();
    if (errno != ENOENT) return {};
    // A name not there yet: its last part within what the file system of
    // its directory takes, which a lookup need not have told.
    const std::string::size_type slash = path.find_last_of('/');
    const std::size_t length = path.size() - (slash == std::string::npos ? 0 : slash + 1);
    const long most = pathconf(directoryOf(path).c_str(), _PC_NAME_MAX);
    if (most > 0 && length > static_cast<std::size_t>(most)) return FileError{ENAMETOOLONG};
    return {};
}

int standardStreamAt(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 ||
        !(S_ISREG(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode)))
        return 0;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && stream.st_dev == target.st_dev && stream.st_ino == target.st_ino) return fd;
    }
    return 0;
}

std::uint64_t copyFileRange(std::FILE* from, std::uint64_t offset, std::FILE* to, std::uint64_t count,
                            bool& unsupported, FileError& error) {
    unsupported = false;
    std::uint64_t copied = 0;
#ifdef __linux__
    auto in = static_cast<off_t>(offset);
    while (copied < count) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count - copied, KERNEL_COPY_CHUNK));
        ssize_t put = copy_file_range(fileno(from), &in, fileno(to), nullptr, part, 0);
        if (put < 0 && errno == EINTR && interruptionSignal() == 0) continue;
        if (put < 0 && copied == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
            unsupported = true;
            return 0;
        }
        if (put < 0 || interruptionSignal() != 0) {
            error = put < 0 ? lastFileError() : FileError{EINTR};
            return copied;
        }
        if (put == 0) break;  // the end of `from`
        copied += static_cast<std::uint64_t>(put);
    }
#else
    (void)from, (void)offset, (void)to, (void)count, (void)error;
    unsupported = true;
#endif
    return copied;
}

bool writeBytes(std::FILE* file, const std::uint8_t* bytes, std::size_t count, FileError& error,
                std::uint64_t* delivered) {
    while (count > 0) {
        ssize_t put = write(fileno(file), bytes, count);
        if (put < 0 && errno == EINTR && interruptionSignal() == 0) continue;
        if (put > 0 && delivered != nullptr) *delivered += static_cast<std::uint64_t>(put);
        if (put <= 0 || interruptionSignal() != 0) {
            error = put == 0 ? FileError{EIO} : put < 0 ? lastFileError() : FileError{EINTR};
            return false;
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

std::FILE* openForWriting(const std::string& path, FileError& error) {
    return openExistingStream(path, O_WRONLY, "wb", error);
}

bool canSeek(std::FILE* file) { return lseek(fileno(file), 0, SEEK_CUR) >= 0; }

std::FILE* createSpoolFile(std::string& path, FileError& error) {
    const char* set = std::getenv("TMPDIR");
    const std::string directory = set != nullptr && *set != '\0' ? set : "/tmp";
    path = directory + "/tikvor-XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error = lastFileError();
        path = directory;
        return nullptr;
    }
    unlink(path.c_str());
    return unbufferedStream(fd, "w+b", error);
}

std::optional<std::uint32_t> permissionBits(std::FILE* file) {
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(info.st_mode & 07777);
}

std::FILE* createTemporaryFile(const std::string& target, std::optional<std::uint32_t> mode, std::string& path,
                               FileError& error) {
    const bool keepMode = mode.has_value();
    std::uint64_t seed = nameSeed();
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        path = temporaryName(target, seed);
        // O_EXCL with O_NOFOLLOW: whatever stands at the name, a link
        // included, makes the open fail rather than be opened or followed.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keepMode ? 0600 : 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        if (keepMode && fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
            error = lastFileError();
            close(fd);
            unlink(path.c_str());
            path.clear();
            return nullptr;
        }
        return unbufferedStream(fd, "wb", error);
    }
    error = lastFileError();
    path.clear();
    return nullptr;
}

std::FILE* openForUpdate(const std::string& path, FileError& error) {
    return openExistingStream(path, O_RDWR, "r+b", error);
}

FileError checkWritable(const std::string& path) {
    int fd = refuseWithoutWriteBits(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd < 0) return lastFileError();
    close(fd);
    return {};
}

FileError flushFile(std::FILE* file) {
    if (fsync(fileno(file)) != 0) return lastFileError();
    return {};
}

void removeWrittenFile(const std::string& path, const FileIdentity& written) {
    if (!written.exists || !written.regular) return;
    FileIdentity standing = identifyName(path);
    if (standing.regular && sameFile(standing, written)) {
        unlink(path.c_str());
        return;
    }
    // Reached through a link: the file itself is emptied, the link kept.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !sameFile(identityOf(info), written)) return;
    if (truncate(path.c_str(), 0) != 0) return;
}

FileError replaceFile(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) != 0) return lastFileError();
    // The rename is done and cannot be taken back: a directory that cannot
    // be flushed (some file systems refuse) changes nothing about it.
    int directory = open(directoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return {};
}

EditLock::~EditLock() {
    for (std::intptr_t fd : held_) close(static_cast<int>(fd));
}

LockStatus EditLock::take(std::FILE* file, const std::string& path, LockKind kind) {
    // A descriptor of its own on the same open file: the lock stays while
    // the stream is closed for a rename.
    int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0 && flock(fd, (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        close(fd);
        if (busy) return LockStatus::Busy;
        fd = -1;  // a file system without locks
    }
    if (fd >= 0) held_.push_back(fd);
    return sameFile(identifyTarget(path), identifyStream(file)) ? LockStatus::Taken : LockStatus::Moved;
}

}  // namespace tikvor
