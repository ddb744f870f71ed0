// The file steps of the edits on Windows: the same promises as the POSIX
// file_replace.cpp, kept with the Win32 calls that give them. A file is
// known by its volume serial number and file index (names that differ only
// in case, or hard links, are one file); a temporary file is created only
// where nothing stands, a reparse point (a symbolic link or a junction)
// never followed; the target is replaced by MoveFileEx, which replaces an
// existing file in one step, written through; the edit lock is a named
// mutex. Every stream is binary. Error texts are the ones the Linux build
// prints, so that both builds print the same bytes.
#include "write/file_replace.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "write/interruption.h"

namespace tikvor {

namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD REPLACE_FLAGS = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
constexpr DWORD REPLACE_RETRY_MS = 2000;
constexpr DWORD REPLACE_RETRY_STEP_MS = 10;

// The errno value that stands for a Win32 error, as the Linux build would
// meet the same situation.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

FileError win32Error() { return FileError{errnoOf(GetLastError())}; }

HANDLE handleOf(std::FILE* file) {
    if (file == nullptr) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

FileIdentity identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE) return {};
    if (!GetFileInformationByHandle(handle, &info)) {
        // A device (NUL, CON, or /dev/full under wine) may give no file
        // information: it is there, and no regular file.
        FileIdentity device;
        device.exists = GetFileType(handle) == FILE_TYPE_CHAR || GetFileType(handle) == FILE_TYPE_PIPE;
        return device;
    }
    FileIdentity identity;
    identity.exists = true;
    identity.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    identity.regular = !identity.link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                       GetFileType(handle) == FILE_TYPE_DISK;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return identity;
}

// A binary stream over `handle` that writes straight through, so that a
// failed write leaves nothing behind in a buffer to be written later.
std::FILE* unbufferedStream(HANDLE handle, int flags, const char* mode, FileError& error) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        error = FileError{EMFILE};
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        error = lastFileError();
        _close(fd);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// A handle opened for writing on a file with the read-only attribute is
// closed again and refused, as Windows refuses it (wine, run by root, would
// let the write through).
HANDLE refuseReadOnly(HANDLE handle, DWORD access, FileError& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || (access & GENERIC_WRITE) == 0 ||
        !GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return handle;
    CloseHandle(handle);
    error = FileError{EACCES};
    return INVALID_HANDLE_VALUE;
}

// Opens a file with `access` (following links), or returns
// INVALID_HANDLE_VALUE with `error` set.
HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                FileError& error) {
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win32Error();
        return handle;
    }
    return refuseReadOnly(handle, access, error);
}

HANDLE openExisting(const std::string& path, DWORD access, DWORD flags, FileError& error) {
    return openFile(path, access, SHARE_ALL, OPEN_EXISTING, flags, error);
}

// Where the temporary names of this run start: different for every process
// and every moment.
std::uint64_t nameSeed() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return (std::uint64_t{GetCurrentProcessId()} << 32) ^ static_cast<std::uint64_t>(now.QuadPart) ^
           std::uint64_t{GetTickCount()} * 1000000007ULL;
}

}  // namespace

// The texts of the C library on Linux, so that a message reads the same
// whichever build prints it.
const char* FileError::text() const {
    switch (code) {
    case ENOENT: return "No such file or directory";
    case EACCES: return "Permission denied";
    case EROFS: return "Read-only file system";
    case EEXIST: return "File exists";
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    case EXDEV: return "Invalid cross-device link";
    case ENAMETOOLONG: return "File name too long";
    case ELOOP: return "Too many levels of symbolic links";
    case EBADF: return "Bad file descriptor";
    case ENOMEM: return "Cannot allocate memory";
    case EMFILE: return "Too many open files";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case EIO: return "Input/output error";
    default: return std::strerror(code);
    }
}

std::uint64_t copyFileRange(std::FILE*, std::uint64_t, std::FILE*, std::uint64_t, bool& unsupported, FileError&) {
    unsupported = true;  // the edits copy by reading and writing
    return 0;
}

FileIdentity identifyStream(std::FILE* file) { return identityOf(handleOf(file)); }

