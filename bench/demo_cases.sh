# What the scan and picture benchmarks share, sourced by them from the top
# of the tree with their arguments: [build directory, default build] [runs,
# default 7] [size in MiB, default 256]. Builds the tool and the demo
# generator, makes a scratch directory `work` (removed at the end), sources
# the timing helpers, and lists the demos timed, one a line: name | players
# | layout | rare (make_bench_demo's arguments).
build=${1:-build}
runs=${2:-7}
mib=${3:-256}
cmake --build "$build" --target tikvor make_bench_demo >/dev/null
tool=$build/tikvor
make_demo=$build/bench/make_bench_demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/timing.sh

DEMO_CASES=(
    "1 player, 4-byte commands|1|classic|"
    "4 players, 4-byte commands|4|classic|"
    "1 player, 5-byte commands|1|long-turns|"
    "4 players, 5-byte, long header, footer|4|long-header|"
    "1 player, every command a rare bit|1|classic|rare"
)
