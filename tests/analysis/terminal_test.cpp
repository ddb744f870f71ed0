// The progress lines on a real terminal: tikvor runs on a pseudo-terminal
// that is its controlling terminal, with standard output and standard error
// on that terminal or in files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include "support/demo_builder.h"
#include "support/launcher.h"
#include "support/scratch_dir.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

struct TerminalRun {
    std::string terminal;  // what the program wrote to the terminal
    int exitStatus = -1;
    int signal = 0;             // the signal that ended it, if one did
    termios before{}, after{};  // the terminal's modes before the run and after it
};

// How a run meets its terminal.
struct TerminalSetup {
    const char* outFile = nullptr;  // standard output into this file of the directory, else the terminal
    const char* errFile = nullptr;  // the same for standard error
    std::string typedAhead;         // typed on the terminal before the run begins
    // Shell commands run on the same terminal once tikvor has ended, in
    // place of the shell the user types into.
    std::string afterRun;
    // Sent once the scan's line is drawn: SIGINT as Ctrl-C is typed, any
    // other signal as kill sends it.
    int signalOnBar = 0;
};

// Standard output into `outFile`, standard error into `errFile`, of the
// run's directory; nullptr for the terminal.
TerminalSetup into(const char* outFile, const char* errFile = nullptr) {
    TerminalSetup setup;
    setup.outFile = outFile;
    setup.errFile = errFile;
    return setup;
}

// Opens `name` (in the current directory, or a full path) for writing as
// descriptor `fd`.
void redirect(int fd, const char* name) {
    int file = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, fd);
    close(file);
}

const std::string BAR = "Scanning LMP - [                                        ]\r";
// Back to column 1 of the cursor's row, then 16 columns right: where the
// first dot goes, on the bar's row.
const std::string TO_FIRST_DOT = "\r\x1b[16C";
const std::string DOTS(40, '.');
// The line end that closes the bar when standard output is elsewhere; the
// terminal turns "\n" into "\r\n".
const std::string LINE_END = "\r\n";

// Whether two sets of terminal modes are the same.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Runs tikvor with `arguments` in `dir` on a new pseudo-terminal, its
// controlling terminal, set up as `setup` says.
TerminalRun runOnTerminal(const ScratchDir& dir, const std::vector<std::string>& arguments,
                          const TerminalSetup& setup = {}) {
    int master = -1, slave = -1;
    EXPECT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    TerminalRun run;
    EXPECT_EQ(0, tcgetattr(master, &run.before));
    std::vector<std::string> command{programPath()};
    if (!setup.afterRun.empty())
        command = {"/bin/sh", "-c", "\"$0\" \"$@\"; " + setup.afterRun, programPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Typed before the program starts: it waits in the terminal's input.
    EXPECT_EQ(static_cast<ssize_t>(setup.typedAhead.size()),
              write(master, setup.typedAhead.data(), setup.typedAhead.size()));
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (setup.outFile != nullptr) redirect(1, setup.outFile);
        if (setup.errFile != nullptr) redirect(2, setup.errFile);
        close(master);
        close(slave);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    bool signalled = false;
    for (;;) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) break;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has closed the terminal
        run.terminal.append(buffer, static_cast<std::size_t>(got));
        if (setup.signalOnBar != 0 && !signalled && run.terminal.find(BAR) != std::string::npos) {
            signalled = true;
            if (setup.signalOnBar == SIGINT)
                EXPECT_EQ(1, write(master, &run.before.c_cc[VINTR], 1));
            else
                kill(child, setup.signalOnBar);
        }
    }
    EXPECT_EQ(0, tcgetattr(master, &run.after));
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

constexpr const char* NO_TERMINAL_UNDER_LAUNCHER =
    "a pseudo-terminal: the Windows build draws the progress line through the Windows console, "
    "not with terminal codes";

// The run's progress line over two demos, and what takes it off.
std::string runLine(int done) { return "Reading LMPs - " + std::to_string(done) + " of 2\r"; }
const std::string CLEARED = "\r" + std::string(40, ' ') + "\r";

// What a run without a terminal prints, as the terminal shows it.
std::string asOnTerminal(const std::string& out) {
    std::string shown;
    for (char c : out) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

// A sound one-player demo of 100 gametics, and one whose end marker stands
// before the end of the file, at gametic 50.
void writeDemos(const ScratchDir& dir) {
    Bytes sound = demoBytes(onePlayerHeader(), commandsOf(100, [](std::uint32_t) { return TicCommand{1, 0, 0, 2}; }));
    dir.write("sound.lmp", sound);
    Bytes early = sound;
    early[HEADER_SIZE + 4 * 50] = END_MARKER;
    dir.write("early.lmp", early);
}

}  // namespace

