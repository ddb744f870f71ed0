#!/usr/bin/env bash
# The cost of the commands hash in the JSON report: `tikvor -json -scan
# -stats -lastuse` over the archive bench's spread archive (every demo its
# own, 1 KiB to 1 MiB, every layout) in one run, against the same run of a
# build without the hash, side by side (one of each in turn), medians, with
# the default threads and with -j 1.
#   BASELINE=path/to/tikvor/without/the/hash bench/hash_bench.sh [build, default build] [runs, default 9] [demos, default 10000]
# The baseline is the build of the commit before the hash came in, made for
# example with
#   git archive 12e8607 | tar -x -C /tmp/base && cmake -S /tmp/base -B /tmp/base/build -DTIKVOR_TESTS=OFF &&
#   cmake --build /tmp/base/build --target tikvor
# or, for the hash's own cost, this tree built with the hash's calls taken
# out of src/cli/run.cpp (no hashing pointer for the scan, no hash while
# opening, a fixed commands_hash).
# The archive is made by make_bench_archive in $BENCH_DIR (default
# /tmp/tikvor-archive-bench), as bench/archive_bench.sh makes it, and kept.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
build=${1:-build}
runs=${2:-9}
count=${3:-10000}
baseline=${BASELINE:?BASELINE=path/to/a/tikvor/without/the/hash is needed}
cmake --build "$build" --target tikvor make_bench_archive >/dev/null
tool=$(realpath "$build/tikvor")
baseline=$(realpath "$baseline")
dir=${BENCH_DIR:-/tmp/tikvor-archive-bench}/spread-$count
if [ ! -f "$dir/done" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    "$build/bench/make_bench_archive" "$dir" "$count" spread
    touch "$dir/done"
fi
cd "$dir"
cat demo*.lmp >/dev/null  # into the page cache
# The JSON run, whose status 1 (a demo refused) is no failure.
report() { "$@" -json -scan -stats -lastuse demo*.lmp >/dev/null || true; }
processor_line
printf 'spread archive: %s demos, %s MiB in the page cache, %s runs of each, side by side, medians\n' "$count" \
    "$(du -sm --apparent-size . | cut -f1)" "$runs"
printf '%-24s %12s %14s %7s %7s\n' threads "with hash ms" "without ms" ratio target
missed=()
for threads in default 1; do
    with=()
    without=()
    for ((i = 0; i < runs; i++)); do
        if [ "$threads" = default ]; then
            with+=("$(micros report "$tool")")
            without+=("$(micros report "$baseline")")
        else
            with+=("$(micros report "$tool" -j 1)")
            without+=("$(micros report "$baseline" -j 1)")
        fi
    done
    w=$(median "${with[@]}")
    o=$(median "${without[@]}")
    ratio=$(echo "$w / $o" | bc -l)
    target=1.05
    [ "$threads" = 1 ] && target=-
    printf '%-24s %12.1f %14.1f %7.3f %7s\n' "$threads" "$(echo "$w / 1000" | bc -l)" "$(echo "$o / 1000" | bc -l)" \
        "$ratio" "$target"
    [ "$target" = - ] || [ "$(echo "$ratio <= $target" | bc -l)" = 1 ] ||
        missed+=("$threads threads: $(printf '%.3f' "$ratio") above $target")
done
echo "target: with the default threads at most 1.05 times the run without the hash"
if [ ${#missed[@]} -eq 0 ]; then echo "the target holds"; else printf 'missed: %s\n' "${missed[@]}"; fi