FileIdentity identifyDescriptor(int fd) {
    return identityOf(fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

FileIdentity identifyName(const std::string& path) {
    // Only the attributes are asked for, and of the name itself: a link is
    // examined, not followed.
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        FileIdentity identity = identityOf(handle);
        CloseHandle(handle);
        if (identity.exists) return identity;
    }
    // Something that cannot be opened may still stand at the name.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    FileIdentity identity;
    identity.exists = true;
    identity.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return identity;
}

FileIdentity identifyTarget(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    FileIdentity identity = identityOf(handle);
    CloseHandle(handle);
    return identity;
}

// Windows counts a name's length in UTF-16 units, and says a path is too
// long (or leads through too many reparse points) when it is looked up.
FileError checkTargetName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("/\\");
    const std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const int units = MultiByteToWideChar(CP_UTF8, 0, last.data(), static_cast<int>(last.size()), nullptr, 0);
    if (units > static_cast<int>(MAX_FILE_NAME)) return FileError{ENAMETOOLONG};
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILENAME_EXCED_RANGE || failure == ERROR_CANT_RESOLVE_FILENAME)
            return FileError{errnoOf(failure)};
    }
    return {};
}

// A pipe or a device has no identity to compare on Windows: only a file on
// a disk is looked for.
int standardStreamAt(const std::string& path) {
    const FileIdentity target = identifyTarget(path);
    if (!target.regular) return 0;
    if (sameFile(target, identityOf(GetStdHandle(STD_OUTPUT_HANDLE)))) return 1;
    if (sameFile(target, identityOf(GetStdHandle(STD_ERROR_HANDLE)))) return 2;
    return 0;
}

// Windows follows a reparse point itself where a file is opened, and
// MoveFileEx replaces the link: names are taken as they are.
std::string followLinks(const std::string& path) { return path; }