TEST(TerminalConsole, BarOnTheTerminalReportsInTheFile) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    TerminalRun run = runOnTerminal(dir, {"-scan", "-lastuse", "sound.lmp"}, into("out.txt"));
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(BAR + TO_FIRST_DOT + DOTS + LINE_END, run.terminal);

    // The file holds exactly what a run without a terminal prints.
    const Bytes written = dir.read("out.txt");
    const std::string file(written.begin(), written.end());
    RunResult plain = dir.run("-scan -lastuse sound.lmp");
    EXPECT_EQ(plain.out, file);
    EXPECT_EQ(std::string::npos, file.find("Scanning"));
    EXPECT_EQ(std::string::npos, file.find('\x1b'));
    EXPECT_EQ(std::string::npos, file.find('.' + std::string(".")));
}

TEST(TerminalConsole, BarAndReportsOnOneTerminalInOrder) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    TerminalRun run = runOnTerminal(dir, {"-scan", "-lastuse", "early.lmp"});
    EXPECT_EQ(0, run.exitStatus);
    // The terminal turns each line end of standard output into "\r\n".
    const std::string expectedTail = BAR + TO_FIRST_DOT + std::string(20, '.') +
                                     "\r\nEnd LMP (=128) found before end of file!\r\n"
                                     "Most likely - Faulty LMP! -playdemo it to check\r\n\r\n\r\n"
                                     "Last 'USE' action by Green , gametic 49 = 0 minutes 1.40 seconds\r\n\r\n\r\n";
    ASSERT_GE(run.terminal.size(), expectedTail.size());
    EXPECT_EQ(expectedTail, run.terminal.substr(run.terminal.size() - expectedTail.size()));
    // The header report stands before the bar.
    const std::string banner = "TIKVOR v" TIKVOR_VERSION "\r\n";
    EXPECT_EQ(banner, run.terminal.substr(0, banner.size()));
    EXPECT_LT(run.terminal.find("--- LMP scan for errors\r\n"), run.terminal.find(BAR));
}

// Standard output in a file: the terminal holds the bar alone, ended by a
// line end, whether the scan reads to the end or stops at an early marker.
TEST(TerminalConsole, BarEndsItsLineWhenStandardOutputIsElsewhere) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    const struct {
        std::vector<std::string> arguments;
        std::string terminal;
    } cases[] = {
        {{"-stats", "early.lmp"}, BAR + TO_FIRST_DOT + std::string(20, '.') + LINE_END},
        {{"-scan", "sound.lmp"}, BAR + TO_FIRST_DOT + DOTS + LINE_END},
    };
    ScratchDir dir;
    writeDemos(dir);
    for (const auto& c : cases) {
        TerminalRun run = runOnTerminal(dir, c.arguments, into("out.txt"));
        EXPECT_EQ(0, run.exitStatus) << c.arguments[1];
        EXPECT_EQ(c.terminal, run.terminal) << c.arguments[1];
    }
}

// What the user types while the scan runs stays in the terminal's input,
// for the shell that reads it next: the line typed ahead is read whole
// after the run, whatever the run drew. The terminal is asked nothing.
TEST(TerminalConsole, WhatIsTypedAheadStaysForTheShell) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    const char* const readBack = "IFS= read -r line; echo \"read: $line\" >&2";
    for (const char* out : {"out.txt", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(out != nullptr ? "standard output to a file" : "standard output on the terminal");
        TerminalSetup setup = into(out);
        setup.typedAhead = "echo TYPED\n";
        setup.afterRun = readBack;
        TerminalRun run = runOnTerminal(dir, {"-scan", "-stats", "sound.lmp"}, setup);
        EXPECT_EQ(0, run.exitStatus);
        // The terminal echoed the line as it was typed, before the run.
        EXPECT_EQ(0u, run.terminal.find("echo TYPED\r\n" + (out != nullptr ? BAR + TO_FIRST_DOT : std::string())))
            << run.terminal;
        const std::string readLine = "read: echo TYPED\r\n";
        ASSERT_GE(run.terminal.size(), readLine.size());
        EXPECT_EQ(readLine, run.terminal.substr(run.terminal.size() - readLine.size())) << run.terminal;
        EXPECT_EQ(std::string::npos, run.terminal.find("\x1b[6n"));
        EXPECT_TRUE(sameModes(run.before, run.after));
    }
}

