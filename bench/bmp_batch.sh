#!/bin/sh
# BMP to BMP batch speed against the floor of moving the same bytes.
#
#   bench/bmp_batch.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. COUNT 24-bit
# files (default 40, about 390 MB) from 200x200 to 4000x3000 are made in a
# scratch folder under $TMPDIR (or /tmp), then both runs are timed RUNS
# times (default 3) on a warm cache and the best of each is reported.
# kelvane-batch runs with its default settings (BMP output, same-name mode
# 2): its settings file is one that does not exist.
# Target: kelvane-batch takes at most 1.5 times the floor. BATCH names
# another kelvane-batch to time.
# A third run replaces outputs that exist (same-name mode 1), and the report
# shows what that costs against writing new files. Every output, new or
# replacing, and the floor's copies too reach the disk (data, then folder)
# before they count; bench/durable_outputs shows what that costs alone.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
build=$1
count=${2:-40}
runs=${RUNS:-3}
batch=${BATCH:-$build/batch/kelvane-batch}
make_batch=$build/bench/make_bmp_batch
floor=$build/bench/bmp_copy_floor
for tool in "$batch" "$make_batch" "$floor"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-bmp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
"$make_batch" "$work/in" "$count"
bytes=$(cat "$work/in"/*.bmp | wc -c)
cat "$work/in"/*.bmp > /dev/null

now() { date +%s.%N; }

# Best wall time of RUNS runs of "$@" into an empty output folder, or with
# FILLED=1 into one holding a copy of every input.
best_time() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -rf "$work/out" && mkdir "$work/out"
        if [ "${FILLED:-0}" = 1 ]; then
            cp "$work/in"/*.bmp "$work/out"/ && sync
        fi
        start=$(now)
        if ! "$@" > /dev/null; then
            echo "failed: $*" >&2
            exit 1
        fi
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
        i=$((i + 1))
    done
    echo "$best"
}

floor_time=$(best_time "$floor" "$work/in" "$work/out")
batch_time=$(best_time "$batch" --settings "$work/absent.ini" "$work/in" "$work/out")
replace_time=$(FILLED=1 best_time "$batch" --settings "$work/absent.ini" --set Save=1 "$work/in" "$work/out")

# The last batch run must have written every file unchanged.
for file in "$work/in"/*.bmp; do
    if ! cmp -s "$file" "$work/out/$(basename "$file")"; then
        echo "kelvane-batch output differs from $(basename "$file")" >&2
        exit 1
    fi
done

awk -v n="$count" -v runs="$runs" -v bytes="$bytes" -v f="$floor_time" -v b="$batch_time" -v r="$replace_time" 'BEGIN {
    mb = bytes / 1e6
    printf "%d files, %.1f MB, best of %d runs\n", n, mb, runs
    printf "floor (unnamed file, linked) %7.3f s  %7.1f files/s  %7.1f MB/s\n", f, n / f, mb / f
    printf "kelvane-batch, new files     %7.3f s  %7.1f files/s  %7.1f MB/s\n", b, n / b, mb / b
    printf "kelvane-batch, replacing     %7.3f s  %7.1f files/s  %7.1f MB/s\n", r, n / r, mb / r
    printf "ratio %.2f (target <= 1.5); replacing costs %.1f ms a file\n", b / f, (r - b) * 1000 / n
}'
