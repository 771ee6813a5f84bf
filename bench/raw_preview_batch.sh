#!/bin/sh
# A 24-megapixel camera raw file (DNG) to JPEG through kelvane-batch and
# raw.spi, developed against read as its embedded preview, at web sizes and
# at full size, on one core.
#
#   bench/raw_preview_batch.sh BUILD_DIR
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. A 6000 x 4000
# photo-like picture is sampled into a 12-bit Bayer mosaic and stored with a
# full-size preview JPEG (cjpeg, quality 90). Each conversion runs RUNS
# times (default 3) on a warm cache under taskset on one processor and the
# best time is reported, with the preview's time as a share of developing's
# and the speed-up. kelvane-batch writes JPEG at its defaults; Threads=1.
# Sizes: 800 and 1600 pixels wide (-s), and no shrinking, where the preview
# serves only because it is as large as the developed picture.
# Target: at web sizes the preview takes at most a tenth of developing.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
runs=${RUNS:-3}
cpu=${CPU:-0}
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
make_dng=$build/bench/make_raw_dng
for tool in "$batch" "$make_ppm" "$make_dng"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in cjpeg taskset; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-raw-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
"$make_ppm" 6000 4000 1 > "$work/photo.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/preview.jpg"
"$make_dng" "$work/photo.ppm" "$work/preview.jpg" "$work/in/photo.dng"

now() { date +%s.%N; }

# The best of RUNS conversions with the options given.
best_time() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -f "$work/out/"*
        start=$(now)
        taskset -c "$cpu" "$batch" --settings "$work/none.ini" --quiet -j 1 -f jpeg --overwrite "$@" \
            "$work/in" "$work/out" > /dev/null
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
        i=$((i + 1))
    done
    echo "$best"
}

printf '%-14s %12s %12s %12s %10s\n' "output" "developed s" "preview s" "share" "speed-up"
worst_web_share=0
for size in 800 1600 whole; do
    if [ "$size" = whole ]; then
        shrink=""
    else
        shrink="-s $size"
    fi
    # shellcheck disable=SC2086
    developed=$(best_time $shrink --raw developed)
    # shellcheck disable=SC2086
    preview=$(best_time $shrink --raw preview)
    share=$(awk -v p="$preview" -v d="$developed" 'BEGIN { print p / d }')
    printf '%-14s %12.3f %12.3f %12.3f %9.1fx\n' "$size" "$developed" "$preview" "$share" \
        "$(awk -v p="$preview" -v d="$developed" 'BEGIN { print d / p }')"
    if [ "$size" != whole ]; then
        worst_web_share=$(awk -v s="$share" -v w="$worst_web_share" 'BEGIN { print (s > w ? s : w) }')
    fi
done
if awk -v w="$worst_web_share" 'BEGIN { exit !(w <= 0.1) }'; then
    echo "target met: the preview takes at most 0.1 of developing at web sizes ($(printf '%.3f' "$worst_web_share"))"
else
    echo "target missed: the preview takes $(printf '%.3f' "$worst_web_share") of developing at web sizes (target 0.1)"
fi
