// The run's standard streams when they are not a plain file or pipe: a
// standard output that cannot be written (a full device, a closed stream, a
// pipe nobody reads), and -compile's text typed at a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// A pseudo-terminal for the runs of one test: its master side, and its
// other side held open by the test too, so that what is typed into it waits
// for the run. What runs write on it is read and dropped meanwhile, so that
// no run waits for room there.
struct PseudoTerminal {
    int master = -1, held = -1;
    std::string side;
    std::atomic<bool> done{false};
    std::thread reader;
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        side = ptsname(master);
        held = open(side.c_str(), O_RDWR | O_NOCTTY);
        reader = std::thread([this] {
            char bytes[4096];
            for (pollfd ready{master, POLLIN, 0}; !done;)
                if (poll(&ready, 1, 50) > 0 && read(master, bytes, sizeof bytes) <= 0) break;
        });
    }
    ~PseudoTerminal() {
        done = true;
        if (reader.joinable()) reader.join();
        if (held >= 0) close(held);
        if (master >= 0) close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // In the child, whose session has no terminal yet: opens this one,
    // which becomes its controlling terminal.
    int openAsControlling() const { return open(side.c_str(), O_RDWR); }
};

// How standard output is broken for a run.
enum class Breakage { Full, Closed, ClosedAtATerminal, ReaderGone };

// Runs in the child before the program: standard output broken so.
void breakStandardOutput(Breakage breakage, const PseudoTerminal& terminal) {
    switch (breakage) {
    case Breakage::Full: {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
        close(full);
        break;
    }
    case Breakage::Closed: close(1); break;
    // The terminal that a progress line would be drawn on must not take
    // standard output's place.
    case Breakage::ClosedAtATerminal:
        if (terminal.openAsControlling() < 0) _exit(127);
        close(1);
        break;
    case Breakage::ReaderGone: {
        int ends[2];
        if (pipe(ends) != 0) _exit(127);
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
        signal(SIGPIPE, SIG_DFL);
        break;
    }
    }
}

// What a run killed by a signal printed on standard error, less what a
// launcher such as valgrind adds to it: the threads of a run over several
// demos are stopped with the process, and valgrind reports their stacks as
// possibly lost (its lines begin with "==").
std::string withoutLauncherReport(const std::string& err) {
    if (testLauncher().empty() || runsWindowsBuild()) return err;
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 2, "==") != 0) kept += err.substr(start, end - start);
        start = end;
    }
    return kept;
}

}  // namespace

