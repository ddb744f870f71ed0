// The file-system calls the edits make beyond reading and writing a stream:
// creating files without being led astray by what already stands at a name,
// telling whether two names are one file, and putting a finished file in the
// demo's place by one rename. The one place that knows the platform:
// file_replace.cpp on POSIX systems, file_replace_windows.cpp on Windows.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
FileIdentity identifyName(const std::string& path);  // does not follow a link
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

// Moves the descriptor under `file` to byte `offset`. Reads by readBlock go
// past the stream's own buffer, so a stream read this way is only seeked
// with seekStream and closed afterwards.
FileError seekStream(std::FILE* file, std::uint64_t offset);

// Reads up to `count` bytes into `bytes` in one call; 0 at the end of the
// file, or with `error` set when the read fails.
std::size_t readBlock(std::FILE* file, std::uint8_t* bytes, std::size_t count, FileError& error);

// Opens `path` for writing, creating it if missing, without truncating it
// first: the caller compares identifyStream of the result with the demo and
// then calls emptyFile. A device such as /dev/full is opened as it is.
// Returns nullptr with `error` set when it cannot be opened. Unbuffered.
std::FILE* openOutputFile(const std::string& path, FileError& error);

// Cuts a regular file to length 0; anything else is left as it is.
FileError emptyFile(std::FILE* file);

// Creates `path` afresh as an empty regular file with the permission bits of
// `modeOf` (Windows files have none to copy). A regular file already at `path` is replaced; a symbolic link or
// anything else that stands there is refused (nullptr, error ELOOP or EEXIST)
// and never written through. Unbuffered.
std::FILE* createFreshFile(const std::string& path, std::FILE* modeOf, FileError& error);

// Opens an existing file for update ("r+b"), unbuffered, or nullptr.
std::FILE* openForUpdate(const std::string& path, FileError& error);

// Whether the file at `path` may be opened for writing by this process; an
// open for writing that is closed again at once, nothing written.
FileError checkWritable(const std::string& path);

// Cuts `file` to `length` bytes.
FileError truncateFile(std::FILE* file, std::uint64_t length);

// Removes `path` if it still names the regular file `written`; a file reached
// through a link is emptied instead. Never removes anything else.
void removeWrittenFile(const std::string& path, const FileIdentity& written);

// Puts the closed file `from` in the place of `to` so that `to` names either
// its old content or the whole of `from` at every moment. When the two lie
// on different file systems, `from` is copied into a new file beside `to`,
// which is then renamed; `from` is removed only once `to` holds its content.
// On failure `to` is as it was and `from` is kept.
FileError replaceFile(const std::string& from, const std::string& to);

}  // namespace tikvor
