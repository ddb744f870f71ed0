// The files a run writes, named on its command line: -compile's, -copy's
// and -svg's targets and -dump's demo. A name that cannot be written (no
// write bit, empty, an option word, too long) is refused before anything is
// made, and the run's own standard output or error is no target; a pipe
// gets what a file gets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"
#include "support/layout_fixtures.h"
#include "write/file_replace.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const std::string BANNER = "TIKVOR v" TIKVOR_VERSION "\n\n";

// A file name one byte longer than the file systems take.
const std::string TOO_LONG = std::string(MAX_FILE_NAME - 3, 'a') + ".svg";

std::string tooLong(const char* aftermath) {
    return "Error: can't open \"" + TOO_LONG + "\" for writing (File name too long); " + aftermath + "\n";
}

std::string compileUsage(const std::string& word) {
    return BANNER + "Error: \"" + word +
           "\" is an option; -compile goes with no other option: tikvor -compile <text> <new.lmp>\n";
}

}  // namespace

// Each row is refused with its message and leaves every file as it was: no
// hidden temporary file, no file named after an option. keep.lmp has no
// write bit, which holds for root too, as the edits hold it.
TEST(Targets, RefusedBeforeAnythingIsWritten) {
    const Bytes demo = sampleDemo();
    const Bytes text = textBytes(dumpOf(demo));
    const Bytes kept = demoBytes(onePlayerHeader(), {{1, 0, 0, 0}});
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::string out;  // after the last announcement, if any
        std::string err;
        bool modeBits;    // the row needs permission bits
    } cases[] = {
        {"-compile into a file without write bits", {"-compile", "t.txt", "keep.lmp"},
         BANNER + "Error: can't open \"keep.lmp\" for writing (Permission denied); no demo was written\n", "", true},
        {"-copy into a file without write bits", {"-copy", "0", "3", "keep.lmp", "d.lmp"},
         "Error: can't open \"keep.lmp\" for writing (Permission denied); no copy was made\n", "", true},
        {"-compile into an empty name", {"-compile", "t.txt", ""},
         BANNER + "Error: the name of the new file is empty; no demo was written\n", "", false},
        {"-copy into an empty name", {"-copy", "0", "1", "", "d.lmp"},
         "Error: the name of the new file is empty; no copy was made\n", "", false},
        {"-compile into -scan", {"-compile", "t.txt", "-scan"}, compileUsage("-scan"), "", false},
        {"-compile into --HELP", {"-compile", "t.txt", "--HELP"}, compileUsage("--help"), "", false},
        {"-compile into -j", {"-compile", "t.txt", "-j"}, compileUsage("-j"), "", false},
        {"-compile from -stats", {"-compile", "-stats", "new.lmp"}, compileUsage("-stats"), "", false},
        {"-dump of -scan", {"-dump", "-scan"}, "",
         "Error: \"-scan\" is an option; -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n", false},
        {"-dump of /?", {"-dump", "/?"}, "",
         "Error: \"/?\" is an option; -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n", false},
        // Before the scan, which would print its lines after the announcement.
        {"-svg into a name too long", {"-svg", TOO_LONG, "d.lmp"}, tooLong("no picture was written"), "", false},
        {"-copy into a name too long", {"-copy", "0", "3", TOO_LONG, "d.lmp"}, tooLong("no copy was made"), "", false},
        {"-compile into a name too long", {"-compile", "t.txt", TOO_LONG}, BANNER + tooLong("no demo was written"), "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.modeBits && skipRowUnderLauncher(c.label, "wine has no permission bits")) continue;
        ScratchDir dir;
        const Files before{{"d.lmp", demo}, {"t.txt", text}, {"keep.lmp", kept}};
        writeFiles(dir, before);
        chmod(dir.path("keep.lmp").c_str(), 0444);
        RunResult result = dir.run(c.arguments);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(c.out, editOutput(result.out));
        EXPECT_EQ(c.err, result.err);
        expectFiles(dir, before);
    }
}

