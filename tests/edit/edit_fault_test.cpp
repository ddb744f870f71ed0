// Runs that fail part way or meet a hostile directory: each ends with an
// "Error: " message and exit status 1 (or succeeds without harm) and leaves
// the demo byte for byte as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "cli/options.h"
#include "write/file_replace.h"
#include "edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"
#include "support/memory_short.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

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

// A demo without any write permission bit is read-only for every user, root
// too (a file without write bits has the read-only attribute on Windows, and
// wine refuses to open it for writing). As a user for whom file modes count
// (root drops to an unprivileged user, where it can), a demo it may not
// write (root's, mode 0644) is refused the same way. Nothing is written
// first, the copy of -view with -copy included.
TEST(EditFaults, ReadOnlyDemoIsRefusedBeforeAnyWrite) {
    const struct { const char* arguments; } cases[] = {
        {"-view 2 two.lmp"}, {"-append x.lmp two.lmp"}, {"-view 2 -append x.lmp two.lmp"},
        {"-cut 0 0 two.lmp"}, {"-unpause two.lmp"}, {"-unpause -view 1 two.lmp"},
        {"-view 2 -copy 0 1 out.lmp two.lmp"}, {"-copy 0 1 out.lmp -view 2 two.lmp"},
    };
    for (bool unprivileged : {false, true}) {
        if (unprivileged && (runsWindowsBuild() || geteuid() != 0)) continue;  // the first round was that user
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.arguments) + (unprivileged ? ", unprivileged" : ", mode 0444"));
            ScratchDir dir;
            writeFiles(dir, {{"two.lmp", TWO}, {"x.lmp", X}});
            if (!unprivileged) {
                ASSERT_EQ(0, chmod(dir.path("two.lmp").c_str(), 0444));
            }
            RunResult result = unprivileged ? runUnprivileged(dir, c.arguments) : dir.run(c.arguments);
            EXPECT_EQ(1, result.exitStatus);
            EXPECT_EQ("Error: can't open \"two.lmp\" for writing (Permission denied); it is left unchanged\n",
                      editOutput(result.out));
            expectFiles(dir, {{"two.lmp", TWO}, {"x.lmp", X}});
        }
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

