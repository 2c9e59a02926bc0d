# Sourced by the benchmark scripts: measure LABEL COMMAND... runs COMMAND
# $runs times and prints LABEL with the median wall time and the largest peak
# resident size of those runs.
measure() {
    local label=$1
    shift
    for _ in $(seq "$runs"); do
        /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null 2> /dev/null
        cat time.txt
    done | sort -n | awk -v label="$label" -v n="$runs" '
        { t[NR] = $1; if ($2 > m) m = $2 }
        END { printf "%-46s %6.3f s  %7.1f MiB\n", label, t[int((n + 1) / 2)], m / 1024 }'
}
