#!/usr/bin/env bash
# Scan speed and memory: `tikvor -scan -stats -lastuse` against `wc -l` on
# the same 256 MiB demo in the page cache, for each case of the table below,
# run side by side (one of each in turn, so that both see the same load), with
# the median of each, their ratio and the scan's peak memory.
#   bench/scan_bench.sh [build directory, default build] [runs, default 7] [size in MiB, default 256]
# With BASELINE=path/to/an/older/tikvor, that program runs in turn with the
# two as well, and its median and ratio are printed beside them: a change
# measured before and after in one run.
# Needs /usr/bin/time for the memory (Debian package `time`) and bc.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/demo_cases.sh "$@"

baseline=${BASELINE:-}
processor_line
printf '%s MiB demos in the page cache, %s runs each, medians\n' "$mib" "$runs"
printf '%-40s %10s %10s %7s %7s %10s %10s' case "scan ms" "wc -l ms" ratio target "peak KiB" "4 KiB demo"
[ -n "$baseline" ] && printf ' %12s %8s' "baseline ms" ratio
printf '\n'
for entry in "${DEMO_CASES[@]}"; do
    IFS='|' read -r name players layout rare <<<"$entry"
    target=1.3
    [ -n "$rare" ] && target=1.6
    "$make_demo" "$work/big.lmp" $((mib * 1024)) "$players" "$layout" $rare
    "$make_demo" "$work/small.lmp" 4 "$players" "$layout" $rare
    cat "$work/big.lmp" >/dev/null  # into the page cache
    scan_times=()
    wc_times=()
    baseline_times=()
    for ((i = 0; i < runs; i++)); do
        scan_times+=("$(micros "$tool" -scan -stats -lastuse "$work/big.lmp")")
        wc_times+=("$(micros wc -l "$work/big.lmp")")
        [ -n "$baseline" ] && baseline_times+=("$(micros "$baseline" -scan -stats -lastuse "$work/big.lmp")")
    done
    scan_us=$(median "${scan_times[@]}")
    wc_us=$(median "${wc_times[@]}")
    printf '%-40s %10.1f %10.1f %7.2f %7s %10s %10s' "$name" "$(echo "$scan_us / 1000" | bc -l)" \
        "$(echo "$wc_us / 1000" | bc -l)" "$(echo "$scan_us / $wc_us" | bc -l)" "$target" \
        "$(peak_kib "$tool" -scan -stats -lastuse "$work/big.lmp")" \
        "$(peak_kib "$tool" -scan -stats -lastuse "$work/small.lmp")"
    if [ -n "$baseline" ]; then
        baseline_us=$(median "${baseline_times[@]}")
        printf ' %12.1f %8.2f' "$(echo "$baseline_us / 1000" | bc -l)" "$(echo "$baseline_us / $wc_us" | bc -l)"
    fi
    printf '\n'
    rm -f "$work/big.lmp" "$work/small.lmp"
done
echo "targets: ratio at most the target; peak memory at most 16384 KiB"
