// Edits side by side, interrupted, killed, or meeting another edit of the
// same demo: each run gives the result it gives alone, or leaves every file
// byte for byte as it was, and never loses another run's edit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// largeDemo with player 2 present too: -view 2 changes it.
Bytes twoPlayerDemo(std::uint32_t bytes, std::uint32_t seed = 0) {
    Bytes demo = largeDemo(bytes, seed);
    demo[9 + 1] = 1;
    return demo;
}

// Every file the edit `arguments` leaves when it runs alone on `before`.
Files runAlone(const Files& before, const std::string& arguments) {
    ScratchDir dir;
    writeFiles(dir, before);
    RunResult result = dir.run(arguments);
    EXPECT_EQ(0, result.exitStatus) << arguments << "\n" << result.out;
    Files after;
    for (const std::string& name : dir.files()) after[name] = dir.read(name);
    return after;
}

// The temporary file beside `target` in `dir`, or "" when there is none.
std::string temporaryFileOf(const ScratchDir& dir, const std::string& target) {
    for (const std::string& name : dir.files())
        if (isTemporaryOf(name, target)) return name;
    return "";
}

std::uint64_t sizeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Waits until the run has written at least `bytes` bytes into a temporary
// file beside `target`; false when the run ended first.
bool waitForTemporary(const ScratchDir& dir, const std::string& target, std::uint64_t bytes, const StartedRun& run) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline && !hasEnded(run)) {
        const std::string name = temporaryFileOf(dir, target);
        if (!name.empty() && sizeOf(dir.path(name)) >= bytes) return true;
    }
    return false;
}

}  // namespace

// Edits of every kind on distinct demos, small and several MiB, all started
// at once in one directory: each leaves exactly what it leaves alone.
TEST(ParallelEdits, EachGivesTheResultItGivesAlone) {
    struct Edit {
        Files before;
        std::string arguments, output;
        Files after;
    };
    std::vector<Edit> edits;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const bool large = i >= 10;
        const std::string n = std::to_string(i), demo = "d" + n + ".lmp", other = "o" + n + ".lmp";
        Edit edit{{{demo, largeDemo(large ? 3u << 20 : 8000, i)}}, "", "Done!\n", {}};
        switch (i % 5) {
        case 0: edit.arguments = "-cut 3 1000 " + demo; break;
        case 1: edit.arguments = "-unpause " + demo; break;
        case 2: edit.arguments = "-copy 10 1500 " + other + " " + demo; break;
        case 3:
            edit.before[other] = largeDemo(large ? 1u << 20 : 4000, i + 100);
            edit.arguments = "-view 1 -copy 0 1800 " + other + " " + demo;
            edit.output += "Changed view to Player 1's\n";
            break;
        default:
            edit.before[other] = largeDemo(large ? 1u << 20 : 4000, i + 100);
            edit.arguments = "-append " + other + " " + demo;
            break;
        }
        edit.after = runAlone(edit.before, edit.arguments);
        edits.push_back(edit);
    }
    Files before, after;
    for (const Edit& edit : edits) {
        before.insert(edit.before.begin(), edit.before.end());
        after.insert(edit.after.begin(), edit.after.end());
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir dir;
        writeFiles(dir, before);
        std::vector<StartedRun> runs;
        for (const Edit& edit : edits) runs.push_back(dir.start(edit.arguments));
        for (std::size_t i = 0; i < edits.size(); ++i) {
            RunResult result = finish(runs[i]);
            EXPECT_EQ(0, result.exitStatus) << edits[i].arguments << "\n" << result.out;
            EXPECT_EQ(edits[i].output, editOutput(result.out)) << edits[i].arguments;
        }
        expectFiles(dir, after);
    }
}

