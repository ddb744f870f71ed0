#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tikvor {

void useBinaryStandardOutput() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void useBinaryStandardInput() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

void holdStandardStreams() {
#ifndef _WIN32
    // In order: open() takes the lowest free number, the stream's own.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
#endif
}

namespace {

// Why standard output cannot be written, when a flush that failed before
// (as the progress line's may) has taken the reason with it: what a write
// of no bytes finds (a closed stream), or 0.
int standardOutputFault() {
#ifndef _WIN32
    errno = 0;
    if (write(fileno(stdout), "", 0) < 0) return errno;
#endif
    return 0;
}

}  // namespace

int checkReportWritten(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    int code = flushed ? 0 : errno;
    if (flushed && std::ferror(stdout) == 0) return status;
    if (code == 0) code = standardOutputFault();
    if (code != 0)
        std::fprintf(stderr, "Error: could not write the report (%s)\n", std::strerror(code));
    else
        std::fputs("Error: could not write the report\n", stderr);
    std::clearerr(stdout);
    return 1;
}

}  // namespace tikvor