// A FIFO as the target gets the bytes a file gets, the stored figures of a
// prefix included (set right when the text's are wrong), and the run ends
// as it does for a file; a text that does not compile sends nothing.
TEST(Targets, PipeGetsWhatAFileGets) {
    SKIP_UNDER_LAUNCHER("wine has no FIFOs");
    const Fixture actions = prefixedFixture("a.lmp", actionBytesPrefix(2, 0, 0), Layout::V221, true, BLOCK_FOOTER);
    const Bytes stated = wholeDemo(actions);
    Bytes wrongFigures = stated;
    wrongFigures[11] ^= 1;
    wrongFigures[15] = 9;
    const Bytes badEnd = textBytes(dumpOf(stated) + "end\n");
    const struct {
        const char* label;
        Bytes demo;                      // d.lmp, dumped to t.txt
        Bytes text;                      // t.txt, when not the dump of d.lmp
        std::vector<std::string> arguments;  // "p" is the FIFO; out.lmp the file in its place
        int exitStatus;
        std::string out;                 // after the last announcement
    } cases[] = {
        {"-compile, figures stated", stated, {}, {"-compile", "t.txt", "p"}, 0, BANNER + "Done!\n"},
        {"-compile, wrong figures in the text", wrongFigures, {}, {"-compile", "t.txt", "p"}, 0, BANNER + "Done!\n"},
        {"-compile, no prefix", sampleDemo(), {}, {"-compile", "t.txt", "p"}, 0, BANNER + "Done!\n"},
        {"-copy, figures stated", stated, {}, {"-copy", "1", "2", "p", "d.lmp"}, 0, "Done!\n"},
        {"-compile of a text refused at its end", stated, badEnd, {"-compile", "t.txt", "p"}, 1,
         BANNER + "Error: line " + std::to_string(std::count(badEnd.begin(), badEnd.end(), '\n')) +
             ": a second end line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Files before{{"d.lmp", c.demo}, {"t.txt", c.text.empty() ? textBytes(dumpOf(c.demo)) : c.text}};
        std::vector<std::string> intoFile = c.arguments;
        std::replace(intoFile.begin(), intoFile.end(), std::string("p"), std::string("out.lmp"));
        ScratchDir fileDir;
        writeFiles(fileDir, before);
        fileDir.run(intoFile);

        ScratchDir dir;
        writeFiles(dir, before);
        HeldPipe pipe(dir, "p");
        ASSERT_GE(pipe.fd, 0);
        StartedRun run = dir.startProgram(programPath(), c.arguments);
        const Bytes piped = pipe.drain(run);
        RunResult result = finish(run);
        EXPECT_EQ(c.exitStatus, result.exitStatus) << result.out;
        EXPECT_EQ(c.out, editOutput(result.out));
        EXPECT_EQ("", result.err);
        EXPECT_EQ(fileDir.read("out.lmp"), piped);
        if (c.exitStatus == 0) {
            EXPECT_FALSE(piped.empty());
        }
        EXPECT_EQ((std::vector<std::string>{"d.lmp", "p", "t.txt"}), dir.files());
    }
}

// A target that is the run's own standard output or error, a file or a
// pipe, is refused before the work: the picture or the copy would take the
// report's place in the file (by the rename) or run through it in the
// pipe. A device such as /dev/null is written as any device is.
TEST(Targets, StandardStreamsOfTheRunAreRefused) {
    const Bytes demo = sampleDemo();
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        const char* outFile;  // standard output into this file of the directory (or /dev/...), else a pipe
        int exitStatus;
        std::string out;  // after the last announcement
        bool devices;     // the row names /dev/..., which Windows has not
    } cases[] = {
        {"-svg into standard output, a file, by its name", {"-svg", "rep.txt", "d.lmp"}, "rep.txt", 1,
         "Error: \"rep.txt\" is the run's standard output; no picture was written\n", false},
        {"-svg into standard output, a file", {"-svg", "/dev/stdout", "d.lmp"}, "rep.txt", 1,
         "Error: \"/dev/stdout\" is the run's standard output; no picture was written\n", true},
        {"-svg into standard output, a pipe", {"-svg", "/dev/stdout", "d.lmp"}, nullptr, 1,
         "Error: \"/dev/stdout\" is the run's standard output; no picture was written\n", true},
        {"-copy into standard output, a pipe", {"-copy", "0", "3", "/dev/fd/1", "d.lmp"}, nullptr, 1,
         "Error: \"/dev/fd/1\" is the run's standard output; no copy was made\n", true},
        {"-compile into standard error, a pipe", {"-compile", "t.txt", "/dev/stderr"}, nullptr, 1,
         BANNER + "Error: \"/dev/stderr\" is the run's standard error; no demo was written\n", true},
        {"-copy into /dev/null, standard output too", {"-copy", "0", "3", "/dev/null", "d.lmp"}, "/dev/null", 0, "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (skipRowUnderLauncher(c.label, c.devices ? "Windows has no /dev/stdout or /dev/null"
                                                    : "wine gives no file information of the standard output it "
                                                      "starts a program with"))
            continue;
        ScratchDir dir;
        const Files before{{"d.lmp", demo}, {"t.txt", textBytes(dumpOf(demo))}};
        writeFiles(dir, before);
        const bool inDir = c.outFile != nullptr && c.outFile[0] != '/';
        const std::string outPath = c.outFile == nullptr ? "" : inDir ? dir.path(c.outFile) : c.outFile;
        RunResult result = dir.run(c.arguments, [&outPath] {
            if (outPath.empty()) return;
            const int file = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, 1);
            close(file);
        });
        EXPECT_EQ(c.exitStatus, result.exitStatus);
        EXPECT_EQ("", result.err);
        Files after = before;
        if (inDir) after[c.outFile] = dir.read(c.outFile);
        if (c.outFile == nullptr || inDir) {
            const std::string out = inDir ? std::string(after[c.outFile].begin(), after[c.outFile].end()) : result.out;
            EXPECT_EQ(c.out, editOutput(out));
        }
        expectFiles(dir, after);
    }
}
