// Runs that fail part way or meet a hostile directory: each ends with an
// "Error: " message and exit status 1 (or succeeds without harm) and leaves
// the demo byte for byte as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/options.h"
#include "edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// A one-player demo of about `bytes` bytes with a pause in its first half.
Bytes largeDemo(std::uint32_t bytes) {
    return demoBytes(onePlayerHeader(), commandsOf(bytes / 4, [](std::uint32_t i) {
        std::uint8_t buttons = (i == 1000 || i == 1010) ? BTN_SPECIAL | SPECIAL_PAUSE : 0;
        return TicCommand{static_cast<std::uint8_t>(i % 127), static_cast<std::uint8_t>(i >> 7), 0, buttons};
    }));
}

const Bytes TWO = demoBytes(twoPlayerHeader(), commandsOf(8, [](std::uint32_t i) {
    return TicCommand{static_cast<std::uint8_t>(i + 1), 0, 0, 0};
}));
const Bytes X = demoBytes(onePlayerHeader(), {{7, 7, 7, 7}});

// The demo the file-system cases edit: a pause begun and ended at once.
const Bytes PAUSED = demoBytes(onePlayerHeader(), {{1, 1, 1, 0x81}, {7, 7, 7, 0x81}});
const Bytes UNPAUSED = demoBytes(onePlayerHeader(), {{7, 7, 7, 0}});
const Bytes CUT = demoBytes(onePlayerHeader(), {{7, 7, 7, 0x81}});

// A directory on another file system than the scratch directory (a tmpfs),
// removed afterwards.
struct OtherFileSystemDir {
    std::string path;
    OtherFileSystemDir() {
        char name[] = "/dev/shm/tikvor-edit-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~OtherFileSystemDir() {
        if (path.empty()) return;
        std::string command = "chmod -R u+rwx '" + path + "' && rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
};

}  // namespace

