#!/usr/bin/env bash
# Archive speed and memory: `tikvor -json -scan -stats -lastuse` over a whole
# archive of demos in one run, for a sweep of thread counts, against `cat` of
# the same files to /dev/null, on two archives:
#   spread      every demo its own, 1 KiB to 1 MiB (1.47 GB): every thread busy
#               reading
#   recordings  a hundred recordings copied a hundred times over, 2 KiB to
#               600 KiB, half of them below 6 KiB (185 MB): handing demos out
#               to the threads costs the most
# The cases run side by side (one of each in turn, `runs` rounds), each row
# giving the median wall time with the smallest and largest beside it, its
# ratio to cat, the median user and system time, and the peak memory of one
# more run; one process per demo (`xargs -n 1`) is timed once, on the spread
# archive. The targets are checked at the end of each table.
#   bench/archive_bench.sh [build directory, default build] [runs, default 5] [demos, default 10000]
# The demos (every layout, 1 to 4 players) are made by make_bench_archive in
# $BENCH_DIR (default /tmp/tikvor-archive-bench) and kept for the next run.
# With BASELINE=path/to/an/older/tikvor, that program runs each archive with
# one thread and with the default threads in turn with the others.
# Needs /usr/bin/time for the memory (Debian package `time`).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
build=${1:-build}
runs=${2:-5}
count=${3:-10000}
cmake --build "$build" --target tikvor make_bench_archive >/dev/null
tool=$(realpath "$build/tikvor")
maker=$(realpath "$build/bench/make_bench_archive")
processors=$(nproc)
# The sweep: 1, 2, 4, 8, the processors, twice the processors, 64, 256.
sweep=$(printf '%s\n' 1 2 4 8 "$processors" $((2 * processors)) 64 256 | sort -n -u | tr '\n' ' ')
# A thread's read buffer in KiB, for the memory bound.
buffer_kib=262

# Wall, user and system time of one run in milliseconds, as bash's own
# timing of the child gives them; output discarded.
run_times() {
    local TIMEFORMAT='%3R %3U %3S'
    { time "$@" >/dev/null 2>/dev/null; } 2>&1 | awk '{printf "%d %d %d\n", $1 * 1000, $2 * 1000, $3 * 1000}'
}
smallest() { printf '%s\n' "$@" | sort -n | head -n 1; }
largest() { printf '%s\n' "$@" | sort -n | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

# One run of a case: cat, "j N", default, baseline_1, baseline_default, xargs.
run_case() {
    case $1 in
    cat) cat demo*.lmp ;;
    "j "*) "$tool" -json -scan -stats -lastuse -j "${1#j }" demo*.lmp || true ;;
    default) "$tool" -json -scan -stats -lastuse demo*.lmp || true ;;
    baseline_1) "$BASELINE" -json -scan -stats -lastuse -j 1 demo*.lmp || true ;;
    baseline_default) "$BASELINE" -json -scan -stats -lastuse demo*.lmp || true ;;
    xargs) printf '%s\n' demo*.lmp | xargs -n 1 "$tool" -json -scan -stats -lastuse || true ;;
    esac
}

