// The file-system calls the edits make beyond reading and writing a stream:
// creating a temporary file beside the file it will replace, under a name no
// other run can be using, telling whether two names are one file, holding a
// file against other runs' edits, and putting a finished file in its
// target's place by one rename. The one place that knows the platform:
// file_replace.cpp on POSIX systems, file_replace_windows.cpp on Windows.
#pragma once
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tikvor {

// Which file a name or a stream stands for. `exists` is false for a name
// that is not there (or a stream that cannot be examined).
struct FileIdentity {
    bool exists = false;
    bool regular = false;
    bool link = false;  // the name itself is a symbolic link
    std::uint64_t device = 0, inode = 0;
};

FileIdentity identifyStream(std::FILE* file);
FileIdentity identifyDescriptor(int fd);  // a file open without a stream; -1: none
FileIdentity identifyName(const std::string& path);    // does not follow a link
FileIdentity identifyTarget(const std::string& path);  // the file a link leads to
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// What a failed call left in errno, kept for a message; 0 means success.
struct FileError {
    int code = 0;
    bool failed() const { return code != 0; }
    const char* text() const;
};

// What errno holds now (EIO when a call failed without saying why).
inline FileError lastFileError() { return FileError{errno != 0 ? errno : EIO}; }

// What a file made or opened at `path` would meet in the name alone, told
// before anything is opened or made: a name longer than its file system
// takes, in all or in its last part (ENAMETOOLONG), or symbolic links that
// lead on and on (ELOOP). Nothing for any other name, which the open
// itself judges.
FileError checkTargetName(const std::string& path);

// Which of the run's standard streams the file at `path` is: 1 for
// standard output, 2 for standard error, 0 for neither. Only a stream that
// keeps what is written in order counts, a regular file or a pipe (on
// Windows a regular file): a device such as a terminal or /dev/null is none.
int standardStreamAt(const std::string& path);

// The name of the file that `path` leads to: `path` itself unless it is a
// symbolic link, else where the link (and any link it leads to) points,
// read against the link's directory. A link that leads nowhere gives the
// name where nothing stands. Windows: `path` as it is.
std::string followLinks(const std::string& path);

// Has the kernel copy up to `count` bytes from byte `offset` of `from` to
// the current position of `to`, file to file, without passing them through
// this process (copy_file_range on Linux, which also makes reflink copies
// where the file system has them). Returns the bytes copied; stops early at
// the end of `from`. Sets `unsupported` when the kernel cannot copy between
// these two files at all (nothing copied: the caller copies by reading and
// writing), or `error` when a copy fails or an interruption has come.
std::uint64_t copyFileRange(std::FILE* from, std::uint64_t offset, std::FILE* to, std::uint64_t count,
                            bool& unsupported, FileError& error);

// Writes the `count` bytes at `bytes` to `file`, past the stream's own
// buffer (the streams written are unbuffered), in as many calls as it
// takes; false with `error` set when a write fails, or when an interruption
// (write/interruption.h) has come while a write waited (EINTR). Adds the
// bytes that reached the file to `*delivered`, when given, failed or not.
bool writeBytes(std::FILE* file, const std::uint8_t* bytes, std::size_t count, FileError& error,
                std::uint64_t* delivered = nullptr);

// Opens the existing file at `path` (a link followed) for writing, without
// truncating it or creating anything; a device such as /dev/full is opened
// as it is. A regular file without any write permission bit (read-only on
// Windows) is refused (EACCES) whoever runs the tool, as openForUpdate
// refuses it. Returns nullptr with `error` set when it cannot be opened.
// Unbuffered.
std::FILE* openForWriting(const std::string& path, FileError& error);

// Whether the file open as `file` can be written at any offset: false for a
// pipe, a FIFO, a terminal, a socket.
bool canSeek(std::FILE* file);

// An unnamed temporary file, open for reading and writing and gone once
// closed, for a new demo that must be whole before it goes where it is
// going: made in $TMPDIR (else /tmp) and removed from it at once; on
// Windows std::tmpfile. Sets `path` to the name it was made under, for
// messages. Unbuffered. Returns nullptr with `error` set, and `path` the
// directory tried, when none can be made.
std::FILE* createSpoolFile(std::string& path, FileError& error);

// What every temporary file's name carries after the name of the file it
// will replace: "demo.lmp.tikvor-" and six letters or digits.
constexpr const char* TEMP_NAME_MARK = ".tikvor-";
constexpr std::size_t TEMP_NAME_LETTERS = 6;
// The longest name of a file in a directory, in bytes (NAME_MAX of the
// usual file systems; 255 characters on Windows).
constexpr std::size_t MAX_FILE_NAME = 255;

// The first bytes of `target` that a temporary name beside it keeps: its
// directory and all of its file name, unless the name and what the
// temporary name adds would be longer than MAX_FILE_NAME; then never part
// of a character of UTF-8 (a byte 10xxxxxx continues one), which Windows
// could not take as a name.
inline std::size_t temporaryNameKeeps(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t added = std::char_traits<char>::length(TEMP_NAME_MARK) + TEMP_NAME_LETTERS;
    std::size_t keeps = nameStart + std::min(target.size() - nameStart, MAX_FILE_NAME - added);
    while (keeps > nameStart && keeps < target.size() && (static_cast<unsigned char>(target[keeps]) & 0xC0) == 0x80)
        --keeps;
    return keeps;
}

// `target` (cut to temporaryNameKeeps bytes) followed by
// TEMP_NAME_MARK and TEMP_NAME_LETTERS characters drawn from `seed`, which
// moves on: one name to try for a temporary file.
inline std::string temporaryName(const std::string& target, std::uint64_t& seed) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = target.substr(0, temporaryNameKeeps(target)) + TEMP_NAME_MARK;
    for (std::size_t i = 0; i < TEMP_NAME_LETTERS; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        name += LETTERS[(seed >> 33) % (sizeof LETTERS - 1)];
    }
    return name;
}