// Root may write any file: the run drops to an unprivileged user, for whom
// the root-owned demo (mode 0644) is read-only. Run by a user, and under
// wine, the demo is made read-only by its mode instead: a file without write
// bits has the read-only attribute on Windows, and wine refuses to open it
// for writing.
TEST(EditFaults, ReadOnlyDemoIsRefusedBeforeAnyWrite) {
    const bool readOnlyAttribute = runsWindowsBuild() || geteuid() != 0;
    const struct { const char* arguments; } cases[] = {
        {"-view 2 two.lmp"}, {"-append x.lmp two.lmp"}, {"-view 2 -append x.lmp two.lmp"},
        {"-cut 0 0 two.lmp"}, {"-unpause two.lmp"}, {"-unpause -view 1 two.lmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        writeFiles(dir, {{"two.lmp", TWO}, {"x.lmp", X}});
        if (readOnlyAttribute) {
            ASSERT_EQ(0, chmod(dir.path("two.lmp").c_str(), 0444));
        }
        RunResult result = readOnlyAttribute ? dir.run(c.arguments) : runUnprivileged(dir, c.arguments);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("Error: can't open \"two.lmp\" for writing (Permission denied); it is left unchanged\n",
                  editOutput(result.out));
        expectFiles(dir, {{"two.lmp", TWO}, {"x.lmp", X}});
    }
}

TEST(EditFaults, CopyToAFullDiskLeavesNothingAndKeepsTheDevice) {
    ScratchDir dir;
    dir.write("big.lmp", largeDemo(200000));
    RunResult result = dir.run("-view 1 -copy 0 49000 /dev/full big.lmp");
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("Error: could not write \"/dev/full\" (No space left on device); no copy was made\n",
              editOutput(result.out));
    struct stat info {};
    ASSERT_EQ(0, stat("/dev/full", &info));
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    expectFiles(dir, {{"big.lmp", largeDemo(200000)}});
}

// A file size limit makes a write fail part way, as a full disk does.
TEST(EditFaults, FailedWritesLeaveTheDemoAsItWas) {
    const Bytes big = largeDemo(300000);
    const Bytes small = largeDemo(40000);
    const struct {
        const char* arguments;
        Files before;
        std::string output;
    } cases[] = {
        {"-append big.lmp small.lmp", {{"small.lmp", small}, {"big.lmp", big}},
         "Error: could not write \"tikvor.tmp\" (File too large); the LMP is unchanged\n"},
        {"-view 1 -append big.lmp small.lmp", {{"small.lmp", small}, {"big.lmp", big}},
         "Error: could not write \"tikvor.tmp\" (File too large); the LMP is unchanged\n"},
        {"-copy 0 70000 out.lmp big.lmp", {{"big.lmp", big}},
         "Error: could not write \"out.lmp\" (File too large); no copy was made\n"},
        {"-cut 0 0 big.lmp", {{"big.lmp", big}},
         "Error: could not write \"tikvor.tmp\" (File too large); the LMP is unchanged\n"},
        {"-unpause -view 1 big.lmp", {{"big.lmp", big}},
         "Error: could not write \"tikvor.tmp\" (File too large); the LMP is unchanged\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        writeFiles(dir, c.before);
        RunResult result = dir.run(c.arguments, [] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(1, result.exitStatus);
        if (!skipRowUnderLauncher(std::string(c.arguments) + ", the error text",
                                  "wine reports a write beyond the file size limit as \"Invalid argument\", "
                                  "an error Windows itself never gives; the demo is still left as it was")) {
            EXPECT_EQ(c.output, editOutput(result.out));
        }
        expectFiles(dir, c.before);
    }
}

// The temporary file lies in the current directory; the demo on another
// file system gets the edited content through a file beside it.
TEST(EditFaults, DemoOnAnotherFileSystem) {
    const struct {
        const char* arguments;
        std::string output;
        Bytes expected;
    } cases[] = {
        {"-cut 0 0", "Done!\n", CUT},
        {"-unpause", "Done!\n", UNPAUSED},
        {"-view 1 -cut 0 0", "Done!\nChanged view to Player 1's\n", CUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        OtherFileSystemDir other;
        ASSERT_FALSE(other.path.empty());
        const std::string demo = other.path + "/d.lmp";
        ASSERT_TRUE(writeFile(demo, PAUSED)) << demo;
        chmod(demo.c_str(), 0640);
        ScratchDir dir;
        RunResult result = dir.run(std::string(c.arguments) + " " + demo);
        EXPECT_EQ(0, result.exitStatus) << result.out;
        EXPECT_EQ(c.output, editOutput(result.out));
        EXPECT_EQ(c.expected, readFile(demo));
        struct stat info {};
        EXPECT_EQ(0, stat(demo.c_str(), &info));
        if (!skipRowUnderLauncher(std::string(c.arguments) + ", the permission bits",
                                  "Windows files carry no permission bits to keep")) {
            EXPECT_EQ(0640u, info.st_mode & 0777) << "the demo keeps its permissions";
        }
        EXPECT_EQ(std::vector<std::string>{}, dir.files());
        // Nothing but the demo is left beside it.
        std::string command = "test \"$(ls -A '" + other.path + "')\" = d.lmp";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
}

// When the edited demo cannot be put in the demo's place, the demo stays as
// it was and the edited one is kept as tikvor.tmp.
TEST(EditFaults, FailedReplacementKeepsTheEditAsTemporaryFile) {
    SKIP_UNDER_LAUNCHER("needs an unprivileged user: wine runs only as the owner of its prefix, and root "
                        "passes every permission check");
    const Bytes demo = PAUSED;
    {
        // Across file systems, into a directory closed to the user.
        OtherFileSystemDir other;
        ASSERT_FALSE(other.path.empty());
        const std::string path = other.path + "/d.lmp";
        ASSERT_TRUE(writeFile(path, demo)) << path;
        chmod(path.c_str(), 0666);
        chmod(other.path.c_str(), 0555);
        ScratchDir dir;
        RunResult result = runUnprivileged(dir, "-unpause " + path);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("Error: could not put the edited LMP in the place of \"" + lowerCase(path) +
                      "\" (Permission denied); the LMP is unchanged and the edited one was kept as "
                      "\"tikvor.tmp\"\n",
                  editOutput(result.out));
        EXPECT_EQ(demo, readFile(path));
        expectFiles(dir, {{"tikvor.tmp", UNPAUSED}});
    }
    {
        // On the same file system, into a directory closed to the user.
        ScratchDir dir;
        ASSERT_EQ(0, mkdir(dir.path("closed").c_str(), 0755));
        dir.write("closed/d.lmp", demo);
        chmod(dir.path("closed/d.lmp").c_str(), 0666);
        chmod(dir.path("closed").c_str(), 0555);
        RunResult result = runUnprivileged(dir, "-cut 0 0 closed/d.lmp");
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("Error: could not put the edited LMP in the place of \"closed/d.lmp\" (Permission denied); "
                  "the LMP is unchanged and the edited one was kept as \"tikvor.tmp\"\n",
                  editOutput(result.out));
        EXPECT_EQ(demo, dir.read("closed/d.lmp"));
        EXPECT_EQ((std::vector<std::string>{"closed", "tikvor.tmp"}), dir.files());
        EXPECT_EQ(CUT, dir.read("tikvor.tmp"));
    }
}

// Whatever stands at tikvor.tmp other than a regular file is never written
// through; a hard link there is replaced, not written into.
TEST(EditFaults, NothingIsWrittenThroughTikvorTmp) {
    const Bytes victim{1, 2, 3};
    for (const char* arguments : {"-cut 0 0 two.lmp", "-unpause two.lmp"}) {
        SCOPED_TRACE(arguments);
        ScratchDir dir;
        writeFiles(dir, {{"two.lmp", TWO}, {"victim", victim}});
        ASSERT_EQ(0, symlink("victim", dir.path("tikvor.tmp").c_str()));
        RunResult result = dir.run(arguments);
        if (skipRowUnderLauncher(std::string(arguments) + ", a symbolic link to a file",
                                 "wine shows a Unix symbolic link as the file it points to, so the Windows "
                                 "build renames its new file over the link; the file pointed to is kept")) {
            EXPECT_EQ(victim, dir.read("victim"));
        } else {
            EXPECT_EQ(1, result.exitStatus);
            EXPECT_EQ("Error: can't open \"tikvor.tmp\"!\n", editOutput(result.out));
            expectFiles(dir, {{"two.lmp", TWO}, {"victim", victim}, {"tikvor.tmp", victim}});
            char target[16] = {};
            EXPECT_EQ(6, readlink(dir.path("tikvor.tmp").c_str(), target, sizeof target - 1));
        }

        // A dangling link: nothing is created where it points.
        ScratchDir other;
        other.write("two.lmp", TWO);
        ASSERT_EQ(0, symlink("created", other.path("tikvor.tmp").c_str()));
        EXPECT_EQ(1, other.run(arguments).exitStatus);
        EXPECT_EQ((std::vector<std::string>{"tikvor.tmp", "two.lmp"}), other.files());
        EXPECT_EQ(TWO, other.read("two.lmp"));
    }
    ScratchDir dir;
    writeFiles(dir, {{"two.lmp", TWO}, {"victim", victim}});
    ASSERT_EQ(0, link(dir.path("victim").c_str(), dir.path("tikvor.tmp").c_str()));
    RunResult result = dir.run("-cut 0 0 two.lmp");
    EXPECT_EQ(0, result.exitStatus);
    expectFiles(dir, {{"two.lmp", Bytes(TWO.begin(), TWO.begin() + 13) + Bytes(TWO.begin() + 21, TWO.end())},
                      {"victim", victim}});
}