// SIGTERM, SIGINT and SIGHUP while an edit writes: the run removes its
// temporary file, says so and ends with 128 + the signal; every file is as it
// was. (A run that had already put its result in place before the signal
// came keeps it, and says that.)
TEST(EditInterruption, SignalLeavesEveryFileAsItWas) {
    const Bytes demo = twoPlayerDemo(16u << 20);
    const Bytes second = twoPlayerDemo(1u << 20, 7);
    const Bytes out = largeDemo(5000, 9);
    const struct {
        const char* arguments;
        const char* target;  // the file the edit replaces
        const char* aftermath;
    } edits[] = {
        {"-cut 0 0 d.lmp", "d.lmp", "the LMP is unchanged"},
        {"-unpause -view 2 d.lmp", "d.lmp", "the LMP is unchanged"},
        {"-view 2 -append x.lmp d.lmp", "d.lmp", "the LMP is unchanged"},
        {"-copy 0 1999999 out.lmp d.lmp", "out.lmp", "no copy was made"},
    };
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    const Files before{{"d.lmp", demo}, {"x.lmp", second}, {"out.lmp", out}};
    int stoppedMidway = 0;
    for (const auto& edit : edits) {
        const Files whole = runAlone(before, edit.arguments);
        for (const auto& signal : signals) {
            const std::string row = std::string(edit.arguments) + ", " + signal.name;
            SCOPED_TRACE(row);
            if (signal.number != SIGINT &&
                skipRowUnderLauncher(row, "wine ends the program at once on SIGTERM and SIGHUP, which Windows "
                                          "does not have; only SIGINT reaches it, as Ctrl-C")) {
                continue;
            }
            // The kernel copies a large stretch in a few calls, so an edit
            // may be whole before the signal comes: such a try tells
            // nothing, and the row is tried again.
            for (int attempt = 0; attempt < 8; ++attempt) {
                ScratchDir dir;
                writeFiles(dir, before);
                StartedRun run = dir.start(edit.arguments);
                const bool writing = waitForTemporary(dir, edit.target, 1, run);
                kill(run.pid, signal.number);
                RunResult result = finish(run);
                const std::string interrupted = "Error: interrupted by " + std::string(signal.name) + "; ";
                if (!writing || (result.exitStatus == 0 && editOutput(result.out).rfind("Done!\n", 0) == 0)) {
                    expectFiles(dir, whole);  // ended before the signal came
                    continue;
                }
                EXPECT_EQ(128 + signal.number, result.exitStatus) << result.out;
                if (editOutput(result.out) == interrupted + edit.aftermath + "\n") {
                    ++stoppedMidway;
                    expectFiles(dir, before);
                } else {
                    // Too late: the edit was whole and in place.
                    EXPECT_NE(std::string::npos,
                              editOutput(result.out).find("Done!\n" + interrupted + "what is done above stays done\n"))
                        << result.out;
                    expectFiles(dir, whole);
                }
                break;
            }
        }
    }
    EXPECT_GT(stoppedMidway, 0) << "no signal came while an edit was writing";
}

