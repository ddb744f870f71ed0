// The console of a real run on Windows: the process's console screen buffer
// (CONOUT$), reached apart from standard output and driven through the
// console API. Draws nothing when the process has no console or standard
// error goes elsewhere. While the run lasts, the console shows what it
// prints as UTF-8; its code page is given back when the run ends, Ctrl-C
// ending it included.
#include "console/terminal_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace tikvor {

namespace {

HANDLE consoleHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The output code page of the process's console (it has one at most) before
// the run, given back at its end; 0 when there is no console.
UINT codePageBefore = 0;

// Screen buffer coordinates are 16-bit and count from 0.
SHORT toCoordinate(int fromOne) {
    if (fromOne < 1) return 0;
    if (fromOne > SHRT_MAX) return SHRT_MAX;
    return static_cast<SHORT>(fromOne - 1);
}

// Ctrl-C and Ctrl-Break end a run that does not note them: the console
// gets its code page back first, as the run's end would give it. A handler
// set later (an edit's, write/interruption.h) is asked first, and one that
// keeps the run going leaves the code page to the run's end.
BOOL WINAPI restoreCodePage(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) SetConsoleOutputCP(codePageBefore);
    return FALSE;  // Windows goes on to end the process
}

// Whether the run changed the console's code page, to give it back.
bool codePageChanged() { return codePageBefore != 0 && codePageBefore != CP_UTF8; }

}  // namespace

// fd_ holds a C runtime descriptor over the console handle, so that the
// class is the same on every platform; closing it closes the handle.
TerminalConsole::TerminalConsole() {
    // The run prints UTF-8, the program's code page (its manifest,
    // tikvor.manifest), which the console does not take from it. Standard
    // output on the console is given a buffer, so that no character reaches
    // the console split between two writes, which it would show as two
    // wrong ones; it is flushed before each drawing of the progress line.
    codePageBefore = GetConsoleOutputCP();
    if (codePageChanged()) {
        SetConsoleCtrlHandler(restoreCodePage, TRUE);
        SetConsoleOutputCP(CP_UTF8);
    }
    if (codePageBefore != 0 && isStandardOutput()) std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    // The progress line is drawn only while standard error is the console.
    DWORD errorMode = 0;
    if (GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &errorMode) == 0) return;
    HANDLE handle = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) == 0) {
        CloseHandle(handle);
        return;
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    if (fd_ < 0) CloseHandle(handle);
}

TerminalConsole::~TerminalConsole() {
    if (fd_ >= 0) _close(fd_);
    if (codePageChanged()) {
        std::fflush(nullptr);  // what the run printed is shown in UTF-8
        SetConsoleOutputCP(codePageBefore);
        SetConsoleCtrlHandler(restoreCodePage, FALSE);
    }
}

void TerminalConsole::writeText(const char* text) {
    if (fd_ < 0) return;
    std::fflush(stdout);  // what the run printed before stands above the line
    DWORD written = 0;
    WriteConsoleA(consoleHandle(fd_), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The row is the cursor's in the screen buffer, read as the move is made.
void TerminalConsole::moveToColumn(int column) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (fd_ < 0) return;
    std::fflush(stdout);
    if (GetConsoleScreenBufferInfo(consoleHandle(fd_), &info) == 0) return;
    COORD position{toCoordinate(column), info.dwCursorPosition.Y};
    SetConsoleCursorPosition(consoleHandle(fd_), position);
}

void TerminalConsole::writeChar(char c) {
    char text[2] = {c, '\0'};
    writeText(text);
}

// A process has one console: standard output is it when it is a console at all.
bool TerminalConsole::isStandardOutput() const {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void TerminalConsole::endLine() {
    if (!isStandardOutput()) writeText("\n");
}

}  // namespace tikvor
