#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tikvor {

namespace {

constexpr int ANSWER_TIMEOUT_MS = 250;  // for the answer to a cursor position query

// The digits at `p` as a number, with `p` moved past them; -1 when there are none.
int readDigits(const char*& p) {
    if (*p < '0' || *p > '9') return -1;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 100000) value = value * 10 + (*p - '0');
    return value;
}

// The row of the last "ESC [ row ; column R" in `answer`, or 0.
int rowOfAnswer(const char* answer) {
    int row = 0;
    for (const char* p = std::strstr(answer, "\x1b["); p != nullptr; p = std::strstr(p + 1, "\x1b[")) {
        const char* q = p + 2;
        int r = readDigits(q);
        if (r <= 0 || *q++ != ';') continue;
        if (readDigits(q) < 0 || *q != 'R') continue;
        row = r;
    }
    return row;
}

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

// Standard error may be open for writing only: the answer to a cursor
// position query is read from the controlling terminal when that is the same
// one, and not asked for otherwise.
TerminalConsole::TerminalConsole() {
    if (::isatty(STDERR_FILENO) != 1) return;
    fd_ = STDERR_FILENO;
    if (isControllingTerminal(fd_)) answers_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

TerminalConsole::~TerminalConsole() {
    if (answers_ >= 0) ::close(answers_);
}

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

int TerminalConsole::cursorRow() {
    rowUnknown_ = true;
    termios saved{};
    if (!usable() || answers_ < 0 || ::tcgetattr(fd_, &saved) != 0) return 1;
    termios quiet = saved;  // no echo of the answer, bytes as they come
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &quiet) != 0) return 1;

    const char query[] = "\x1b[6n";
    send(query, sizeof query - 1);
    char answer[64] = {};
    std::size_t got = 0;
    while (got < sizeof answer - 1 && std::memchr(answer, 'R', got) == nullptr) {
        pollfd ready = {answers_, POLLIN, 0};
        if (::poll(&ready, 1, ANSWER_TIMEOUT_MS) <= 0) break;
        ssize_t n = ::read(answers_, answer + got, sizeof answer - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::tcsetattr(fd_, TCSANOW, &saved);

    int row = rowOfAnswer(answer);
    if (row == 0) return 1;
    rowUnknown_ = false;
    return row;
}

void TerminalConsole::moveCursor(int column, int row) {
    if (!usable()) return;
    char move[32];
    if (rowUnknown_ && column <= 1)
        std::snprintf(move, sizeof move, "\r");
    else if (rowUnknown_)  // back to column 1 of the cursor's row, then right
        std::snprintf(move, sizeof move, "\r\x1b[%dC", column - 1);
    else
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, column);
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