# One archive's table: its directory, its shape, and whether xargs runs.
bench_archive() {
    local shape=$1 with_xargs=$2
    local dir=${BENCH_DIR:-/tmp/tikvor-archive-bench}/$shape-$count
    if [ ! -f "$dir/done" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        "$maker" "$dir" "$count" "$shape"
        touch "$dir/done"
    fi
    (
        cd "$dir"
        cat demo*.lmp >/dev/null  # into the page cache
        local cases=(cat)
        for j in $sweep; do cases+=("j $j"); done
        cases+=(default)
        [ -n "${BASELINE:-}" ] && cases+=(baseline_1 baseline_default)
        declare -A wall user sys
        for ((i = 0; i < runs; i++)); do
            for c in "${cases[@]}"; do
                read -r w u s < <(run_times run_case "$c")
                wall[$c]+=" $w" user[$c]+=" $u" sys[$c]+=" $s"
            done
        done
        local xargs_ms=""
        [ "$with_xargs" = yes ] && read -r xargs_ms _ < <(run_times run_case xargs)

        printf '\n%s archive: %s demos, %s MiB in the page cache, %s runs of each, side by side\n' "$shape" \
            "$count" "$(du -sm --apparent-size . | cut -f1)" "$runs"
        printf '%-34s %8s %8s %8s %7s %8s %8s %9s %9s\n' case "ms" min max "to cat" "user ms" "sys ms" \
            "peak KiB" "bound"
        local cat_ms one_ms one_sys
        cat_ms=$(median ${wall[cat]})
        one_ms=$(median ${wall[j 1]})
        one_sys=$(median ${sys[j 1]})
        local verdicts=()
        local name peak bound threads
        for c in "${cases[@]}"; do
            peak="" bound="" threads=""
            case $c in
            cat) name="cat to /dev/null" ;;
            "j "*) name="-j ${c#j }"; threads=${c#j } ;;
            default) name="default threads ($processors)"; threads=$processors ;;
            baseline_1) name="baseline, -j 1" ;;
            baseline_default) name="baseline, default threads" ;;
            esac
            if [ -n "$threads" ]; then
                # Threads beyond the processors start only when reads wait
                # for the disk: in the page cache, as many as the processors.
                local running=$((threads < processors ? threads : processors))
                peak=$(peak_kib "$tool" -json -scan -stats -lastuse -j "$threads" demo*.lmp)
                bound=$((16384 + running * buffer_kib))
                [ "$peak" != "?" ] && [ "$peak" -gt "$bound" ] && verdicts+=("$name: peak memory $peak KiB above $bound KiB")
            fi
            local w_med w_max s_med
            w_med=$(median ${wall[$c]})
            w_max=$(largest ${wall[$c]})
            s_med=$(median ${sys[$c]})
            printf '%-34s %8s %8s %8s %7s %8s %8s %9s %9s\n' "$name" "$w_med" "$(smallest ${wall[$c]})" "$w_max" \
                "$(ratio "$w_med" "$cat_ms")" "$(median ${user[$c]})" "$s_med" "$peak" "$bound"
            case $c in
            default)
                awk -v m="$w_med" -v x="$w_max" -v c="$cat_ms" 'BEGIN {exit !(m <= c / 2 && x <= c / 2)}' ||
                    verdicts+=("$name: median $w_med ms or slowest $w_max ms above half of cat's $cat_ms ms")
                ;;
            "j 1")
                # One thread's own target, set on the spread archive.
                [ "$shape" = spread ] && ! awk -v m="$w_med" -v c="$cat_ms" 'BEGIN {exit !(m <= 2 * c)}' &&
                    verdicts+=("$name: $w_med ms above twice cat's $cat_ms ms")
                ;;
            cat | baseline*) ;;
            *)
                [ "$w_med" -le "$one_ms" ] || verdicts+=("$name: $w_med ms, slower than -j 1's $one_ms ms")
                awk -v s="$s_med" -v o="$one_sys" 'BEGIN {exit !(s <= 1.5 * o)}' ||
                    verdicts+=("$name: system time $s_med ms above 1.5 times -j 1's $one_sys ms")
                ;;
            esac
        done
        [ -n "$xargs_ms" ] && printf '%-34s %8s %8s %8s %7s\n' "one process per demo (xargs -n 1)" "$xargs_ms" \
            "" "" "$(ratio "$xargs_ms" "$cat_ms")"
        echo "targets: default threads at most 0.50 of cat in the median and the slowest run; every -j from 2 up"
        echo "         at most -j 1's time and 1.5 times its system time; peak memory within the bound"
        [ "$shape" = spread ] && echo "         (and, on this archive, -j 1 at most 2.00 of cat)"
        if [ ${#verdicts[@]} -eq 0 ]; then
            echo "every target holds"
        else
            printf 'missed: %s\n' "${verdicts[@]}"
        fi
    )
}

processor_line
bench_archive spread yes
bench_archive recordings no
