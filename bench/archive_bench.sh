#!/usr/bin/env bash
# Archive speed and memory: `tikvor -json -scan -stats -lastuse` over a whole
# archive of demos in one run, with one thread and with the default threads,
# against `cat` of the same files to /dev/null, and one process per demo
# (`xargs -n 1`) for comparison; run side by side (one of each in turn), with
# the median of each, its ratio to cat and the peak memory.
#   bench/archive_bench.sh [build directory, default build] [runs, default 5] [demos, default 10000]
# The demos (every layout, 1 to 4 players, 1 KiB to 1 MiB) are made by
# make_bench_archive in $BENCH_DIR (default /tmp/tikvor-archive-bench) and
# kept for the next run. With BASELINE=path/to/an/older/tikvor, that program
# runs the archive with one thread in turn with the others.
# Needs /usr/bin/time for the memory (Debian package `time`) and bc.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
build=${1:-build}
runs=${2:-5}
count=${3:-10000}
cmake --build "$build" --target tikvor make_bench_archive >/dev/null
tool=$(realpath "$build/tikvor")
dir=${BENCH_DIR:-/tmp/tikvor-archive-bench}/$count
if [ ! -f "$dir/done" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    "$build/bench/make_bench_archive" "$dir" "$count"
    touch "$dir/done"
fi
cd "$dir"
cat demo*.lmp >/dev/null  # into the page cache

run_cat() { cat demo*.lmp; }
run_one() { "$tool" -json -scan -stats -lastuse -j 1 demo*.lmp || true; }
run_threads() { "$tool" -json -scan -stats -lastuse demo*.lmp || true; }
run_xargs() { printf '%s\n' demo*.lmp | xargs -n 1 "$tool" -json -scan -stats -lastuse || true; }
run_baseline() { "$BASELINE" -json -scan -stats -lastuse -j 1 demo*.lmp || true; }

cases=(cat one threads xargs)
[ -n "${BASELINE:-}" ] && cases+=(baseline)
declare -A times
for ((i = 0; i < runs; i++)); do
    for c in "${cases[@]}"; do
        # One process per demo takes long: timed in the first run only.
        [ "$c" = xargs ] && [ "$i" -gt 0 ] && continue
        times[$c]+=" $(micros "run_$c")"
    done
done

processor_line
printf '%s demos, %s MiB in the page cache, %s runs each (xargs: 1), medians\n' "$count" \
    "$(du -sm --apparent-size . | cut -f1)" "$runs"
printf '%-46s %10s %8s %7s %10s\n' case "ms" "to cat" target "peak KiB"
cat_us=$(median ${times[cat]})
row() {  # name, case, target, memory command
    local us
    us=$(median ${times[$2]})
    printf '%-46s %10.1f %8.2f %7s %10s\n' "$1" "$(echo "$us / 1000" | bc -l)" "$(echo "$us / $cat_us" | bc -l)" \
        "$3" "$4"
}
row "cat to /dev/null" cat "" ""
row "tikvor -json -scan -stats -lastuse, -j 1" one 2 "$(peak_kib "$tool" -json -scan -stats -lastuse -j 1 demo*.lmp)"
row "the same, default threads ($(nproc))" threads 1 "$(peak_kib "$tool" -json -scan -stats -lastuse demo*.lmp)"
row "one process per demo (xargs -n 1)" xargs "" ""
[ -n "${BASELINE:-}" ] && row "baseline, -j 1" baseline "" ""
echo "targets: ratio to cat at most the target; peak memory at most 16384 KiB + 262 KiB a thread"
