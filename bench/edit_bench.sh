#!/usr/bin/env bash
# Times the streaming edits against the system's own copy on large demos in
# the page cache, and reports each edit's peak memory.
#
#   bench/edit_bench.sh [build dir] [runs]      (defaults: build, 5)
#
# Makes a one-player demo of 256 MiB (and one of 128 MiB for -append) in
# $BENCH_DIR (default /tmp/tikvor-bench), runs each pair of commands `runs`
# times side by side, and prints the median time of each, their ratio and the
# edit's peak resident memory (from /usr/bin/time -f %M; `apt-get install time`).
# An edit flushes its new file to the disk before it takes the target's
# place; the rows "+ sync" time the reference with `sync` of its file too.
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

# A one-player demo of `mib` MiB: varied commands, none starting with 128 and
# none a pause, then the end marker.
make_demo() {
    python3 - "$1" "$2" <<'PY'
import sys
name, mib = sys.argv[1], int(sys.argv[2])
block = bytearray()
for i in range(16384):
    block += bytes([(i * 7) % 128, (i * 13) % 256, (i * 29) % 256, (i % 8) & 0x07])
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

[ -f big.lmp ] || make_demo big.lmp 256
[ -f half.lmp ] || make_demo half.lmp 128
big_size=$(stat -c %s big.lmp)
tics=$(( (big_size - 13) / 4 ))
cat big.lmp half.lmp > /dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# time_pair <label> <prepare> <reference command> <edit command>
time_pair() {
    local label=$1 prepare=$2 reference=$3 edit=$4 ref_times=() edit_times=() peak=0
    for _ in $(seq "$runs"); do
        eval "$prepare"; sync
        local t0 t1 t2
        t0=$(now); eval "$reference"; t1=$(now)
        eval "$prepare"; sync
        t1b=$(now)
        eval "/usr/bin/time -f %M -o mem.txt $edit" > /dev/null
        t2=$(now)
        ref_times+=("$(echo "$t1 - $t0" | bc -l)")
        edit_times+=("$(echo "$t2 - $t1b" | bc -l)")
        local m; m=$(tail -1 mem.txt)
        [ "$m" -gt "$peak" ] && peak=$m
    done
    local r e
    r=$(printf '%s\n' "${ref_times[@]}" | median)
    e=$(printf '%s\n' "${edit_times[@]}" | median)
    printf '%-22s reference %7.3f s   edit %7.3f s   ratio %5.2f   peak %6d KiB\n' \
        "$label" "$r" "$e" "$(echo "$e / $r" | bc -l)" "$peak"
}

echo "demo: $big_size bytes, $tics gametics, in $dir; $runs runs each, medians"
time_pair "-copy 0 N-1" "rm -f out.lmp copy.lmp" "cp big.lmp copy.lmp" \
    "'$tool' -copy 0 $((tics - 1)) out.lmp big.lmp"
time_pair "-cut 0 0" "cp big.lmp work.lmp; rm -f copy.lmp" "cp big.lmp copy.lmp" \
    "'$tool' -cut 0 0 work.lmp"
time_pair "-unpause" "cp big.lmp work.lmp; rm -f copy.lmp" "cp big.lmp copy.lmp" \
    "'$tool' -unpause work.lmp"
time_pair "-append (128 MiB)" "cp half.lmp a.lmp" "cat half.lmp >> a.lmp" \
    "'$tool' -append half.lmp a.lmp"
# The same with the reference's file flushed to the disk, as the edits flush theirs.
time_pair "-copy 0 N-1 + sync" "rm -f out.lmp copy.lmp" "cp big.lmp copy.lmp; sync copy.lmp" \
    "'$tool' -copy 0 $((tics - 1)) out.lmp big.lmp"
time_pair "-cut 0 0 + sync" "cp big.lmp work.lmp; rm -f copy.lmp" "cp big.lmp copy.lmp; sync copy.lmp" \
    "'$tool' -cut 0 0 work.lmp"
time_pair "-unpause + sync" "cp big.lmp work.lmp; rm -f copy.lmp" "cp big.lmp copy.lmp; sync copy.lmp" \
    "'$tool' -unpause work.lmp"
time_pair "-append + sync" "cp half.lmp a.lmp" "cat half.lmp >> a.lmp; sync a.lmp" \
    "'$tool' -append half.lmp a.lmp"
# The cut and the unpause replace a file; so does cp over an existing copy.
# Some file systems (ext4) write a file out at once when it replaces another
# by rename, or when it was truncated and rewritten, which both of these pay.
time_pair "-cut 0 0 (cp over)" "cp big.lmp work.lmp; cp big.lmp copy.lmp" "cp big.lmp copy.lmp" \
    "'$tool' -cut 0 0 work.lmp"
time_pair "-unpause (cp over)" "cp big.lmp work.lmp; cp big.lmp copy.lmp" "cp big.lmp copy.lmp" \
    "'$tool' -unpause work.lmp"
rm -f out.lmp copy.lmp work.lmp a.lmp mem.txt
