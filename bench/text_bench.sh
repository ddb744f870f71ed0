#!/usr/bin/env bash
# The text form's speed and memory, side by side with xxd on the same demo
# in the page cache (one run of each in turn, so that both see the same
# load): `tikvor -dump` to /dev/null against `xxd` to /dev/null, and
# `tikvor -compile` of the dump into a new demo against `xxd -r` of xxd's
# text into a new file; the medians, their ratio, the target and the peak
# memory of the tool's runs.
#   bench/text_bench.sh [build directory, default build] [runs, default 3] [size in MiB, default 256]
# The demos, their texts and the files written stand in $BENCH_DIR
# (default /tmp/tikvor-text-bench). -compile flushes its demo to the disk
# before the rename, as every edit does; xxd -r does not. Needs xxd,
# /usr/bin/time for the memory (Debian package `time`) and bc.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
mib=${3:-256}
cmake --build "$build" --target tikvor make_bench_demo >/dev/null
tool=$(realpath "$build/tikvor")
make_demo=$(realpath "$build/bench/make_bench_demo")
dir=${BENCH_DIR:-/tmp/tikvor-text-bench}
mkdir -p "$dir"
cd "$dir"
trap 'rm -f new.lmp new.bin mem.txt' EXIT

# name | players | layout
cases=(
    "1 player, 4-byte commands|1|classic"
    "4 players, 5-byte, long header, footer|4|long-header"
)

source bench/timing.sh
now() { date +%s%N; }

# Milliseconds of one run of the shell command `$1`; with `$2`, its peak
# memory in KiB goes to mem.txt.
millis() {
    local start end
    sync
    start=$(now)
    if [ -n "${2:-}" ]; then /usr/bin/time -f %M -o mem.txt bash -c "$1"; else bash -c "$1"; fi
    end=$(now)
    echo $(((end - start) / 1000000))
}

# row <label> <reference> <tool's command>
row() {
    local ref=() own=() peak=0 m
    for _ in $(seq "$runs"); do
        ref+=("$(millis "$2")")
        own+=("$(millis "$3" memory)")
        m=$(tail -1 mem.txt)
        [ "$m" -gt "$peak" ] && peak=$m
    done
    local r e
    r=$(median "${ref[@]}")
    e=$(median "${own[@]}")
    printf '  %-9s reference %6d ms   tikvor %6d ms   ratio %4.2f (target 0.5)   peak %6d KiB\n' \
        "$1" "$r" "$e" "$(echo "$e / $r" | bc -l)" "$peak"
}

echo "demos of $mib MiB in $dir; $runs runs each, medians"
for entry in "${cases[@]}"; do
    IFS='|' read -r name players layout <<<"$entry"
    demo=$layout-$players.lmp
    [ -f "$demo" ] || "$make_demo" "$demo" $((mib * 1024)) "$players" "$layout"
    [ -f "$demo.txt" ] || "$tool" -dump "$demo" >"$demo.txt"
    [ -f "$demo.hex" ] || xxd "$demo" >"$demo.hex"
    cat "$demo" "$demo.txt" "$demo.hex" >/dev/null  # into the page cache
    echo "$name: text of $(stat -c %s "$demo.txt") bytes, xxd's of $(stat -c %s "$demo.hex")"
    row "-dump" "xxd '$demo' >/dev/null" "'$tool' -dump '$demo' >/dev/null"
    row "-compile" "rm -f new.bin; xxd -r '$demo.hex' new.bin" "rm -f new.lmp; '$tool' -compile '$demo.txt' new.lmp >/dev/null"
    cmp -s new.lmp "$demo" || { echo "the compiled demo is not $demo" >&2; exit 1; }
done
