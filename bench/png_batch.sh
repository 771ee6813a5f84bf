#!/bin/sh
# PNG to PNG batch speed against the libpng reference program, on one core.
#
#   bench/png_batch.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. COUNT photo-like
# 2000x1500 RGB files (default 40) made by libpng at level 6 are converted to
# PNG at level 6 by kelvane-batch (default settings but PNG output) and by
# png_libpng_folder, both pinned to one core; each is timed RUNS times
# (default 3) on a warm cache, taking turns, and the best of each is reported
# with the output sizes.
# Target: kelvane-batch takes at most 0.5 times the libpng program's time.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
build=$1
count=${2:-40}
runs=${RUNS:-3}
batch=$build/batch/kelvane-batch
make_batch=$build/bench/make_png_batch
reference=$build/bench/png_libpng_folder
for tool in "$batch" "$make_batch" "$reference"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
if ! command -v taskset > /dev/null; then
    echo "missing taskset (util-linux)" >&2
    exit 1
fi
core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-png-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
"$make_batch" "$work/in" "$count"
cat "$work/in"/*.png > /dev/null

now() { date +%s.%N; }

# Wall time of one run of "$@" on one core into an empty output folder.
time_once() {
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    if ! taskset -c "$core" "$@" > /dev/null; then
        echo "failed: $*" >&2
        exit 1
    fi
    end=$(now)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# The two programs take turns, so that a change in the machine's load
# between runs touches both alike; the best of each is kept.
reference_time=
batch_time=
i=0
while [ "$i" -lt "$runs" ]; do
    reference_time=$(smaller "$reference_time" "$(time_once "$reference" "$work/in" "$work/out")")
    reference_bytes=$(cat "$work/out"/*.png | wc -c)
    batch_time=$(smaller "$batch_time" "$(time_once "$batch" --settings "$work/absent.ini" --set OFmt=1 "$work/in" "$work/out")")
    batch_bytes=$(cat "$work/out"/*.png | wc -c)
    written=$(ls "$work/out" | wc -l)
    if [ "$written" -ne "$count" ]; then
        echo "kelvane-batch wrote $written of $count files" >&2
        exit 1
    fi
    i=$((i + 1))
done

awk -v n="$count" -v runs="$runs" -v r="$reference_time" -v b="$batch_time" -v rb="$reference_bytes" -v bb="$batch_bytes" 'BEGIN {
    printf "%d files 2000x1500 RGB, PNG to PNG level 6, one core, best of %d runs\n", n, runs
    printf "libpng program  %7.3f s  %7.2f files/s  %12d bytes out\n", r, n / r, rb
    printf "kelvane-batch   %7.3f s  %7.2f files/s  %12d bytes out\n", b, n / b, bb
    printf "ratio %.2f (target <= 0.5)\n", b / r
}'
