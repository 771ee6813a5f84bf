#!/bin/sh
# 12-megapixel HEIC, WebP and TIFF files to JPEG through kelvane-batch and
# its shipped plug-ins, against each format's own tools doing the same, all
# on one core.
#
#   bench/plugins_batch.sh BUILD_DIR
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. A 4000 x 3000
# photo-like picture is encoded once per format (HEIC by heif-enc at quality
# 80, lossy WebP by cwebp at 80, LZW TIFF by tiffcp); each conversion then
# runs RUNS times (default 3) on a warm cache under taskset on one processor
# and the best time is reported. kelvane-batch writes JPEG at its defaults
# (quality 75, 4:2:0, baseline), as cjpeg does at its own; Threads=1.
# The tools' side:
#   HEIC  heif-convert to JPEG in one step (libheif's decoder and libjpeg),
#         and heif-convert to PNG plus cjpeg, which reads no PNG, timed
#         from a PPM of the same pixels;
#   WebP  dwebp to PPM, then cjpeg;
#   TIFF  tiff2rgba, then cjpeg, which reads no TIFF, timed from a PPM of
#         the same pixels.
# Target: kelvane-batch takes at most 1.05 times the tools' time.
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
for tool in "$batch" "$make_ppm"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in heif-enc heif-convert cwebp dwebp tiffcp tiff2rgba cjpeg convert-im6.q16 taskset; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-plugins-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/heic" "$work/webp" "$work/tiff" "$work/out"
"$make_ppm" 4000 3000 1 > "$work/photo.ppm"
convert-im6.q16 "$work/photo.ppm" "$work/photo.png"
heif-enc -q 80 "$work/photo.png" -o "$work/heic/photo.heic" > /dev/null
cwebp -quiet -q 80 "$work/photo.png" -o "$work/webp/photo.webp"
convert-im6.q16 "$work/photo.ppm" -compress None "$work/plain.tif"
tiffcp -c lzw "$work/plain.tif" "$work/tiff/photo.tif"
# The pixels each decoder gives, for the cjpeg steps that cannot read the
# format's own decoder output.
heif-convert --quiet "$work/heic/photo.heic" "$work/heic.png" > /dev/null
convert-im6.q16 "$work/heic.png" "$work/heic.ppm"

now() { date +%s.%N; }

# The best time of RUNS runs of the shell commands in $1.
best_of() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -rf "$work/out" && mkdir "$work/out"
        start=$(now)
        taskset -c "$cpu" sh -c "$1"
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
        i=$((i + 1))
    done
    echo "$best"
}

kelvane() {
    best_of "'$batch' --settings '$work/none.ini' --set OFmt=2 --set Threads=1 '$work/$1' '$work/out' > /dev/null"
}

report() {
    awk -v name="$1" -v k="$2" -v t="$3" -v what="$4" \
        'BEGIN { printf "%-5s kelvane-batch %6.3f s   %-34s %6.3f s   ratio %.3f\n", name, k, what, t, k / t }'
}

heic=$(kelvane heic)
heic_direct=$(best_of "heif-convert --quiet -q 75 '$work/heic/photo.heic' '$work/out/photo.jpg' > /dev/null")
heic_png=$(best_of "heif-convert --quiet '$work/heic/photo.heic' '$work/out/photo.png' > /dev/null")
cjpeg_heic=$(best_of "cjpeg -quality 75 '$work/heic.ppm' > '$work/out/photo.jpg'")
webp=$(kelvane webp)
webp_tools=$(best_of "dwebp -quiet '$work/webp/photo.webp' -ppm -o '$work/out/photo.ppm' && cjpeg -quality 75 '$work/out/photo.ppm' > '$work/out/photo.jpg'")
tiff=$(kelvane tiff)
tiff_decode=$(best_of "tiff2rgba -c none '$work/tiff/photo.tif' '$work/out/photo.tif'")
cjpeg_tiff=$(best_of "cjpeg -quality 75 '$work/photo.ppm' > '$work/out/photo.jpg'")

echo "4000 x 3000 to JPEG on processor $cpu, best of $runs"
report HEIC "$heic" "$heic_direct" "heif-convert to JPEG"
report HEIC "$heic" "$(awk -v a="$heic_png" -v b="$cjpeg_heic" 'BEGIN { print a + b }')" "heif-convert to PNG + cjpeg"
report WebP "$webp" "$webp_tools" "dwebp + cjpeg"
report TIFF "$tiff" "$(awk -v a="$tiff_decode" -v b="$cjpeg_tiff" 'BEGIN { print a + b }')" "tiff2rgba + cjpeg"
