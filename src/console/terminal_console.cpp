#include "console/terminal_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tikvor {

TerminalConsole::TerminalConsole() { fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); }

TerminalConsole::~TerminalConsole() {
    if (fd_ >= 0) ::close(fd_);
}

void TerminalConsole::writeText(const char* text) {
    if (fd_ < 0) return;
    std::fflush(stdout);
    ssize_t ignored = ::write(fd_, text, std::strlen(text));
    (void)ignored;
}

int TerminalConsole::cursorRow() { return 1; }

void TerminalConsole::moveCursor(int, int) {}

void TerminalConsole::writeChar(char c) {
    char text[2] = {c, '\0'};
    writeText(text);
}

}  // namespace tikvor
