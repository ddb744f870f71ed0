// The interruptions of an edit on Windows: a console control handler in
// place of the POSIX signal handler. Windows calls it on a thread of its
// own; it notes Ctrl-C and Ctrl-Break as SIGNAL_INTERRUPT and the console's
// close (or the session's end) as SIGNAL_HANGUP. Windows ends the process
// once the handler of a close returns, so that handler first waits until
// the guarded edits are over, whole or cleaned up.
#include <windows.h>

#include <atomic>

#include "write/interruption.h"

namespace tikvor {

namespace {

constexpr DWORD CLOSE_WAIT_MS = 4000;  // Windows waits 5 seconds, then ends the process anyway

std::atomic<int> noted{0};
HANDLE settled = nullptr;  // an event, set while no guard lives

BOOL WINAPI noteConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        noted = SIGNAL_INTERRUPT;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        noted = SIGNAL_HANGUP;
        WaitForSingleObject(settled, CLOSE_WAIT_MS);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

InterruptionGuard::InterruptionGuard() {
    noted = 0;
    if (settled == nullptr) settled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (settled != nullptr) ResetEvent(settled);
    SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
}

InterruptionGuard::~InterruptionGuard() {
    if (settled != nullptr) SetEvent(settled);
    SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
}

int interruptionSignal() { return noted; }

}  // namespace tikvor
