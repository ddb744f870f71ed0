#!/usr/bin/env bash
# Picture speed: `tikvor -svg picture.svg` against `tikvor -scan -stats
# -lastuse` on the same 256 MiB demo in the page cache, for each case of the
# table below, run side by side (one of each in turn, so that both see the
# same load), with the median of each, their ratio, the picture's size and
# the peak memory of the -svg run. The picture is written as the option
# writes it: into a temporary file beside it, flushed and renamed.
#   bench/svg_bench.sh [build directory, default build] [runs, default 7] [size in MiB, default 256]
# Needs /usr/bin/time for the memory (Debian package `time`) and bc; checks
# each picture with xmllint (libxml2-utils) when it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/demo_cases.sh "$@"
target=1.5

processor_line
printf '%s MiB demos in the page cache, %s runs each, medians\n' "$mib" "$runs"
printf '%-40s %10s %10s %7s %7s %10s %10s\n' case "svg ms" "scan ms" ratio target "svg KiB" "peak KiB"
for entry in "${DEMO_CASES[@]}"; do
    IFS='|' read -r name players layout rare <<<"$entry"
    "$make_demo" "$work/big.lmp" $((mib * 1024)) "$players" "$layout" $rare
    cat "$work/big.lmp" >/dev/null  # into the page cache
    svg_times=()
    scan_times=()
    for ((i = 0; i < runs; i++)); do
        svg_times+=("$(micros "$tool" -svg "$work/picture.svg" "$work/big.lmp")")
        scan_times+=("$(micros "$tool" -scan -stats -lastuse "$work/big.lmp")")
    done
    svg_us=$(median "${svg_times[@]}")
    scan_us=$(median "${scan_times[@]}")
    if command -v xmllint >/dev/null; then
        xmllint --noout "$work/picture.svg" || echo "xmllint refuses the picture of: $name" >&2
    fi
    printf '%-40s %10.1f %10.1f %7.2f %7s %10s %10s\n' "$name" "$(echo "$svg_us / 1000" | bc -l)" \
        "$(echo "$scan_us / 1000" | bc -l)" "$(echo "$svg_us / $scan_us" | bc -l)" "$target" \
        "$(($(stat -c %s "$work/picture.svg") / 1024))" \
        "$(peak_kib "$tool" -svg "$work/picture.svg" "$work/big.lmp")"
    rm -f "$work/big.lmp" "$work/picture.svg"
done
echo "targets: ratio at most the target; the picture below 1024 KiB"