// Creates a new empty regular file beside `target`, in the same directory,
// under a temporaryName that nothing stands at: the create is exclusive, so
// a file, a link or anything else already at a name is never opened, and
// another name is tried. The file gets the permission bits `mode`, or
// without them those a new file gets (0666 less the umask); Windows files
// have none. Sets `path` to its name. Returns nullptr with `error` set when
// no file can be created there. Unbuffered.
std::FILE* createTemporaryFile(const std::string& target, std::optional<std::uint32_t> mode, std::string& path,
                               FileError& error);

// The permission bits of the open `file` (07777), or none where files have
// none (Windows) or they cannot be read.
std::optional<std::uint32_t> permissionBits(std::FILE* file);

// Opens an existing file for update ("r+b"), unbuffered, or nullptr. A
// regular file without any write permission bit (read-only on Windows) is
// refused (EACCES) whoever runs the tool.
std::FILE* openForUpdate(const std::string& path, FileError& error);

// Whether the file at `path` may be opened for writing by this process, as
// openForUpdate would open it; an open for writing that is closed again at
// once, nothing written.
FileError checkWritable(const std::string& path);

// Writes what the system holds of `file` to the disk (fsync,
// FlushFileBuffers), so that a rename that follows never puts a file whose
// data is not yet there in the target's place.
FileError flushFile(std::FILE* file);

// Removes `path` if it still names the regular file `written`; a file reached
// through a link is emptied instead. Never removes anything else.
void removeWrittenFile(const std::string& path, const FileIdentity& written);

// Puts the closed file `from`, which lies in the same directory as `to`, in
// the place of `to` by one rename, so that `to` names either its old content
// or the whole of `from` at every moment, then makes the new name durable
// (the directory flushed on POSIX, the move written through on Windows). On
// failure `to` is as it was and `from` is kept.
FileError replaceFile(const std::string& from, const std::string& to);

enum class LockStatus {
    Taken,  // held; or the file system keeps no locks and the edit goes on without one
    Busy,   // another run holds the file
    Moved,  // taken, but the name no longer names the file: another run replaced it
};

// How a run holds a file: Exclusive to change or replace it, Shared to
// copy from it (any number of copies at once, never while another run
// changes it).
enum class LockKind { Exclusive, Shared };

// A hold on one file, taken by a run before it reads what it will change,
// replace or copy, and kept until the lock ends, so that another run of the
// tool cannot edit the same file, under any name, at the same time. A lock
// that ends with the process (flock on POSIX; named mutexes for the file's
// identity on Windows): a killed run leaves none behind.
class EditLock {
public:
    EditLock() = default;
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    // Takes the lock of the file open as `file` without waiting, then checks
    // that `path` (links followed) still names that file.
    LockStatus take(std::FILE* file, const std::string& path, LockKind kind = LockKind::Exclusive);

private:
    std::vector<std::intptr_t> held_;  // the descriptors or handles that hold it
};

}  // namespace tikvor
