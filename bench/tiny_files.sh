#!/bin/sh
# Many tiny files: COUNT (default 2000) photo-like 64x64 JPEGs converted to
# PNG, where the cost of each file around its pixels decides the speed.
#
#   bench/tiny_files.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. Each round
# (RUNS, default 3) times kelvane-batch at -j 1 and at -j one per processor
# (J) into an empty folder, then the machine's ceiling: J separate one-thread
# processes started at once, each on its own COUNT/J files, against one of
# them alone (J times alone over together: what the machine gives J
# independent workers, as bench/parallel_batch.sh measures it). Reported:
# the best times, microseconds per file, and the speed-up of -j J over -j 1
# (median of the rounds' own ratios) against the ceiling (median).
# Target: the speed-up at least 0.8 times the ceiling.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
build=$1
count=${2:-2000}
runs=${RUNS:-3}
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
for tool in "$batch" "$make_ppm"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
if ! command -v cjpeg > /dev/null; then
    echo "missing cjpeg (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
jobs=$(nproc)
share=$((count / jobs))

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-tiny-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
i=0
while [ "$i" -lt "$count" ]; do
    "$make_ppm" 64 64 "$((i + 1))" | cjpeg -quality 85 > "$work/in/$(printf 't%05d.jpg' "$i")"
    i=$((i + 1))
done
# Shares of the same files, as hard links.
k=1
while [ "$k" -le "$jobs" ]; do
    mkdir -p "$work/share/$k"
    ls "$work/in" | awk -v from="$(((k - 1) * share))" -v n="$share" 'NR > from && NR <= from + n' |
        while read -r name; do ln "$work/in/$name" "$work/share/$k/"; done
    k=$((k + 1))
done
cat "$work/in"/* > /dev/null
options="--settings $work/absent.ini --set OFmt=1"

now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { print e - s }'; }

run_once() {
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    # shellcheck disable=SC2086 # options is a list of words
    "$batch" $options -j "$1" "$work/in" "$work/out" > /dev/null
    since "$start"
}

# Seconds for $1 one-thread processes at once, each on its own share.
shares_at_once() {
    rm -rf "$work/share-out"
    pids=
    start=$(now)
    k=1
    while [ "$k" -le "$1" ]; do
        mkdir -p "$work/share-out/$k"
        # shellcheck disable=SC2086
        "$batch" $options -j 1 "$work/share/$k" "$work/share-out/$k" > /dev/null &
        pids="$pids $!"
        k=$((k + 1))
    done
    for pid in $pids; do wait "$pid"; done
    since "$start"
}

median() { sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'; }

: > "$work/rounds"
i=0
while [ "$i" -lt "$runs" ]; do
    one=$(run_once 1)
    all=$(run_once "$jobs")
    written=$(ls "$work/out" | wc -l)
    if [ "$written" -ne "$count" ]; then
        echo "kelvane-batch wrote $written of $count files" >&2
        exit 1
    fi
    alone=$(shares_at_once 1)
    together=$(shares_at_once "$jobs")
    echo "$one $all $alone $together" >> "$work/rounds"
    i=$((i + 1))
done

speedup=$(awk '{ print $1 / $2 }' "$work/rounds" | median)
ceiling=$(awk -v j="$jobs" '{ print j * $3 / $4 }' "$work/rounds" | median)
awk -v n="$count" -v j="$jobs" -v runs="$runs" -v s="$speedup" -v c="$ceiling" '
    NR == 1 || $1 < one { one = $1 } NR == 1 || $2 < all { all = $2 }
    END {
        printf "%d JPEGs 64x64 to PNG, %d processors, best of %d rounds\n", n, j, runs
        printf "  -j 1   %7.3f s  %7.1f us a file\n", one, one * 1e6 / n
        printf "  -j %-3d %7.3f s  %7.1f us a file\n", j, all, all * 1e6 / n
        printf "  speed-up %.2f, machine ceiling %.2f (%d one-thread processes): %.2f of it (target >= 0.80)\n",
               s, c, j, s / c
    }' "$work/rounds"
