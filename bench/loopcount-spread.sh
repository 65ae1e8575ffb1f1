#!/usr/bin/env bash
# Benchmark of loopcount (not a test: it passes no judgement and fails only when it cannot
# run). It pins every run to one CPU and
#   1. runs loopcount RUNS times, one after another, and prints each count, their median
#      and their spread (lowest, highest, and the range as a share of the median);
#   2. runs two copies at once on that same CPU and prints each copy's count as a share of
#      the median alone: with the CPU split between them, each should get about half.
#
#   bench/loopcount-spread.sh [RUNS]        RUNS defaults to 5; each run takes 5 seconds
#
# LOOPCOUNT names the program (default build/bin/loopcount beside this script's tree),
# CPU the processor to pin to (default the highest one this process may use).
set -euo pipefail

die() {
    echo "loopcount-spread: $*" >&2
    exit 1
}

# taskset comes with util-linux; install it when it is missing.
command -v taskset >/dev/null 2>&1 ||
    "$(dirname "${BASH_SOURCE[0]}")/../tools/ensure-packages.sh" util-linux ||
    die "could not install util-linux"

runs=${1:-5}
case "$runs" in
'' | *[!0-9]* | 0) die "RUNS must be a positive number, not '$runs'" ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${LOOPCOUNT:-$root/build/bin/loopcount}
[ -x "$program" ] || die "no program at $program (build it first: cmake --build build --target loopcount)"
cpu=${CPU:-$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | sed 's/.*[-,]//')}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One pinned run in the background, its count into the file $1.
start_pinned() {
    taskset -c "$cpu" "$program" | sed -n 's/^Count: //p' >"$1" &
}

echo "loopcount alone on CPU $cpu, $runs runs of 5 seconds:"
: >"$work/alone"
for i in $(seq 1 "$runs"); do
    start_pinned "$work/run"
    wait
    count=$(cat "$work/run")
    [ -n "$count" ] || die "run $i printed no count"
    echo "  run $i: $count"
    echo "$count" >>"$work/alone"
done
median=$(sort -n "$work/alone" | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
sort -n "$work/alone" | awk -v median="$median" '
    NR == 1 { low = $1 } { high = $1 }
    END { printf "  median %d, lowest %d, highest %d, range %.1f%% of the median\n",
                 median, low, high, (median > 0 ? 100 * (high - low) / median : 0) }'

echo "two copies at once on CPU $cpu:"
start_pinned "$work/copy1"
start_pinned "$work/copy2"
wait
first=$(cat "$work/copy1")
second=$(cat "$work/copy2")
{ [ -n "$first" ] && [ -n "$second" ]; } || die "a copy printed no count"
awk -v a="$first" -v b="$second" -v m="$median" 'BEGIN {
    if (m <= 0) { print "  the median alone is 0: no share to show"; exit }
    printf "  copy 1: %d (%.2f of the median alone)\n", a, a / m
    printf "  copy 2: %d (%.2f of the median alone)\n", b, b / m
    printf "  together: %.2f of the median alone; each copy should be near 0.50\n", (a + b) / m
}'
