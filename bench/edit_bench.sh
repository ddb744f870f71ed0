#!/usr/bin/env bash
# Times the edits against the system's own copy of the same file, side by
# side, with each edit's target and peak memory:
#
#   bench/edit_bench.sh [build dir] [runs]      (defaults: build, 5)
#
# Makes one-player demos in $BENCH_DIR (default /tmp/tikvor-bench): 256 MiB
# without pauses, 256 MiB with a pause every five seconds, and two of 128 MiB
# for -append. Each row runs the reference and the edit `runs` times, one
# after the other, and prints the medians, their ratio and the target. The
# edits flush the file they write before they rename it, so every reference
# flushes its file too (`sync FILE`). The edits that replace a demo are also
# timed against their reference followed by `mv` of its file over the demo
# ("replacing"): replacing a file gives back the blocks and pages of the old
# one, which a copy to a new name does not pay. Needs python3, bc and /usr/bin/time
# (`apt-get install time`). BENCH_DIR=/dev/shm/x runs it on a tmpfs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
tool=$(realpath "$build/tikvor")
dir=${BENCH_DIR:-/tmp/tikvor-bench}
[ -x "$tool" ] || { echo "no $tool: run make build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
mkdir -p "$dir"
cd "$dir"

# A one-player demo of `mib` MiB: varied commands, none starting with 128,
# then the end marker; with `pauses`, a pause of a second every five seconds.
make_demo() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
name, mib, pauses = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "pauses"
tics = 35 * 60  # one minute, repeated
block = bytearray()
for i in range(tics):
    buttons = (i % 8) & 0x05
    if pauses and i % 175 in (0, 35):
        buttons = 0x81  # begins a pause at 0, ends it at 35
    block += bytes([(i * 7) % 128, (i * 13) % 256, (i * 29) % 256, buttons])
size = mib * 1024 * 1024 - 14
with open(name, "wb") as out:
    out.write(bytes([109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0]))
    whole, rest = divmod(size, len(block))
    for _ in range(whole):
        out.write(block)
    out.write(block[:rest - rest % 4])
    out.write(bytes([128]))
PY
}

[ -f big.lmp ] || make_demo big.lmp 256 none
[ -f paused.lmp ] || make_demo paused.lmp 256 pauses
[ -f half.lmp ] || make_demo half.lmp 128 none
[ -f other.lmp ] || make_demo other.lmp 128 pauses
big_size=$(stat -c %s big.lmp)
tics=$(( (big_size - 13) / 4 ))
cat big.lmp paused.lmp half.lmp other.lmp > /dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs `prepare`, then `command`, and adds the seconds the command took to
# the array named `times`.
time_once() {
    local -n times=$1
    eval "$2"; sync
    local t0 t1
    t0=$(now); eval "$3" > /dev/null; t1=$(now)
    times+=("$(echo "$t1 - $t0" | bc -l)")
}

# time_row <label> <target> <prepare> <reference> <edit> [<replacing reference>]
# The replacing reference is the reference followed by a rename of what it
# wrote over the file the edit replaces: the least that an edit which puts a
# new file in the demo's place can cost here.
time_row() {
    local label=$1 target=$2 prepare=$3 reference=$4 edit=$5 replacing=${6:-} peak=0
    local ref_times=() edit_times=() floor_times=()
    for _ in $(seq "$runs"); do
        time_once ref_times "$prepare" "$reference"
        [ -z "$replacing" ] || time_once floor_times "$prepare" "$replacing"
        time_once edit_times "$prepare" "/usr/bin/time -f %M -o mem.txt $edit"
        local m; m=$(tail -1 mem.txt)
        [ "$m" -gt "$peak" ] && peak=$m
    done
    local r e
    r=$(printf '%s\n' "${ref_times[@]}" | median)
    e=$(printf '%s\n' "${edit_times[@]}" | median)
    printf '%-28s reference %6.3f s   edit %6.3f s   ratio %5.2f (target %s)' \
        "$label" "$r" "$e" "$(echo "$e / $r" | bc -l)" "$target"
    if [ -n "$replacing" ]; then
        local f; f=$(printf '%s\n' "${floor_times[@]}" | median)
        printf '   replacing %6.3f s: %5.2f' "$f" "$(echo "$e / $f" | bc -l)"
    fi
    printf '   peak %6d KiB\n' "$peak"
}

echo "demos of $big_size bytes ($tics gametics) and 128 MiB in $dir; $runs runs each, medians"
echo "references: cp to a new name, or cat of the two demos to a new file, then sync of that file;"
echo "replacing: the same, then mv of the file written over the demo the edit replaces"
time_row "-copy 0 N-1" "1.2" "rm -f out.lmp copy.lmp" "cp big.lmp copy.lmp; sync copy.lmp" \
    "'$tool' -copy 0 $((tics - 1)) out.lmp big.lmp"
time_row "-cut 0 0" "1.2" "cp big.lmp work.lmp; rm -f copy.lmp" "cp big.lmp copy.lmp; sync copy.lmp" \
    "'$tool' -cut 0 0 work.lmp" "cp big.lmp copy.lmp; sync copy.lmp; mv copy.lmp work.lmp"
time_row "-unpause, no pause" "1.3" "cp big.lmp work.lmp; rm -f copy.lmp" \
    "cp big.lmp copy.lmp; sync copy.lmp" "'$tool' -unpause work.lmp" \
    "cp big.lmp copy.lmp; sync copy.lmp; mv copy.lmp work.lmp"
time_row "-unpause, a pause every 5 s" "1.5" "cp paused.lmp work.lmp; rm -f copy.lmp" \
    "cp paused.lmp copy.lmp; sync copy.lmp" "'$tool' -unpause work.lmp" \
    "cp paused.lmp copy.lmp; sync copy.lmp; mv copy.lmp work.lmp"
time_row "-append 128 MiB to 128 MiB" "1.2" "cp half.lmp a.lmp; rm -f new.lmp" \
    "cat half.lmp other.lmp > new.lmp; sync new.lmp" "'$tool' -append other.lmp a.lmp" \
    "cat half.lmp other.lmp > new.lmp; sync new.lmp; mv new.lmp a.lmp"
rm -f out.lmp copy.lmp work.lmp a.lmp new.lmp mem.txt
