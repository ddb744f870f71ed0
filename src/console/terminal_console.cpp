#include "console/terminal_console.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tikvor {

namespace {

// Whether a descriptor reaches this process's controlling terminal, which
// /dev/tty opens whatever its device.
bool isControllingTerminal(int fd) { return ::isatty(fd) == 1 && ::tcgetsid(fd) == ::getsid(0); }

// Whether two descriptors reach the same terminal.
bool sameTerminal(int a, int b) {
    if (isControllingTerminal(a) && isControllingTerminal(b)) return true;
    struct stat first {}, second {};
    return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

}  // namespace

TerminalConsole::TerminalConsole() {
    if (::isatty(STDERR_FILENO) == 1) fd_ = STDERR_FILENO;
}

TerminalConsole::~TerminalConsole() = default;

// A job in the background would be stopped by the terminal for writing to it
// or setting its modes, so it draws nothing.
bool TerminalConsole::usable() const { return fd_ >= 0 && ::tcgetpgrp(fd_) == ::getpgrp(); }

// Standard output goes first, so that when it is this same terminal what was
// printed before stands before the bar.
void TerminalConsole::send(const char* bytes, std::size_t count) {
    std::fflush(stdout);
    while (count > 0) {
        ssize_t done = ::write(fd_, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

void TerminalConsole::writeText(const char* text) {
    if (usable()) send(text, std::strlen(text));
}

void TerminalConsole::moveToColumn(int column) {
    if (!usable()) return;
    char move[32];
    if (column <= 1)
        std::snprintf(move, sizeof move, "\r");
    else
        std::snprintf(move, sizeof move, "\r\x1b[%dC", column - 1);
    send(move, std::strlen(move));
}

void TerminalConsole::writeChar(char c) {
    if (usable()) send(&c, 1);
}

bool TerminalConsole::isStandardOutput() const { return fd_ >= 0 && sameTerminal(STDOUT_FILENO, fd_); }

void TerminalConsole::endLine() {
    if (usable() && !isStandardOutput()) send("\n", 1);
}

}  // namespace tikvor