bool writeBytes(std::FILE* file, const std::uint8_t* bytes, std::size_t count, FileError& error,
                std::uint64_t* delivered) {
    while (count > 0) {
        unsigned part = count > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(count);
        errno = 0;
        int put = _write(_fileno(file), bytes, part);
        if (put > 0 && delivered != nullptr) *delivered += static_cast<std::uint64_t>(put);
        if (put <= 0 || interruptionSignal() != 0) {
            error = put < 0 ? lastFileError() : put == 0 ? FileError{EIO} : FileError{EINTR};
            return false;
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

std::FILE* openForWriting(const std::string& path, FileError& error) {
    HANDLE handle = openFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return unbufferedStream(handle, _O_WRONLY, "wb", error);
}

bool canSeek(std::FILE* file) { return GetFileType(handleOf(file)) == FILE_TYPE_DISK; }

std::FILE* createSpoolFile(std::string& path, FileError& error) {
    path = "the folder for temporary files";
    errno = 0;
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        error = lastFileError();
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::optional<std::uint32_t> permissionBits(std::FILE*) { return std::nullopt; }

// Windows files carry no permission bits to give: the new file gets the
// attributes and access rules that its directory gives it.
std::FILE* createTemporaryFile(const std::string& target, std::optional<std::uint32_t>, std::string& path,
                               FileError& error) {
    std::uint64_t seed = nameSeed();
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        path = temporaryName(target, seed);
        // CREATE_NEW: whatever stands at the name, a link included, makes
        // the create fail rather than be opened or followed.
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return unbufferedStream(handle, _O_WRONLY, "wb", error);
        DWORD failure = GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            error = FileError{errnoOf(failure)};
            path.clear();
            return nullptr;
        }
    }
    error = FileError{EEXIST};
    path.clear();
    return nullptr;
}

std::FILE* openForUpdate(const std::string& path, FileError& error) {
    HANDLE handle = openExisting(path, GENERIC_READ | GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return unbufferedStream(handle, _O_RDWR, "r+b", error);
}

FileError checkWritable(const std::string& path) {
    FileError error;
    HANDLE handle = openExisting(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, error);
    if (handle == INVALID_HANDLE_VALUE) return error;
    CloseHandle(handle);
    return {};
}

FileError flushFile(std::FILE* file) {
    if (!FlushFileBuffers(handleOf(file))) return win32Error();
    return {};
}

void removeWrittenFile(const std::string& path, const FileIdentity& written) {
    if (!written.exists || !written.regular) return;
    FileIdentity standing = identifyName(path);
    if (standing.regular && sameFile(standing, written)) {
        DeleteFileA(path.c_str());
        return;
    }
    // Reached through a link: the file itself is emptied, the link kept.
    FileError error;
    HANDLE handle = openExisting(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, error);
    if (handle == INVALID_HANDLE_VALUE) return;
    if (sameFile(identityOf(handle), written)) {
        LARGE_INTEGER start{};
        if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
    }
    CloseHandle(handle);
}

// A file that another process has open (another run reading the demo's
// header, a virus scanner) cannot be replaced until it is closed: the move
// is tried again for a while, unless an interruption comes.
FileError replaceFile(const std::string& from, const std::string& to) {
    for (DWORD waited = 0;; waited += REPLACE_RETRY_STEP_MS) {
        if (MoveFileExA(from.c_str(), to.c_str(), REPLACE_FLAGS)) return {};
        DWORD failure = GetLastError();
        if ((failure != ERROR_ACCESS_DENIED && failure != ERROR_SHARING_VIOLATION) || waited >= REPLACE_RETRY_MS ||
            interruptionSignal() != 0)
            return FileError{errnoOf(failure)};
        Sleep(REPLACE_RETRY_STEP_MS);
    }
}

namespace {

// The runs that may copy from one file at once.
constexpr int SHARED_SLOTS = 16;
constexpr int EDIT_MUTEX = -1;

enum class MutexTaken { Taken, Busy, Unavailable };

// Takes a named mutex of the file `identity` without waiting and adds it to
// `held`: EDIT_MUTEX, the edit's, or a copy's shared slot.
MutexTaken takeMutex(const FileIdentity& identity, int slot, std::vector<std::intptr_t>& held) {
    char name[80];
    const auto device = static_cast<unsigned long long>(identity.device);
    const auto index = static_cast<unsigned long long>(identity.inode);
    if (slot == EDIT_MUTEX)
        std::snprintf(name, sizeof name, "Global\\tikvor-edit-%08llx-%016llx", device, index);
    else
        std::snprintf(name, sizeof name, "Global\\tikvor-edit-%08llx-%016llx-copy-%d", device, index, slot);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // A mutex that another user's run made is there but not open to this one.
    if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? MutexTaken::Busy : MutexTaken::Unavailable;
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return MutexTaken::Busy;
    }
    held.push_back(reinterpret_cast<std::intptr_t>(mutex));
    return MutexTaken::Taken;
}

void releaseMutex(std::intptr_t held) {
    HANDLE mutex = reinterpret_cast<HANDLE>(held);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace

EditLock::~EditLock() {
    for (std::intptr_t mutex : held_) releaseMutex(mutex);
}

// The lock is a set of named mutexes for the file's volume serial number
// and file index, in the namespace of every session: each held by the
// thread that takes it, and given up by Windows when the process ends
// however it ends. An edit holds the file's mutex and every shared slot; a
// copy holds one free slot and makes sure that no edit holds the file's
// mutex once it has it. Whichever of two comes second finds a mutex of the
// other's held.
LockStatus EditLock::take(std::FILE* file, const std::string& path, LockKind kind) {
    const FileIdentity identity = identifyStream(file);
    if (!identity.exists) return LockStatus::Taken;
    if (kind == LockKind::Shared) {
        MutexTaken slot = MutexTaken::Busy;
        for (int s = 0; s < SHARED_SLOTS && slot == MutexTaken::Busy; ++s) slot = takeMutex(identity, s, held_);
        if (slot != MutexTaken::Taken) return slot == MutexTaken::Busy ? LockStatus::Busy : LockStatus::Taken;
        std::vector<std::intptr_t> edit;
        const MutexTaken editing = takeMutex(identity, EDIT_MUTEX, edit);
        for (std::intptr_t mutex : edit) releaseMutex(mutex);
        if (editing == MutexTaken::Busy) return LockStatus::Busy;
    } else {
        const MutexTaken edit = takeMutex(identity, EDIT_MUTEX, held_);
        if (edit != MutexTaken::Taken) return edit == MutexTaken::Busy ? LockStatus::Busy : LockStatus::Taken;
        for (int s = 0; s < SHARED_SLOTS; ++s)
            if (takeMutex(identity, s, held_) == MutexTaken::Busy) return LockStatus::Busy;
    }
    return sameFile(identifyTarget(path), identity) ? LockStatus::Taken : LockStatus::Moved;
}
}  // namespace tikvor
