#!/usr/bin/env bash
# Comparison speed and memory: `tikvor -diff a.lmp b.lmp` against
# `tikvor -scan -j 1 a.lmp b.lmp` (a scan of both in one run) on two demos of
# the same size in the page cache, for each pair below, run side by side (one
# of each in turn), with the median of each, their ratio and the comparison's
# peak memory on that pair and on a pair of 4 KiB demos.
#   bench/diff_bench.sh [build directory, default build] [runs, default 7] [size in MiB, default 64]
# The pairs: a demo and the same with one byte of a command in the middle
# changed, of 4-byte and of 5-byte commands; a 4-byte demo against a 5-byte
# one of the same moves (which ends sooner: a prefix); and, the worst case, a
# 4-byte demo against a 5-byte one whose mouse turns in 16-bit steps, so that
# every gametic differs (timed, with no target). Needs /usr/bin/time for the memory (Debian package
# `time`) and bc.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/demo_cases.sh "${1:-build}" "${2:-7}" "${3:-64}"

# The comparison, whose status 1 (the demos differ) is no failure.
compare() { "$tool" -diff "$@" || [ $? -eq 1 ]; }

# A copy of demo $1 as $2 with the byte at the middle of the file changed:
# bit 0 flipped, or bit 1 where that would make it the end marker.
changed_copy() {
    local size offset byte
    size=$(stat -c %s "$1")
    offset=$((size / 2))
    byte=$(od -A n -t u1 -j "$offset" -N 1 "$1" | tr -d ' ')
    byte=$((byte ^ 1))
    [ "$byte" -eq 128 ] && byte=$((byte ^ 3))
    cp "$1" "$2"
    printf "\\$(printf '%03o' "$byte")" | dd of="$2" bs=1 seek="$offset" conv=notrunc status=none
}

# A pair's files: $1 the pair, $2 the size in KiB.
make_pair() {
    case $1 in
    four) "$make_demo" "$work/a.lmp" "$2" 1 classic && changed_copy "$work/a.lmp" "$work/b.lmp" ;;
    five) "$make_demo" "$work/a.lmp" "$2" 1 long-turns && changed_copy "$work/a.lmp" "$work/b.lmp" ;;
    layouts) "$make_demo" "$work/a.lmp" "$2" 1 classic && "$make_demo" "$work/b.lmp" "$2" 1 coarse-turns ;;
    every) "$make_demo" "$work/a.lmp" "$2" 1 classic && "$make_demo" "$work/b.lmp" "$2" 1 long-turns ;;
    esac
}

processor_line
printf '%s MiB demos in the page cache, %s runs each, medians\n' "$mib" "$runs"
printf '%-52s %10s %10s %7s %7s %10s %10s\n' pair "-diff ms" "-scan ms" ratio target "peak KiB" "4 KiB pair"
verdicts=()
for pair in four five layouts every; do
    case $pair in
    four) name="4-byte commands, one changed in the middle" ;;
    five) name="5-byte commands, one changed in the middle" ;;
    layouts) name="4-byte against 5-byte commands of the same moves" ;;
    every) name="4-byte against 5-byte, every gametic differs" ;;
    esac
    make_pair "$pair" 4
    small=$(peak_kib "$tool" -diff "$work/a.lmp" "$work/b.lmp" || true)
    make_pair "$pair" $((mib * 1024))
    cat "$work/a.lmp" "$work/b.lmp" >/dev/null  # into the page cache
    diff_times=()
    scan_times=()
    for ((i = 0; i < runs; i++)); do
        diff_times+=("$(micros compare "$work/a.lmp" "$work/b.lmp")")
        scan_times+=("$(micros "$tool" -scan -j 1 "$work/a.lmp" "$work/b.lmp")")
    done
    diff_us=$(median "${diff_times[@]}")
    scan_us=$(median "${scan_times[@]}")
    ratio=$(echo "$diff_us / $scan_us" | bc -l)
    peak=$(peak_kib "$tool" -diff "$work/a.lmp" "$work/b.lmp" || true)
    target=1.2
    [ "$pair" = every ] && target=-
    printf '%-52s %10.1f %10.1f %7.2f %7s %10s %10s\n' "$name" "$(echo "$diff_us / 1000" | bc -l)" \
        "$(echo "$scan_us / 1000" | bc -l)" "$ratio" "$target" "$peak" "$small"
    [ "$target" = - ] || [ "$(echo "$ratio <= $target" | bc -l)" = 1 ] ||
        verdicts+=("$name: ratio $(printf '%.2f' "$ratio") above $target")
    [ "$peak" = "?" ] || [ "$peak" -le 16384 ] || verdicts+=("$name: peak memory $peak KiB above 16384 KiB")
    rm -f "$work/a.lmp" "$work/b.lmp"
done
echo "targets: ratio at most 1.2 (none for the worst case); peak memory at most 16384 KiB, the same for any size"
if [ ${#verdicts[@]} -eq 0 ]; then
    echo "every target holds"
else
    printf 'missed: %s\n' "${verdicts[@]}"
fi
