#include "edit/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tikvor {

namespace {

constexpr std::size_t MOVE_BLOCK_SIZE = std::size_t{64} * 1024;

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

std::string directoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the whole of `from` into `to`; both are open descriptors.
FileError copyContent(int from, int to) {
    auto buffer = std::make_unique<std::uint8_t[]>(MOVE_BLOCK_SIZE);
    for (;;) {
        ssize_t got = read(from, buffer.get(), MOVE_BLOCK_SIZE);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return lastFileError();
        if (got == 0) return {};
        if (!writeAll(to, buffer.get(), static_cast<std::size_t>(got))) return lastFileError();
    }
}

// The move across file systems: `from` copied into a new file beside `to`,
// that file renamed to `to`, then `from` removed.
FileError moveAcross(const std::string& from, const std::string& to) {
    int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return lastFileError();
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        FileError error = lastFileError();
        close(source);
        return error;
    }
    std::string besidePath = directoryOf(to) + "/tikvor.tmp.XXXXXX";
    int beside = mkstemp(besidePath.data());
    if (beside < 0) {
        FileError error = lastFileError();
        close(source);
        return error;
    }
    struct stat written {};
    FileError error;
    if (fstat(beside, &written) != 0) error = lastFileError();
    if (!error.failed()) error = copyContent(source, beside);
    close(source);
    if (!error.failed() && fchmod(beside, info.st_mode & 07777) != 0) error = lastFileError();
    if (close(beside) != 0 && !error.failed()) error = lastFileError();
    if (!error.failed() && rename(besidePath.c_str(), to.c_str()) != 0) error = lastFileError();
    if (error.failed()) {
        removeWrittenFile(besidePath, identityOf(written));
        return error;
    }
    removeWrittenFile(from, identityOf(info));
    return {};
}

}  // namespace

const char* FileError::text() const { return std::strerror(code); }

FileIdentity identifyStream(std::FILE* file) {
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0) return {};
    return identityOf(info);
}

FileIdentity identifyName(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

FileError seekStream(std::FILE* file, std::uint64_t offset) {
    if (lseek(fileno(file), static_cast<off_t>(offset), SEEK_SET) < 0) return lastFileError();
    return {};
}

std::size_t readBlock(std::FILE* file, std::uint8_t* bytes, std::size_t count, FileError& error) {
    for (;;) {
        ssize_t got = read(fileno(file), bytes, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            error = lastFileError();
            return 0;
        }
    }
}

std::FILE* openOutputFile(const std::string& path, FileError& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = lastFileError();
        return nullptr;
    }
    return unbufferedStream(fd, "wb", error);
}

FileError emptyFile(std::FILE* file) {
    struct stat info {};
    if (fstat(fileno(file), &info) != 0) return lastFileError();
    // An empty file is left alone: a needless truncation makes some file
    // systems write the file out at once when it is closed.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) return {};
    return truncateFile(file, 0);
}

std::FILE* createFreshFile(const std::string& path, std::FILE* modeOf, FileError& error) {
    FileIdentity standing = identifyName(path);
    if (standing.exists && !standing.regular) {
        error = FileError{standing.link ? ELOOP : EEXIST};
        return nullptr;
    }
    if (standing.exists && unlink(path.c_str()) != 0) {
        error = lastFileError();
        return nullptr;
    }
    // O_EXCL: whatever appears at the name in the meantime, a link included,
    // makes the open fail rather than be followed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = lastFileError();
        return nullptr;
    }
    struct stat info {};
    if (modeOf != nullptr && fstat(fileno(modeOf), &info) == 0) fchmod(fd, info.st_mode & 07777);
    return unbufferedStream(fd, "wb", error);
}

std::FILE* openForUpdate(const std::string& path, FileError& error) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = lastFileError();
        return nullptr;
    }
    return unbufferedStream(fd, "r+b", error);
}

FileError checkWritable(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return lastFileError();
    close(fd);
    return {};
}

FileError truncateFile(std::FILE* file, std::uint64_t length) {
    if (ftruncate(fileno(file), static_cast<off_t>(length)) != 0) return lastFileError();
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
    if (rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EXDEV) return lastFileError();
    return moveAcross(from, to);
}

}  // namespace tikvor