// Whatever the run, a standard output that cannot be written turns its exit
// status to 1 with one line on standard error, and changes nothing of what
// it does to files (a closed standard output is never some file's place); a
// pipe nobody reads ends it by SIGPIPE, as it ends other tools.
TEST(StandardStreams, ReportThatCannotBeWritten) {
    SKIP_UNDER_LAUNCHER("wine has no /dev/full and no SIGPIPE");
    const Bytes demo = sampleDemo();
    const Files before{{"d.lmp", demo}, {"e.lmp", demo}, {"t.txt", textBytes(dumpOf(demo))}};
    const char* const report = "Error: could not write the report";
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        const char* error;  // the line's start
        bool textIn = false;  // t.txt on standard input
    } cases[] = {
        {"the report", {"d.lmp"}, report},
        {"-json", {"-json", "d.lmp"}, report},
        {"several demos", {"d.lmp", "e.lmp"}, report},
        {"-stats", {"-stats", "d.lmp"}, report},
        {"a refusal", {"-cut", "5", "1", "d.lmp"}, report},
        {"--version", {"--version"}, report},
        {"the usage text", {"--help"}, report},
        {"-copy", {"-copy", "0", "3", "out.lmp", "d.lmp"}, report},
        {"-compile from standard input", {"-compile", "-", "new.lmp"}, report, true},
        {"-dump", {"-dump", "d.lmp"}, "Error: could not write the text"},
    };
    const struct {
        Breakage breakage;
        const char* name;
        const char* reason;  // nullptr: SIGPIPE
    } breakages[] = {
        {Breakage::Full, "full", " (No space left on device)\n"},
        {Breakage::Closed, "closed", " (Bad file descriptor)\n"},
        {Breakage::ClosedAtATerminal, "closed at a terminal", " (Bad file descriptor)\n"},
        {Breakage::ReaderGone, "unread", nullptr},
    };
    const PseudoTerminal terminal;
    ASSERT_GE(terminal.held, 0);
    for (const auto& c : cases) {
        ScratchDir clean;
        writeFiles(clean, before);
        auto input = [&c](const ScratchDir& dir) {
            if (!c.textIn) return;
            const int text = open(dir.path("t.txt").c_str(), O_RDONLY);
            dup2(text, 0);
            close(text);
        };
        const RunResult whole = clean.run(c.arguments, [&] { input(clean); });
        const Files after = clean.contents();
        for (const auto& b : breakages) {
            SCOPED_TRACE(std::string(c.label) + ", standard output " + b.name);
            ScratchDir dir;
            writeFiles(dir, before);
            RunResult result = dir.run(c.arguments, [&] {
                input(dir);
                breakStandardOutput(b.breakage, terminal);
            });
            if (b.reason != nullptr) {
                EXPECT_EQ(1, result.exitStatus);
                EXPECT_EQ(std::string(c.error) + b.reason, result.err);
            } else {
                EXPECT_EQ(SIGPIPE, result.signal);
                EXPECT_EQ("", withoutLauncherReport(result.err));
            }
            EXPECT_EQ(after, dir.contents());
        }
        EXPECT_EQ(c.label == std::string("a refusal") ? 1 : 0, whole.exitStatus) << whole.out;
    }
}

// -compile - with its text typed at a terminal: the first end of input
// (Ctrl-D at the start of a line, or a second one after an unfinished
// line) ends the text, and what is typed after it is not read.
TEST(StandardStreams, EndOfInputAtATerminalEndsTheText) {
    SKIP_UNDER_LAUNCHER("wine has no pseudo-terminals");
    const Bytes demo = demoBytes(onePlayerHeader(), numbered(1, 3));
    const std::string text = dumpOf(demo);
    const std::string endOfInput = "\x04";
    const struct {
        const char* label;
        std::string typed;
    } cases[] = {
        {"Ctrl-D after the last line", text + endOfInput + "skill 1\n" + endOfInput},
        {"the last line unfinished, Ctrl-D twice",
         text.substr(0, text.size() - 1) + endOfInput + endOfInput + "skill 1\n" + endOfInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PseudoTerminal terminal;
        ASSERT_GE(terminal.held, 0);
        // Lines as typed, no echo (nothing waits to be read back).
        termios modes{};
        ASSERT_EQ(0, tcgetattr(terminal.held, &modes));
        modes.c_lflag = (modes.c_lflag | ICANON) & ~static_cast<tcflag_t>(ECHO);
        modes.c_cc[VEOF] = static_cast<cc_t>(endOfInput[0]);
        ASSERT_EQ(0, tcsetattr(terminal.held, TCSANOW, &modes));

        ScratchDir dir;
        StartedRun run = dir.startProgram(programPath(), {"-compile", "-", "new.lmp"}, [&terminal] {
            const int input = terminal.openAsControlling();
            dup2(input, 0);
            close(input);
        });
        ASSERT_EQ(static_cast<ssize_t>(c.typed.size()), write(terminal.master, c.typed.data(), c.typed.size()));
        RunResult result = finish(run);
        EXPECT_EQ(0, result.exitStatus) << result.out;
        EXPECT_EQ(demo, dir.read("new.lmp"));
        EXPECT_EQ((std::vector<std::string>{"new.lmp"}), dir.files());
    }
}