// A write that waits (into a pipe nobody reads) comes back when Ctrl-C
// comes: the copy stops, and the view change that would follow it is not
// made; the picture stops too. What went into the pipe cannot be taken
// back: the message says how much.
TEST(EditInterruption, SignalEndsAWriteThatWaits) {
    SKIP_UNDER_LAUNCHER("wine goes on waiting in a write to a pipe when Ctrl-C comes, until the whole block is "
                        "written");
    const Bytes demo = twoPlayerDemo(1u << 20);
    const struct {
        const char* arguments;
        const char* written;  // what the message calls it
    } cases[] = {
        {"-view 2 -copy 0 100000 pipe two.lmp", "the copy"},
        {"-svg pipe two.lmp", "the picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ScratchDir dir;
        dir.write("two.lmp", demo);
        HeldPipe pipe(dir, "pipe");
        ASSERT_GE(pipe.fd, 0);
        StartedRun run = dir.start(c.arguments);
        EXPECT_TRUE(pipe.waitUntilFull(run));
        kill(run.pid, SIGINT);
        RunResult result = finish(run);
        EXPECT_EQ(128 + SIGINT, result.exitStatus) << result.out;
        int held = 0;
        ASSERT_EQ(0, ioctl(pipe.fd, FIONREAD, &held));
        // After the announcements, and for the picture the scan's lines.
        const std::string message = "Error: interrupted by SIGINT; only the first " + std::to_string(held) +
                                    " bytes of " + c.written + " went into \"pipe\"\n";
        const std::string out = editOutput(result.out);
        EXPECT_EQ(message, out.substr(std::min(out.find_first_not_of('\n'), out.size()))) << result.out;
        EXPECT_EQ(demo, dir.read("two.lmp"));
        EXPECT_EQ((std::vector<std::string>{"pipe", "two.lmp"}), dir.files());
    }
}

// SIGKILL at many moments of each edit, from the temporary file's first
// bytes to its flush and rename: the demo's name, and an existing output's,
// holds the old file or the whole new one, never a mixture. A temporary file
// may be left beside its target.
TEST(EditCrash, KillAtAnyMomentLeavesOldOrNew) {
    const Bytes demo = largeDemo(8u << 20);
    const Files before{{"d.lmp", demo}, {"x.lmp", largeDemo(1u << 20, 5)}, {"out.lmp", largeDemo(5000, 9)}};
    const struct {
        const char* arguments;
        const char* target;
    } edits[] = {
        {"-cut 0 0 d.lmp", "d.lmp"},
        {"-unpause d.lmp", "d.lmp"},
        {"-append x.lmp d.lmp", "d.lmp"},
        {"-copy 0 2000000 out.lmp d.lmp", "out.lmp"},
    };
    for (const auto& edit : edits) {
        const Files whole = runAlone(before, edit.arguments);
        const std::uint64_t finalSize = whole.at(edit.target).size();
        int killedBeforeRename = 0;
        for (int eighth = 0; eighth <= 8; ++eighth) {
            SCOPED_TRACE(std::string(edit.arguments) + ", killed at " + std::to_string(eighth) + "/8");
            ScratchDir dir;
            writeFiles(dir, before);
            StartedRun run = dir.start(edit.arguments);
            waitForTemporary(dir, edit.target, std::max<std::uint64_t>(1, finalSize * eighth / 8), run);
            kill(run.pid, SIGKILL);
            finish(run);
            for (const std::string& name : dir.files()) {
                if (isTemporaryOf(name, edit.target)) {
                    ++killedBeforeRename;
                    continue;
                }
                ASSERT_TRUE(before.count(name) != 0 || whole.count(name) != 0) << "a stray file: " << name;
                const Bytes now = dir.read(name);
                const bool old = before.count(name) != 0 && before.at(name) == now;
                const bool edited = whole.count(name) != 0 && whole.at(name) == now;
                EXPECT_TRUE(old || edited) << name << " is neither the old file nor the whole new one";
            }
            for (const auto& entry : whole) EXPECT_TRUE(dir.exists(entry.first)) << entry.first << " is gone";
        }
        EXPECT_GT(killedBeforeRename, 0) << edit.arguments << ": no kill came before the rename";
    }
}

// While one run edits a demo (here held up writing into a pipe that nobody
// reads), every other run that would change or replace that demo, or copy
// from it, under any of its names, is refused and writes nothing; a run
// that only reads it (the report, a scan) goes on. Then the first run ends
// as it would alone.
TEST(EditLocking, SecondEditOfADemoIsRefused) {
    ScratchDir dir;
    const Bytes demo = twoPlayerDemo(1u << 20);
    const Bytes x = largeDemo(4000, 3);
    writeFiles(dir, {{"two.lmp", demo}, {"x.lmp", x}});
    ASSERT_EQ(0, link(dir.path("two.lmp").c_str(), dir.path("twin.lmp").c_str()));
    HeldPipe pipe(dir, "pipe");
    ASSERT_GE(pipe.fd, 0);
    StartedRun first = dir.start("-view 2 -copy 0 100000 pipe two.lmp");
    ASSERT_TRUE(pipe.waitUntilFull(first));

    const struct {
        const char* arguments;
        std::string output;
    } others[] = {
        {"-cut 0 0 two.lmp", "Error: \"two.lmp\" is being edited by another run; nothing was changed\n"},
        {"-unpause ./two.lmp", "Error: \"./two.lmp\" is being edited by another run; nothing was changed\n"},
        {"-append x.lmp twin.lmp", "Error: \"twin.lmp\" is being edited by another run; nothing was changed\n"},
        {"-view 1 TWIN.LMP", "Error: \"twin.lmp\" is being edited by another run; nothing was changed\n"},
        {"-copy 0 1 two.lmp x.lmp", "Error: \"two.lmp\" is being edited by another run; no copy was made\n"},
        {"-copy 0 1 part.lmp twin.lmp", "Error: \"twin.lmp\" is being edited by another run; no copy was made\n"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.arguments);
        if (std::string(other.arguments).find("TWIN") != std::string::npos &&
            !runsWindowsBuild()) {  // another case of the name: a link of its own on Linux
            ASSERT_EQ(0, link(dir.path("two.lmp").c_str(), dir.path("TWIN.LMP").c_str()));
        }
        RunResult result = dir.run(other.arguments);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(other.output, editOutput(result.out));
        EXPECT_EQ(demo, dir.read("two.lmp"));
        EXPECT_EQ(x, dir.read("x.lmp"));
        unlink(dir.path("TWIN.LMP").c_str());
    }
    RunResult reading = dir.run("-scan twin.lmp");
    EXPECT_EQ(0, reading.exitStatus) << reading.out;

    const Bytes copied = pipe.drain(first);
    RunResult result = finish(first);
    EXPECT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ("Done!\nChanged view to Player 2's\n", editOutput(result.out));
    EXPECT_EQ(Bytes(demo.begin(), demo.begin() + 13 + 100001 * 8) + Bytes{128}, copied);
    Bytes viewed = demo;
    viewed[VIEW_PLAYER_OFFSET] = 1;
    unlink(dir.path("pipe").c_str());
    expectFiles(dir, {{"twin.lmp", viewed},
                      {"two.lmp", viewed},
                      {"x.lmp", x}});
}

// A run that opened the demo before another run replaced it is refused when
// it comes to edit it, instead of putting its edit of the old demo over the
// other run's result. (The run is stopped while it scans, between opening
// the demo and locking it.)
TEST(EditLocking, DemoReplacedWhileReadIsRefused) {
    SKIP_UNDER_LAUNCHER("Windows replaces no file that another program has open, so no run can replace the demo "
                        "while this one reads it: the cut is refused instead, its edit kept beside the demo");
    const Bytes demo = twoPlayerDemo(32u << 20);
    const Files cut = runAlone({{"d.lmp", demo}}, "-cut 0 0 d.lmp");
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5) << "the scanning run was never stopped before it locked the demo";
        ScratchDir dir;
        dir.write("d.lmp", demo);
        StartedRun scanning = dir.start("-scan -stats -lastuse -view 2 d.lmp");
        const std::string fdDir = "/proc/" + std::to_string(scanning.pid) + "/fd";
        char wanted[PATH_MAX];
        ASSERT_NE(nullptr, realpath(dir.path("d.lmp").c_str(), wanted));
        bool opened = false;
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (!opened && std::chrono::steady_clock::now() < deadline && !hasEnded(scanning)) {
            for (int fd = 3; fd < 16 && !opened; ++fd) {
                char target[PATH_MAX] = {};
                ssize_t length = readlink((fdDir + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
                opened = length > 0 && std::string(target) == wanted;
            }
        }
        kill(scanning.pid, SIGSTOP);
        RunResult cutting = dir.run("-cut 0 0 d.lmp");
        kill(scanning.pid, SIGCONT);
        RunResult result = finish(scanning);
        // Stopped too late: it held the demo already, or had done its edit.
        if (cutting.exitStatus == 1 || result.exitStatus == 0) continue;
        EXPECT_EQ(0, cutting.exitStatus) << cutting.out;
        EXPECT_EQ(1, result.exitStatus);
        const std::string refusal =
            "\nError: \"d.lmp\" was replaced by another run while this one read it; nothing was changed\n";
        EXPECT_EQ(refusal, result.out.substr(result.out.size() - std::min(result.out.size(), refusal.size())));
        expectFiles(dir, cut);
        break;
    }
}

// Two edits of one demo started at once, again and again: whichever runs
// succeed, the demo ends as if they had run one after the other, and a run
// that is refused says so.
TEST(EditLocking, TwoEditsAtOnceNeverLoseOne) {
    const Bytes demo = largeDemo(2u << 20);
    const std::string cut = "-cut 0 0 d.lmp", unpause = "-unpause ./d.lmp";
    const Bytes cutOnly = runAlone({{"d.lmp", demo}}, cut).at("d.lmp");
    const Bytes unpausedOnly = runAlone({{"d.lmp", demo}}, unpause).at("d.lmp");
    const Bytes cutThenUnpaused = runAlone({{"d.lmp", cutOnly}}, unpause).at("d.lmp");
    const Bytes unpausedThenCut = runAlone({{"d.lmp", unpausedOnly}}, cut).at("d.lmp");
    auto refusal = [](const RunResult& result, const std::string& name) {
        const std::string out = editOutput(result.out);
        return out == "Error: \"" + name + "\" is being edited by another run; nothing was changed\n" ||
               out == "Error: \"" + name + "\" was replaced by another run while this one read it; nothing was "
                                           "changed\n";
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir dir;
        dir.write("d.lmp", demo);
        StartedRun first = dir.start(cut), second = dir.start(unpause);
        RunResult cutting = finish(first), unpausing = finish(second);
        const Bytes now = dir.read("d.lmp");
        if (cutting.exitStatus == 0 && unpausing.exitStatus == 0) {
            EXPECT_TRUE(now == cutThenUnpaused || now == unpausedThenCut) << "an edit was lost";
        } else if (cutting.exitStatus == 0) {
            EXPECT_TRUE(refusal(unpausing, "./d.lmp")) << unpausing.out;
            EXPECT_EQ(cutOnly, now);
        } else {
            EXPECT_TRUE(refusal(cutting, "d.lmp")) << cutting.out;
            EXPECT_EQ(0, unpausing.exitStatus) << unpausing.out;
            EXPECT_EQ(unpausedOnly, now);
        }
        EXPECT_EQ(std::vector<std::string>{"d.lmp"}, dir.files());
    }
}

// Two copies at once, each from the other's output (b.lmp into a.lmp, a.lmp
// into b.lmp): a copy holds its demo shared as well, so the files end as
// one order of the two runs leaves them, or as they were; never swapped.
TEST(EditLocking, SwappedCopiesAtOnceGiveAResultOfOneOrder) {
    const Bytes a = largeDemo(1u << 20, 1), b = largeDemo(1u << 20, 2);
    const std::uint32_t last = (1u << 20) / 4 - 1;
    const std::string intoA = "-copy 0 " + std::to_string(last) + " a.lmp b.lmp";
    const std::string intoB = "-copy 0 " + std::to_string(last) + " b.lmp a.lmp";
    auto refused = [](const RunResult& result, const std::string& name) {
        const std::string out = editOutput(result.out);
        return out == "Error: \"" + name + "\" is being edited by another run; no copy was made\n" ||
               out == "Error: \"" + name + "\" was replaced by another run while this one read it; no copy was made\n";
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir dir;
        writeFiles(dir, {{"a.lmp", a}, {"b.lmp", b}});
        StartedRun first = dir.start(intoA), second = dir.start(intoB);
        RunResult toA = finish(first), toB = finish(second);
        for (const RunResult* run : {&toA, &toB}) {
            if (run->exitStatus != 0) {
                EXPECT_TRUE(refused(*run, "a.lmp") || refused(*run, "b.lmp")) << run->out;
            }
        }
        const Bytes nowA = dir.read("a.lmp"), nowB = dir.read("b.lmp");
        EXPECT_FALSE(nowA == b && nowB == a) << "swapped";
        if (toA.exitStatus == 0 && toB.exitStatus == 0) {
            EXPECT_TRUE(nowA == nowB) << "both copies made: one after the other";
        } else if (toA.exitStatus == 0) {
            EXPECT_TRUE(nowA == b && nowB == b);
        } else if (toB.exitStatus == 0) {
            EXPECT_TRUE(nowA == a && nowB == a);
        } else {
            EXPECT_TRUE(nowA == a && nowB == b);
        }
        EXPECT_EQ((std::vector<std::string>{"a.lmp", "b.lmp"}), dir.files());
    }
}
