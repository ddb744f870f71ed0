#!/usr/bin/env bash
# Scan speed and memory: `tikvor -scan -stats -lastuse` on a generated
# one-player demo of 256 MiB in the page cache, against `wc -l` on the same
# file, and the peak memory of the scan on that demo and on a 4 KiB one.
#   bench/scan_bench.sh [build directory, default build] [runs, default 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
cmake --build "$build" --target tikvor make_bench_demo >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_demo" "$work/big.lmp" $((256 * 1024))
"$build/bench/make_bench_demo" "$work/small.lmp" 4
cat "$work/big.lmp" >/dev/null  # into the page cache

# Wall time in seconds of one run, output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

# Peak resident memory in KiB of one run.
peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
    else
        echo "?"
    fi
}

scan_times=()
wc_times=()
for ((i = 0; i < runs; i++)); do  # side by side, so that both see the same load
    scan_times+=("$(seconds "$build/tikvor" -scan -stats -lastuse "$work/big.lmp")")
    wc_times+=("$(seconds wc -l "$work/big.lmp")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
scan_us=$(median "${scan_times[@]}")
wc_us=$(median "${wc_times[@]}")

echo "runs:                     $runs"
echo "tikvor -scan -stats -lastuse (256 MiB): $((scan_us / 1000)) ms median"
echo "wc -l (256 MiB):          $((wc_us / 1000)) ms median"
awk -v s="$scan_us" -v w="$wc_us" 'BEGIN {printf "ratio:                    %.2f (target at most 3)\n", s / w}'
echo "peak memory, 256 MiB demo: $(peak_kib "$build/tikvor" -scan -stats -lastuse "$work/big.lmp") KiB"
echo "peak memory, 4 KiB demo:   $(peak_kib "$build/tikvor" -scan -stats -lastuse "$work/small.lmp") KiB (target at most 16384 each)"