// A file size limit makes a write fail part way, as a full disk does; the
// signal it raises (SIGXFSZ) has its default action, which would end the
// process. (Windows has no such signal: under wine, a Unix process, it is
// ignored, as Windows would never raise it.)
TEST(EditFaults, FailedWritesLeaveTheDemoAsItWas) {
    const Bytes big = largeDemo(300000);
    const Bytes small = largeDemo(40000);
    const struct {
        const char* arguments;
        Files before;
        std::string output;
    } cases[] = {
        {"-append big.lmp small.lmp", {{"small.lmp", small}, {"big.lmp", big}},
         "Error: could not write \"small.lmp.tikvor-XXXXXX\" (File too large); the LMP is unchanged\n"},
        {"-view 1 -append big.lmp small.lmp", {{"small.lmp", small}, {"big.lmp", big}},
         "Error: could not write \"small.lmp.tikvor-XXXXXX\" (File too large); the LMP is unchanged\n"},
        {"-copy 0 70000 out.lmp big.lmp", {{"big.lmp", big}},
         "Error: could not write \"out.lmp\" (File too large); no copy was made\n"},
        {"-copy 0 70000 out.lmp big.lmp", {{"big.lmp", big}, {"out.lmp", small}},
         "Error: could not write \"out.lmp\" (File too large); no copy was made\n"},
        {"-cut 0 0 big.lmp", {{"big.lmp", big}},
         "Error: could not write \"big.lmp.tikvor-XXXXXX\" (File too large); the LMP is unchanged\n"},
        {"-unpause -view 1 big.lmp", {{"big.lmp", big}},
         "Error: could not write \"big.lmp.tikvor-XXXXXX\" (File too large); the LMP is unchanged\n"},
        {"-view 1 -copy 0 70000 out.lmp big.lmp", {{"big.lmp", big}},
         "Error: could not write \"out.lmp\" (File too large); no copy was made\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        writeFiles(dir, c.before);
        RunResult result = dir.run(c.arguments, [] {
            signal(SIGXFSZ, runsWindowsBuild() ? SIG_IGN : SIG_DFL);
            rlimit limit{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(1, result.exitStatus);
        if (!skipRowUnderLauncher(std::string(c.arguments) + ", the error text",
                                  "wine reports a write beyond the file size limit as \"Invalid argument\", "
                                  "an error Windows itself never gives; the demo is still left as it was")) {
            EXPECT_EQ(c.output, maskTemporaryNames(editOutput(result.out)));
        }
        expectFiles(dir, c.before);
    }
}

// The temporary file lies beside the demo, on the demo's file system,
// whatever the current directory.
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

// A demo in a directory closed to the user: no temporary file can be made
// beside it, and the edit is refused before anything is written, on the
// current directory's file system or another; so is a copy over an output
// there.
TEST(EditFaults, DemoInADirectoryClosedToTheUserIsRefused) {
    SKIP_UNDER_LAUNCHER("needs an unprivileged user: wine runs only as the owner of its prefix, and root "
                        "passes every permission check");
    OtherFileSystemDir other;
    ASSERT_FALSE(other.path.empty());
    ScratchDir dir;
    ASSERT_EQ(0, mkdir(dir.path("closed").c_str(), 0755));
    const struct {
        std::string directory, arguments;
    } cases[] = {
        {dir.path("closed"), "-cut 0 0"},
        {dir.path("closed"), "-view 1 -append x.lmp"},
        {other.path, "-unpause"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string demo = c.directory + "/d.lmp";
        ASSERT_TRUE(writeFile(demo, PAUSED)) << demo;
        chmod(demo.c_str(), 0666);
        chmod(c.directory.c_str(), 0555);
        dir.write("x.lmp", X);
        RunResult result = runUnprivileged(dir, c.arguments + " " + demo);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("Error: can't create a temporary file beside \"" + lowerCase(demo) +
                      "\" (Permission denied); the LMP is unchanged\n",
                  editOutput(result.out));
        EXPECT_EQ(PAUSED, readFile(demo));
        EXPECT_EQ((std::vector<std::string>{"closed", "x.lmp"}), dir.files());
        std::string command = "test \"$(ls -A '" + c.directory + "')\" = d.lmp";
        EXPECT_EQ(0, std::system(command.c_str()));
        chmod(c.directory.c_str(), 0755);
    }
    // An existing output there, which the user may write, is left as it is.
    dir.write("closed/out.lmp", X);
    chmod(dir.path("closed/out.lmp").c_str(), 0666);
    chmod(dir.path("closed").c_str(), 0555);
    RunResult result = runUnprivileged(dir, "-copy 0 0 closed/out.lmp x.lmp");
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("Error: can't create a temporary file beside \"closed/out.lmp\" (Permission denied); no copy was "
              "made\n",
              editOutput(result.out));
    EXPECT_EQ(X, dir.read("closed/out.lmp"));
}

// When the edited demo or a copy cannot be put in its target's place (a
// directory with the sticky bit, where only a file's owner may replace it),
// the target stays as it was and the new demo is kept under its temporary
// name, which the message gives.
TEST(EditFaults, FailedReplacementKeepsTheEditAsTemporaryFile) {
    SKIP_UNDER_LAUNCHER("needs an unprivileged user: wine runs only as the owner of its prefix, and root "
                        "passes every permission check");
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the demo an owner other than the user";
    const Bytes COPIED = demoBytes(onePlayerHeader(), {{1, 1, 1, 0x81}});
    const struct {
        const char* arguments;
        Bytes kept;
        const char* message;
    } cases[] = {
        {"-unpause sticky/d.lmp", UNPAUSED, "the edited LMP"},
        {"-view 1 -cut 0 0 sticky/d.lmp", CUT, "the edited LMP"},
        {"-copy 0 0 sticky/d.lmp p.lmp", COPIED, "the copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        ASSERT_EQ(0, mkdir(dir.path("sticky").c_str(), 0755));
        ASSERT_EQ(0, chmod(dir.path("sticky").c_str(), 01777));
        dir.write("sticky/d.lmp", PAUSED);
        dir.write("p.lmp", PAUSED);
        chmod(dir.path("sticky/d.lmp").c_str(), 0666);
        RunResult result = runUnprivileged(dir, c.arguments);
        EXPECT_EQ(1, result.exitStatus);
        const bool copy = c.message == std::string("the copy");
        EXPECT_EQ("Error: could not put " + std::string(c.message) +
                      " in the place of \"sticky/d.lmp\" (Operation not permitted); " +
                      (copy ? "the output is unchanged and the copy" : "the LMP is unchanged and the edited one") +
                      " was kept as \"sticky/d.lmp.tikvor-XXXXXX\"\n",
                  maskTemporaryNames(editOutput(result.out)));
        EXPECT_EQ(PAUSED, dir.read("sticky/d.lmp"));
        EXPECT_EQ(PAUSED, dir.read("p.lmp"));
        std::vector<std::string> kept;
        if (DIR* d = opendir(dir.path("sticky").c_str())) {
            while (dirent* entry = readdir(d))
                if (isTemporaryOf(entry->d_name, "d.lmp")) kept.push_back(entry->d_name);
            closedir(d);
        }
        ASSERT_EQ(1u, kept.size());
        EXPECT_EQ(c.kept, dir.read("sticky/" + kept[0]));
        EXPECT_NE(std::string::npos, result.out.find("\"sticky/" + kept[0] + "\"")) << "the message names it";
        EXPECT_EQ((std::vector<std::string>{"p.lmp", "sticky"}), dir.files());
    }
}

// The tool writes nothing in the current directory: an edit works from one
// closed to the user, and leaves it as it was.
TEST(EditFaults, NothingIsWrittenInTheCurrentDirectory) {
    SKIP_UNDER_LAUNCHER("needs an unprivileged user: wine runs only as the owner of its prefix, and root "
                        "passes every permission check");
    const struct {
        const char* arguments;
        const char* changed;  // the file the edit makes, in work/
        Bytes expected;
    } cases[] = {
        {"-cut 0 0 ../work/d.lmp", "d.lmp", CUT},
        {"-unpause ../work/d.lmp", "d.lmp", UNPAUSED},
        {"-append ../work/x.lmp ../work/d.lmp", "d.lmp",
         demoBytes(onePlayerHeader(), {{1, 1, 1, 0x81}, {7, 7, 7, 0x81}, {7, 7, 7, 7}})},
        {"-copy 0 0 ../work/out.lmp ../work/d.lmp", "out.lmp", demoBytes(onePlayerHeader(), {{1, 1, 1, 0x81}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        ASSERT_EQ(0, mkdir(dir.path("closed").c_str(), 0555));
        ASSERT_EQ(0, mkdir(dir.path("work").c_str(), 0777));
        chmod(dir.path("work").c_str(), 0777);
        dir.write("work/d.lmp", PAUSED);
        dir.write("work/x.lmp", X);
        chmod(dir.path("work/d.lmp").c_str(), 0666);
        RunResult result = runUnprivileged(dir, c.arguments, "closed");
        EXPECT_EQ(0, result.exitStatus) << result.out;
        EXPECT_EQ("Done!\n", editOutput(result.out));
        EXPECT_EQ(c.expected, dir.read(std::string("work/") + c.changed));
        EXPECT_EQ((std::vector<std::string>{"closed", "work"}), dir.files());
        std::string command = "test -z \"$(ls -A '" + dir.path("closed") + "')\"";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
}

// Nothing the tool writes goes through a name the user's files stand at: a
// file, a hard link or a symbolic link named tikvor.tmp (the name older
// versions wrote to) is left as it is.
TEST(EditFaults, NothingIsWrittenThroughAUsersFiles) {
    const Bytes victim{1, 2, 3};
    const Bytes cut = Bytes(TWO.begin(), TWO.begin() + 13) + Bytes(TWO.begin() + 21, TWO.end());
    for (const char* arguments : {"-cut 0 0 two.lmp", "-unpause two.lmp"}) {
        SCOPED_TRACE(arguments);
        const Bytes edited = std::string(arguments) == "-unpause two.lmp" ? TWO : cut;
        ScratchDir dir;
        writeFiles(dir, {{"two.lmp", TWO}, {"victim", victim}});
        ASSERT_EQ(0, symlink("victim", dir.path("tikvor.tmp").c_str()));
        RunResult result = dir.run(arguments);
        EXPECT_EQ(0, result.exitStatus) << result.out;
        expectFiles(dir, {{"two.lmp", edited}, {"victim", victim}, {"tikvor.tmp", victim}});
        char target[16] = {};
        EXPECT_EQ(6, readlink(dir.path("tikvor.tmp").c_str(), target, sizeof target - 1));

        // A dangling link: nothing is created where it points.
        ScratchDir other;
        other.write("two.lmp", TWO);
        ASSERT_EQ(0, symlink("created", other.path("tikvor.tmp").c_str()));
        EXPECT_EQ(0, other.run(arguments).exitStatus);
        EXPECT_EQ((std::vector<std::string>{"tikvor.tmp", "two.lmp"}), other.files());
        EXPECT_EQ(edited, other.read("two.lmp"));

        // A hard link to another file.
        ScratchDir linked;
        writeFiles(linked, {{"two.lmp", TWO}, {"victim", victim}});
        ASSERT_EQ(0, link(linked.path("victim").c_str(), linked.path("tikvor.tmp").c_str()));
        EXPECT_EQ(0, linked.run(arguments).exitStatus);
        expectFiles(linked, {{"two.lmp", edited}, {"victim", victim}, {"tikvor.tmp", victim}});
    }
}

namespace {

// The names in a directory below `dir`, sorted.
std::vector<std::string> namesIn(const ScratchDir& dir, const std::string& sub) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.path(sub).c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A demo named through a symbolic link is edited where the link leads, by
// every edit alike: the new demo is written beside that file and put in its
// place, the link stays a link. A copy's output that is a link to a regular
// file is written where the link leads, as cp writes it. A link that leads
// nowhere is refused as the demo (no file to open) and as the output
// (nothing asked for a file where it points); one that leads to itself, as
// a name the system cannot follow.
TEST(EditFaults, EditsThroughASymbolicLinkChangeTheFileItLeadsTo) {
    SKIP_UNDER_LAUNCHER("wine shows a Unix symbolic link as the file it points to");
    const Bytes cut = Bytes(TWO.begin(), TWO.begin() + 13) + Bytes(TWO.begin() + 21, TWO.end());
    const Bytes appended = Bytes(TWO.begin(), TWO.end() - 1) + Bytes{7, 7, 7, 7, 128};
    Bytes viewed = TWO;
    viewed[8] = 1;
    Bytes viewedCut = cut;
    viewedCut[8] = 1;
    const Bytes copied = Bytes(TWO.begin(), TWO.begin() + 21) + Bytes{128};
    const struct {
        const char* arguments;
        int exitStatus;
        const char* output;
        Bytes demo;              // what real/run.lmp holds after
        Bytes out;               // what real/out.lmp holds after (X before)
    } cases[] = {
        {"-cut 0 0 run.lmp", 0, "Done!\n", cut, X},
        {"-unpause run.lmp", 0, "Done!\n", TWO, X},
        {"-append x.lmp run.lmp", 0, "Done!\n", appended, X},
        {"-view 2 run.lmp", 0, "Changed view to Player 2's\n", viewed, X},
        {"-view 2 -cut 0 0 chain.lmp", 0, "Done!\nChanged view to Player 2's\n", viewedCut, X},
        {"-copy 0 0 out.lmp run.lmp", 0, "Done!\n", TWO, copied},
        {"-cut 0 0 dangling.lmp", 1, "TIKVOR v1.00a\n\nError: cannot open file \"dangling.lmp\"\n", TWO, X},
        {"-copy 0 0 dangling.lmp run.lmp", 1,
         "Error: \"dangling.lmp\" is a symbolic link that leads to no file; no copy was made\n", TWO, X},
        {"-copy 0 0 loop.lmp run.lmp", 1,
         "Error: can't open \"loop.lmp\" for writing (Too many levels of symbolic links); no copy was made\n", TWO,
         X},
        {"-svg loop.lmp run.lmp", 1,
         "Error: can't open \"loop.lmp\" for writing (Too many levels of symbolic links); no picture was written\n",
         TWO, X},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        ASSERT_EQ(0, mkdir(dir.path("real").c_str(), 0755));
        writeFiles(dir, {{"real/run.lmp", TWO}, {"real/out.lmp", X}, {"x.lmp", X}});
        ASSERT_EQ(0, symlink("real/run.lmp", dir.path("run.lmp").c_str()));
        ASSERT_EQ(0, symlink("run.lmp", dir.path("chain.lmp").c_str()));  // a link to the link
        ASSERT_EQ(0, symlink("real/out.lmp", dir.path("out.lmp").c_str()));
        ASSERT_EQ(0, symlink("real/none.lmp", dir.path("dangling.lmp").c_str()));
        ASSERT_EQ(0, symlink("loop.lmp", dir.path("loop.lmp").c_str()));  // a link to itself
        RunResult result = dir.run(c.arguments);
        EXPECT_EQ(c.exitStatus, result.exitStatus);
        EXPECT_EQ(c.output, editOutput(result.out));
        EXPECT_EQ(c.demo, dir.read("real/run.lmp"));
        EXPECT_EQ(c.out, dir.read("real/out.lmp"));
        EXPECT_EQ((std::vector<std::string>{"out.lmp", "run.lmp"}), namesIn(dir, "real"));
        EXPECT_EQ((std::vector<std::string>{"chain.lmp", "dangling.lmp", "loop.lmp", "out.lmp", "real", "run.lmp",
                                            "x.lmp"}),
                  dir.files());
        for (const char* link : {"run.lmp", "chain.lmp", "out.lmp", "dangling.lmp", "loop.lmp"})
            EXPECT_TRUE(identifyName(dir.path(link)).link) << link;
    }
}

// The copy that replaces an existing output gets that output's permission
// bits; a new output gets those of any new file.
TEST(EditFaults, CopyKeepsTheOutputsPermissionBits) {
    SKIP_UNDER_LAUNCHER("Windows files carry no permission bits to keep");
    ScratchDir dir;
    writeFiles(dir, {{"two.lmp", TWO}, {"old.lmp", X}});
    ASSERT_EQ(0, chmod(dir.path("old.lmp").c_str(), 0604));
    const mode_t mask = umask(022);
    umask(mask);
    for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"old.lmp", 0604}, {"new.lmp", 0666 & ~mask}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, dir.run(std::string("-copy 0 0 ") + name + " two.lmp").exitStatus);
        struct stat info {};
        ASSERT_EQ(0, stat(dir.path(name).c_str(), &info));
        EXPECT_EQ(mode, info.st_mode & 07777);
        EXPECT_EQ(Bytes(TWO.begin(), TWO.begin() + 21) + Bytes{128}, dir.read(name));
    }
}

namespace {

// A sparse file of `size` bytes: `head` at its start, zero bytes, `tail` at
// its end. Takes no room on the disk but its two ends.
void writeSparse(const ScratchDir& dir, const std::string& name, const Bytes& head, std::uint64_t size,
                 const Bytes& tail) {
    dir.write(name, head);
    ASSERT_EQ(0, truncate(dir.path(name).c_str(), static_cast<off_t>(size - tail.size())));
    FILE* file = std::fopen(dir.path(name).c_str(), "ab");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(tail.size(), std::fwrite(tail.data(), 1, tail.size(), file));
    ASSERT_EQ(0, std::fclose(file));
}

}  // namespace

// Offsets are 32-bit: an append whose new demo would reach 4 GiB is refused
// before anything is written, whether the second demo's end follows from
// its size (classic) or is found by a pass to its end marker; a second demo
// of 4 GiB or more is refused as the demo would be.
TEST(EditFaults, AppendThatWouldReach4GiBIsRefused) {
    constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
    const Bytes classic = headerBytes(onePlayerHeader());
    const Bytes v202 = layoutHeader(Layout::V202, onePlayerHeader());
    const struct {
        const char* label;
        Bytes head;
        std::uint64_t demoSize, secondSize;
        const char* message;
    } cases[] = {
        {"classic", classic, 2 * GIB + 16, 2 * GIB,
         "Error: appending \"x.lmp\" would make an LMP of 4294967298 bytes, 4 GiB or larger; LMP files that large "
         "are not supported; nothing was appended\n"},
        // Commands of 4 bytes from byte 109 up to the last.
        {"second demo's end found by a pass", v202, 2 * GIB + 58, 2 * GIB + 58,
         "Error: appending \"x.lmp\" would make an LMP of 4294967302 bytes, 4 GiB or larger; LMP files that large "
         "are not supported; nothing was appended\n"},
        {"second demo of 4 GiB", classic, 100, 4 * GIB,
         "Error: \"x.lmp\" is 4 GiB or larger; LMP files that large are not supported\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        writeSparse(dir, "d.lmp", c.head, c.demoSize, {END_MARKER});
        writeSparse(dir, "x.lmp", c.head, c.secondSize, {END_MARKER});
        RunResult result = dir.run("-append x.lmp d.lmp");
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(c.message, editOutput(result.out));
        EXPECT_EQ((std::vector<std::string>{"d.lmp", "x.lmp"}), dir.files());
        struct stat info {};
        ASSERT_EQ(0, stat(dir.path("d.lmp").c_str(), &info));
        EXPECT_EQ(c.demoSize, static_cast<std::uint64_t>(info.st_size));
    }
}

// Memory that runs short at any point of an edit, the temporary file made
// or not: each run with the read buffers' allocations failing from the
// first on, then from the second on, and so on until the edit is done. Each
// one that stops says why, with exit status 1, and leaves the files as they
// were, no temporary file beside them; the one that is done wrote what the
// edit writes.
TEST(EditFaults, MemoryShortAtAnyPointLeavesTheFilesAsTheyWere) {
    if (const char* why = memoryShortUnavailable()) GTEST_SKIP() << why;
    if (!testLauncher().empty())
        GTEST_SKIP() << launcherSkipLine(currentTestName(), "the launcher's own allocator comes first");
    const std::map<std::string, Bytes> files = {{"d.lmp", PAUSED}, {"x.lmp", TWO}};
    for (const char* edit : {"-cut 1 1 d.lmp", "-unpause d.lmp", "-append x.lmp d.lmp", "-copy 0 1 out.lmp d.lmp",
                             "-view 1 -copy 0 1 out.lmp x.lmp", "-svg out.svg -scan d.lmp"}) {
        SCOPED_TRACE(edit);
        ScratchDir done;
        for (const auto& [name, bytes] : files) done.write(name, bytes);
        const RunResult whole = done.run(edit);
        ASSERT_EQ(0, whole.exitStatus) << whole.out;
        bool finished = false;
        for (int allowed = 0; allowed < 16 && !finished; ++allowed) {
            SCOPED_TRACE(allowed);
            ScratchDir dir;
            for (const auto& [name, bytes] : files) dir.write(name, bytes);
            std::vector<std::string> arguments;
            std::istringstream words(edit);
            for (std::string word; words >> word;) arguments.push_back(word);
            const RunResult run = runShortOfMemory(dir, "after " + std::to_string(allowed), arguments);
            finished = run.exitStatus == 0;
            if (finished) {
                EXPECT_EQ(whole.out, run.out);
                EXPECT_EQ(done.contents(), dir.contents());
                continue;
            }
            EXPECT_EQ(1, run.exitStatus) << run.err;
            const std::string stopped = "Error: not enough memory to go on; the run stopped\n";
            EXPECT_EQ(stopped, run.out.substr(run.out.size() - std::min(run.out.size(), stopped.size())));
            EXPECT_EQ(files, dir.contents());
        }
        EXPECT_TRUE(finished);
    }
}
