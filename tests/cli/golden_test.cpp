// The run sequence end to end: banner, usage, the checks on the demo file,
// the header report, announcements and refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "write/file_replace.h"
#include "support/demo_builder.h"
#include "support/golden.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const TicCommand IDLE{0, 0, 0, 0};

// The demos every case below may name.
void writeFixtures(const ScratchDir& dir) {
    // One player, version 1.9, skill 3, episode 1, map 3: one minute.
    DemoHeader one = onePlayerHeader();
    one.map = 3;
    dir.write("one.lmp", demoBytes(one, commandsOf(2100, [](std::uint32_t) { return IDLE; })));

    DemoHeader two = twoPlayerHeader();
    dir.write("two.lmp", demoBytes(two, commandsOf(2 * 10, [](std::uint32_t) { return IDLE; })));

    // Players 1 and 3 (Green and Brown), every option, 36 gametics.
    DemoHeader options = headerWith({0, 2});
    options.version = 110;
    options.skill = 0;
    options.rules = 1;
    options.respawn = 2;
    options.fast = 1;
    options.noMonsters = 1;
    options.viewPlayer = 3;
    dir.write("options.lmp", demoBytes(options, commandsOf(2 * 36, [](std::uint32_t) { return IDLE; })));

    // All four players, version 2.0, the last skill and rules; one gametic
    // and a gametic cut short before the end marker.
    DemoHeader four = headerWith({0, 1, 2, 3});
    four.version = 200;
    four.skill = 4;
    four.rules = 2;
    four.respawn = 1;
    four.noMonsters = 1;
    dir.write("four.lmp", demoBytes(four, commandsOf(4, [](std::uint32_t) { return IDLE; })) + Bytes{1, 2, 3, 128});

    // Bytes without a name in the tables, and only -fast.
    DemoHeader odd = onePlayerHeader();
    odd.version = 104;
    odd.skill = 7;
    odd.rules = 9;
    odd.fast = 1;
    odd.viewPlayer = 255;
    dir.write("odd.lmp", demoBytes(odd, {{1, 2, 3, 4}}));

    dir.write("noplayer.lmp", demoBytes(headerWith({}), {}) + Bytes{0, 0, 0, 128});
    dir.write("short.lmp", demoBytes(one, {}));  // no gametic at all
    dir.write("empty.lmp", {});
    dir.write("zero.lmp", Bytes{109, 0});
    DemoHeader old = one;
    old.version = 103;
    dir.write("v103.lmp", demoBytes(old, {IDLE}));
    dir.write("single.lmp", {128});
    dir.write("twelve.lmp", {109, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128});
    dir.write("CAPS.LMP", demoBytes(one, {IDLE}));
    mkdir(dir.path("folder.lmp").c_str(), 0755);
    // A demo whose name begins with "-", and one named like an option word.
    dir.write("-dash.lmp", demoBytes(one, {IDLE}));
    dir.write("-scan", demoBytes(one, {IDLE}));
}

const GoldenCase CASES[] = {
    {"no_arguments", "", 1},
    {"header_one", "one.lmp", 0},
    {"header_options", "options.lmp", 0},
    {"header_four", "four.lmp", 0},
    {"header_odd", "odd.lmp", 0},
    {"header_short", "short.lmp", 0},
    {"header_noplayer", "noplayer.lmp", 0},
    {"header_caps", "CAPS.LMP", 0},
    {"missing_file", "nothere.lmp", 1},
    {"missing_file_caps", "Caps.lmp", 1, "Windows file names ignore case: Caps.lmp opens CAPS.LMP"},
    {"directory", "folder.lmp", 1},
    {"empty_file", "empty.lmp", 1},
    {"last_byte_zero", "zero.lmp", 1},
    {"version_103", "v103.lmp", 1},
    {"single_byte", "single.lmp", 1},
    {"twelve_bytes", "twelve.lmp", 1},
    {"help", "--help", 0},
    {"version", "--version", 0},
    {"dash_demo_name", "-dash.lmp", 0},
    {"unknown_option", "-foo -SCANS one.lmp", 1},
    {"demo_name_last", "one.lmp -scan", 1},
    {"demo_name_last_unknown", "one.lmp -sacn", 1},
    {"view_zero", "-view 0 one.lmp", 0},
    {"view_absent_player", "-view 2 options.lmp", 1},
    {"view_beyond_four", "-view 65541 one.lmp", 1},
    {"exclusion_copy_cut", "-copy 5 9 out.lmp -cut 1 2 one.lmp", 1},
    {"exclusion_stats_append", "-stats -append x.lmp one.lmp", 1},
    {"exclusion_copy_scan", "-copy 0 10 -scan one.lmp", 1},
    {"exclusion_all_edits", "-Copy 1 2 a.lmp -APPEND b.lmp -cut 1 2 -unpause -lastuse one.lmp", 1},
    {"missing_cut_value", "-cut 5 one.lmp", 1},
    {"missing_view_value", "-scan -view one.lmp", 1},
    {"missing_copy_name", "-copy 1 2 one.lmp", 1},
    {"missing_append_name", "-append one.lmp", 1},
    {"cut_reversed", "-cut 3 1 one.lmp", 1},
    {"cut_beyond_end", "-cut 0 2100 one.lmp", 1},
    {"cut_negative", "-cut -1 5 one.lmp", 1},
    {"copy_beyond_end", "-copy 0 -1 out.lmp one.lmp", 1},
    {"copy_from_empty", "-copy 0 0 out.lmp short.lmp", 1},
    {"noplayer_scan", "-scan noplayer.lmp", 1},
};

}  // namespace

GOLDEN_TABLE(RunSequence, CASES, writeFixtures);
