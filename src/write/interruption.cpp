#include "write/interruption.h"

#include <signal.h>

#include <csignal>
#include <iterator>

namespace tikvor {

static_assert(SIGHUP == SIGNAL_HANGUP && SIGINT == SIGNAL_INTERRUPT && SIGTERM == SIGNAL_TERMINATE);

namespace {

volatile std::sig_atomic_t noted = 0;

constexpr int GUARDED_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction previousActions[std::size(GUARDED_SIGNALS)];
// A write beyond the file size limit (ulimit -f) raises SIGXFSZ, whose
// default action ends the process and leaves the temporary file behind:
// ignored, the write fails with EFBIG like any failed write.
struct sigaction previousSizeAction;

}  // namespace

}  // namespace tikvor

// All the handler does: note the signal. No SA_RESTART, so that a read or a
// write that waits (on a pipe) comes back with EINTR.
extern "C" {
static void tikvorNoteSignal(int signal) { tikvor::noted = signal; }
}

namespace tikvor {

InterruptionGuard::InterruptionGuard() {
    noted = 0;
    struct sigaction action {};
    action.sa_handler = tikvorNoteSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i) {
        sigaction(GUARDED_SIGNALS[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler != SIG_IGN) sigaction(GUARDED_SIGNALS[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousSizeAction);
}

InterruptionGuard::~InterruptionGuard() {
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i)
        sigaction(GUARDED_SIGNALS[i], &previousActions[i], nullptr);
    sigaction(SIGXFSZ, &previousSizeAction, nullptr);
}

int interruptionSignal() { return noted; }

}  // namespace tikvor
