// Ctrl-C, a closed terminal or SIGTERM while the edits run (on Windows
// Ctrl-C, Ctrl-Break or the console closed): the signal is only noted, and
// the edits look for it between blocks, so that an interrupted edit removes
// its temporary file, leaves every file old or new and says so, and the run
// ends with 128 + the signal's number. A write beyond the file size limit
// fails instead of ending the process (SIGXFSZ is ignored meanwhile). interruption.cpp on POSIX systems,
// interruption_windows.cpp on Windows.
#pragma once

namespace tikvor {

// The signals an edit stops for, numbered as POSIX numbers them on every
// platform (kill -1, -2, -15).
constexpr int SIGNAL_HANGUP = 1;      // SIGHUP; on Windows the console closed
constexpr int SIGNAL_INTERRUPT = 2;   // SIGINT; on Windows Ctrl-C or Ctrl-Break
constexpr int SIGNAL_TERMINATE = 15;  // SIGTERM

// While one lives, those signals are noted instead of ending the process (a
// signal that was ignored when it was made stays ignored), and SIGXFSZ is
// ignored; its end puts back what the process did with them before. One at
// a time.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// The signal noted since the last guard was made, or 0.
int interruptionSignal();

// "SIGHUP", "SIGINT" or "SIGTERM": how messages name the signal.
inline const char* signalName(int signal) {
    switch (signal) {
    case SIGNAL_HANGUP: return "SIGHUP";
    case SIGNAL_INTERRUPT: return "SIGINT";
    default: return "SIGTERM";
    }
}

}  // namespace tikvor