// A signal while the run draws on the terminal, Ctrl-C typed or a SIGTERM
// or SIGHUP sent once the bar stands there, leaves the terminal's modes as
// they were, whether it ends the run or the run had ended before it came.
TEST(TerminalConsole, SignalLeavesTheTerminalsModes) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TerminalSetup setup = into("out.txt");
        setup.signalOnBar = signal;
        TerminalRun run = runOnTerminal(dir, {"-scan", "sound.lmp"}, setup);
        EXPECT_TRUE(run.exitStatus == 0 || run.signal == signal) << run.exitStatus << " " << run.signal;
        // The terminal echoes a typed Ctrl-C ("^C") wherever the run's output
        // stands then, which may be right after the bar.
        EXPECT_EQ(0u, run.terminal.find(BAR)) << run.terminal;
        EXPECT_TRUE(sameModes(run.before, run.after));
    }
}

// The progress lines are drawn on standard error while it is the terminal,
// and only then: a run with standard error elsewhere draws nothing, and
// nothing reaches that file. The several demos' line is drawn from the
// first demo on; -json draws none.
TEST(TerminalConsole, ProgressOnlyWhileStandardErrorIsTheTerminal) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    const std::vector<std::string> scanBoth = {"-scan", "sound.lmp", "early.lmp"};
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* outFile;
        const char* errFile;
        std::string terminal;  // "=out": what the run prints without a terminal
    } cases[] = {
        {"scan, standard error to /dev/null", {"-scan", "sound.lmp"}, "out.txt", "/dev/null", ""},
        {"scan, standard error to a file", {"-scan", "sound.lmp"}, nullptr, "err.txt", "=out"},
        {"two demos, standard error to a file", scanBoth, "out.txt", "err.txt", ""},
        {"two demos, -json", {"-json", "-scan", "sound.lmp", "early.lmp"}, "out.txt", nullptr, ""},
        {"two demos, standard output to a file", scanBoth, "out.txt", nullptr,
         runLine(0) + runLine(2) + LINE_END},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalRun run = runOnTerminal(dir, c.arguments, into(c.outFile, c.errFile));
        const RunResult plain = dir.run(c.arguments);
        EXPECT_EQ(plain.exitStatus, run.exitStatus);
        std::string terminal = run.terminal;
        // A redraw after the first demo comes only when it took long.
        if (const std::size_t middle = terminal.find(runLine(1)); middle != std::string::npos)
            terminal.erase(middle, runLine(1).size());
        EXPECT_EQ(c.terminal == "=out" ? asOnTerminal(plain.out) : c.terminal, terminal);
        if (c.outFile != nullptr) {
            const Bytes out = dir.read(c.outFile);
            EXPECT_EQ(plain.out, std::string(out.begin(), out.end()));
        }
        if (c.errFile != nullptr && c.errFile[0] != '/') {
            EXPECT_TRUE(dir.read(c.errFile).empty());
        }
    }
}

// Several demos with standard output on the same terminal: the run's line
// stands there from the first demo on and is taken off before each demo's
// output, so that the output reads as without it.
TEST(TerminalConsole, RunLineIsTakenOffBeforeEachOutput) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    ScratchDir dir;
    writeDemos(dir);
    const std::vector<std::string> arguments = {"-scan", "-stats", "sound.lmp", "early.lmp"};
    TerminalRun run = runOnTerminal(dir, arguments);
    const RunResult plain = dir.run(arguments);
    EXPECT_EQ(plain.exitStatus, run.exitStatus);
    const std::string banner = "TIKVOR v" TIKVOR_VERSION "\r\n\r\n";
    const std::string first = banner + runLine(0) + CLEARED;
    EXPECT_EQ(first, run.terminal.substr(0, first.size()));
    std::string terminal = run.terminal;
    for (int done = 0; done <= 2; ++done) {
        const std::string drawn = runLine(done) + CLEARED;
        for (std::size_t at = terminal.find(drawn); at != std::string::npos; at = terminal.find(drawn))
            terminal.erase(at, drawn.size());
    }
    EXPECT_EQ(asOnTerminal(plain.out), terminal);
}
