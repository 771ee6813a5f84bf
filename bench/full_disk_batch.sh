#!/bin/sh
# A parallel run onto a disk too small for all of its outputs, against the
# same run onto a disk large enough.
#
#   bench/full_disk_batch.sh BUILD_DIR [JOBS]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON; mounting the
# two tmpfs disks needs root. COUNT (default 30) BMP files from 200x200 to
# 4000x3000 are made, converted to PNG at level 0 with -j JOBS (default
# 15) onto a disk that holds about half the outputs, then onto one that
# holds them all; the best of RUNS (default 3) of each is reported, with
# their ratio. A file that failed for want of room beside others is
# converted again alone only when room was freed since, so the full run
# should take little more than the one that fits. BATCH names another
# kelvane-batch to time.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [JOBS]" >&2
    exit 2
fi
build=$1
jobs=${2:-15}
count=${COUNT:-30}
runs=${RUNS:-3}
batch=${BATCH:-$build/batch/kelvane-batch}
make_batch=$build/bench/make_bmp_batch
for tool in "$batch" "$make_batch"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-full-disk.XXXXXX")
cleanup() {
    umount "$work/disk" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/in" "$work/disk"
"$make_batch" "$work/in" "$count"
bytes=$(cat "$work/in"/*.bmp | wc -c)
settings="--settings $work/absent.ini --set OFmt=1 --set Level=0 --set Save=1 -j $jobs"

now() { date +%s.%N; }

# Best wall time of RUNS runs onto a fresh tmpfs of the size given (bytes);
# the outputs of the last run are counted into $work/converted.
best_time() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        mount -t tmpfs -o "size=$1" tmpfs "$work/disk"
        mkdir "$work/disk/out"
        start=$(now)
        # shellcheck disable=SC2086 # the settings are words
        "$batch" $settings "$work/in" "$work/disk/out" > /dev/null 2>&1 || true
        end=$(now)
        find "$work/disk/out" -type f | wc -l > "$work/converted"
        umount "$work/disk"
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
        i=$((i + 1))
    done
    echo "$best"
}

# Level 0 PNG is about the size of the BMP; the full disk holds half.
full=$(best_time $((bytes / 2)))
full_converted=$(cat "$work/converted")
fits=$(best_time $((bytes * 2)))
awk -v n="$count" -v mb=$((bytes / 1000000)) -v j="$jobs" -v full="$full" -v done="$full_converted" -v fits="$fits" 'BEGIN {
    printf "%d files, %d MB, -j %d: onto a disk for half the outputs %.2f s (%d converted), onto one for all %.2f s, ratio %.2f\n",
        n, mb, j, full, done, fits, full / fits
}'
