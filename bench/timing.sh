# The timing helpers of the scan, archive and text benchmarks, sourced by them.

# Wall time in microseconds of one run, output discarded.
micros() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# Peak resident memory in KiB of one run.
peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
    else
        echo "?"
    fi
}
# The processor's model name, the one line the benchmarks print above their table.
processor_line() {
    printf 'processor: %s (%s processors usable)\n' \
        "$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" "$(nproc)"
}
