#!/bin/sh
# `kelvane-batch --list` of one folder of COUNT entries (default 100000
# empty .jpg files) against `find FOLDER | wc -l`, which reads the same
# entries without looking any of them up.
#
#   bench/list_against_find.sh BUILD_DIR [COUNT]
#
# The two take turns RUNS times (default 5) on a warm cache; reported: the
# best of each and the median of the rounds' ratios, beside `find -printf`
# of each entry's size and date (the lookup every listed row needs).
# Target: --list at most 1.5 times find | wc -l.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
batch=$1/batch/kelvane-batch
count=${2:-100000}
runs=${RUNS:-5}
if [ ! -x "$batch" ]; then
    echo "missing $batch" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-list-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
seq -f "$work/in/f%06g.jpg" 1 "$count" | xargs touch
options="--settings $work/absent.ini"

now() { date +%s.%N; }
timed() {
    start=$(now)
    "$@" > /dev/null
    awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }'
}
count_with_find() { find "$work/in" | wc -l; }
# shellcheck disable=SC2086 # options is a list of words
list() { "$batch" $options --list "$work/in"; }
find_lookups() { find "$work/in" -printf '%s %T@\n'; }

list > /dev/null
: > "$work/rounds"
i=0
while [ "$i" -lt "$runs" ]; do
    echo "$(timed count_with_find) $(timed list) $(timed find_lookups)" >> "$work/rounds"
    i=$((i + 1))
done
ratio=$(awk '{ print $2 / $1 }' "$work/rounds" | sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
awk -v n="$count" -v runs="$runs" -v ratio="$ratio" '
    NR == 1 || $1 < f { f = $1 } NR == 1 || $2 < l { l = $2 } NR == 1 || $3 < p { p = $3 }
    END {
        printf "a folder of %d entries, best of %d rounds\n", n, runs
        printf "  find | wc -l        %7.3f s\n", f
        printf "  find -printf sizes  %7.3f s\n", p
        printf "  kelvane-batch --list %6.3f s\n", l
        printf "  ratio to find | wc -l %.2f (median of the rounds; target <= 1.5)\n", ratio
    }' "$work/rounds"
