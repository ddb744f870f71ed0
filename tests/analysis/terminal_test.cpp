// The progress lines on a real terminal: tikvor runs on a pseudo-terminal
// that is its controlling terminal, with standard output and standard error
// on that terminal or in files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
};

// Opens `name` (in the current directory, or a full path) for writing as
// descriptor `fd`.
void redirect(int fd, const char* name) {
    int file = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, fd);
    close(file);
}

// Runs tikvor with `arguments` in `dir` on a new pseudo-terminal. With
// `outFile` set, standard output goes to that file in `dir`, with `errFile`
// standard error. With `answer` set, a cursor position query is answered
// with row 7.
TerminalRun runOnTerminal(const ScratchDir& dir, const std::vector<std::string>& arguments,
                          const char* outFile, bool answer, const char* errFile = nullptr) {
    int master = -1, slave = -1;
    EXPECT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    std::vector<std::string> command{programPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (outFile != nullptr) redirect(1, outFile);
        if (errFile != nullptr) redirect(2, errFile);
        close(master);
        close(slave);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    TerminalRun run;
    bool answered = false;
    for (;;) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) break;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has closed the terminal
        run.terminal.append(buffer, static_cast<std::size_t>(got));
        if (answer && !answered && run.terminal.find("\x1b[6n") != std::string::npos) {
            const char reply[] = "\x1b[7;1R";
            EXPECT_EQ(static_cast<ssize_t>(sizeof reply - 1), write(master, reply, sizeof reply - 1));
            answered = true;
        }
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

constexpr const char* NO_TERMINAL_UNDER_LAUNCHER =
    "a pseudo-terminal: the Windows build draws the progress line through the Windows console, "
    "not with terminal codes";

const std::string BAR = "Scanning LMP - [                                        ]\r";
const std::string DOTS(40, '.');
// The line end that closes the bar when standard output is elsewhere; the
// terminal turns "\n" into "\r\n".
const std::string LINE_END = "\r\n";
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
    TerminalRun run = runOnTerminal(dir, {"-scan", "-lastuse", "sound.lmp"}, "out.txt", true);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(BAR + "\x1b[6n\x1b[7;17H" + DOTS + LINE_END, run.terminal);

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
    TerminalRun run = runOnTerminal(dir, {"-scan", "-lastuse", "early.lmp"}, nullptr, true);
    EXPECT_EQ(0, run.exitStatus);
    // The terminal turns each line end of standard output into "\r\n".
    const std::string expectedTail = BAR + "\x1b[6n\x1b[7;17H" + std::string(20, '.') +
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
// line end, whether the scan reads to the end or stops at an early marker,
// and whether the terminal answers where its cursor is or not.
TEST(TerminalConsole, BarEndsItsLineWhenStandardOutputIsElsewhere) {
    SKIP_UNDER_LAUNCHER(NO_TERMINAL_UNDER_LAUNCHER);
    const struct {
        std::vector<std::string> arguments;
        bool answer;
        std::string terminal;
    } cases[] = {
        {{"-stats", "early.lmp"}, true, BAR + "\x1b[6n\x1b[7;17H" + std::string(20, '.') + LINE_END},
        // Back to column 1 of the cursor's row, then 16 columns right.
        {{"-scan", "sound.lmp"}, false, BAR + "\x1b[6n\r\x1b[16C" + DOTS + LINE_END},
    };
    ScratchDir dir;
    writeDemos(dir);
    for (const auto& c : cases) {
        TerminalRun run = runOnTerminal(dir, c.arguments, "out.txt", c.answer);
        EXPECT_EQ(0, run.exitStatus) << c.arguments[1];
        EXPECT_EQ(c.terminal, run.terminal) << c.arguments[1];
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
        TerminalRun run = runOnTerminal(dir, c.arguments, c.outFile, true, c.errFile);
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
    TerminalRun run = runOnTerminal(dir, arguments, nullptr, true);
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
