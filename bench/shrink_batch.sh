#!/bin/sh
# Shrinking to web sizes beside the peers, the libraries' own tools and the
# floors, with peak memory, on one core and on every processor.
#
#   bench/shrink_batch.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. Each task has
# COUNT files (default 3 per processor): photo-like 4000 x 3000 pictures
# (make_photo_ppm, a few seeds, hard-linked under COUNT names) as JPEG
# (cjpeg -quality 90), WebP (cwebp -q 80), HEIC (heif-enc -q 80), AVIF
# (heif-enc -A), JPEG XL (cjxl), LZW TIFF (tiffcp) and GIF (ImageMagick),
# and 2000 x 1500 PNGs at level 6 (make_png_batch). The rows:
#   T1    JPEG to JPEG 800 wide, quality 75: kelvane-batch --exact, --quick
#         and --fast, against decoding alone at full size (djpeg) and at 1/4
#         (djpeg -scale 1/4, no shrink, no encode), vipsthumbnail, vips
#         resize and ImageMagick (-define jpeg:size, its shrink-on-load);
#   T3    PNG to PNG level 6: against the libpng floor (png_libpng_folder),
#         GraphicsMagick and optipng -o1;
#   WebP  to JPEG 800 wide: --fast against dwebp -resize (libwebp's scaled
#         decoding) + cjpeg, against that decoding alone (dwebp -resize into
#         /dev/null, no encode), and vipsthumbnail;
#   HEIC, AVIF, JXL, TIFF, GIF to JPEG 800 wide: against the library's own
#         tool turning the whole picture into JPEG (heif-convert; djxl,
#         tifftopnm or giftopnm, then cjpeg), and vipsthumbnail.
# Every row runs with -j 1 pinned to one processor, and with -j one per
# processor over the same files; a peer runs one process per file, one at a
# time or as many at once as there are processors (xargs -P). Times are the
# median of RUNS rounds (default 3) taken in turn, ratios Kelvane's time
# over the other's (median of the rounds' own ratios), peak memory the
# largest resident size of kelvane-batch (GNU time). On one processor each
# side also shows its processor time (user + system, GNU time) and the
# ratio of those, which the machine's other load sways less. Beside the multi-core
# rows stands the machine's ceiling: P one-thread kelvane-batch processes,
# each on its own COUNT / P files, against one of them alone (P times alone
# over together). A peer that is not installed is reported "not installed".
# Targets: T1 --fast at most 1.1 x djpeg -scale 1/4 and at most 0.55 x
# vipsthumbnail on one core; WebP --fast at most 0.9 x dwebp -resize + cjpeg;
# the described methods' times no worse than before (BEFORE names another
# kelvane-batch, whose T1 --exact and --quick are reported beside).
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
build=$1
processors=$(nproc)
count=${2:-$((3 * processors))}
runs=${RUNS:-3}
width=800
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
make_png=$build/bench/make_png_batch
libpng=$build/bench/png_libpng_folder
for tool in "$batch" "$make_ppm" "$make_png" "$libpng" ${BEFORE:+"$BEFORE"}; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in cjpeg djpeg cwebp dwebp heif-enc heif-convert cjxl djxl tiffcp tifftopnm giftopnm convert-im6.q16 \
    taskset xargs /usr/bin/time; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-shrink-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
seeds=4
for format in jpg webp heic avif jxl tif gif png; do
    mkdir -p "$work/one/$format" "$work/in/$format"
done
seed=1
while [ "$seed" -le "$seeds" ]; do
    "$make_ppm" 4000 3000 "$seed" > "$work/photo.ppm"
    convert-im6.q16 "$work/photo.ppm" "$work/photo.png"
    cjpeg -quality 90 "$work/photo.ppm" > "$work/one/jpg/$seed.jpg"
    cwebp -quiet -q 80 "$work/photo.png" -o "$work/one/webp/$seed.webp"
    heif-enc -q 80 "$work/photo.png" -o "$work/one/heic/$seed.heic" > /dev/null
    heif-enc -A -p chroma=422 "$work/photo.png" -o "$work/one/avif/$seed.avif" > /dev/null
    cjxl --quiet "$work/photo.png" "$work/one/jxl/$seed.jxl" 2> /dev/null
    convert-im6.q16 "$work/photo.ppm" -compress None "$work/plain.tif"
    tiffcp -c lzw "$work/plain.tif" "$work/one/tif/$seed.tif"
    convert-im6.q16 "$work/photo.ppm" "$work/one/gif/$seed.gif"
    seed=$((seed + 1))
done
"$make_png" "$work/in/png" "$count"
for format in jpg webp heic avif jxl tif gif; do
    i=0
    while [ "$i" -lt "$count" ]; do
        ln "$work/one/$format/$((i % seeds + 1)).$format" "$work/in/$format/$(printf 'p%03d' "$i").$format"
        i=$((i + 1))
    done
done
# The libpng floor reads a folder: one of a single file for each.
i=0
for file in "$work/in/png"/*; do
    mkdir -p "$work/in/png-alone/$i"
    ln "$file" "$work/in/png-alone/$i/"
    i=$((i + 1))
done
cat "$work/in"/*/* "$work/in/png-alone"/*/* > /dev/null 2>&1 || true

now() { date +%s.%N; }

median() {
    sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}

# Seconds of one run of "$@" into an empty output folder; the peak resident
# kilobytes and the processor seconds go to the file $work/peak.
timed() {
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    if ! /usr/bin/time -f '%M %U %S' -o "$work/peak" "$@" > /dev/null 2>&1; then
        echo "failed: $*" >&2
        return 1
    fi
    awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }'
}

# kelvane-batch on FORMAT's files with -j JOBS and the options that follow;
# on one processor for -j 1.
kelvane() {
    format=$1
    jobs=$2
    shift 2
    pin=
    [ "$jobs" = 1 ] && pin="taskset -c $cpu"
    # shellcheck disable=SC2086 # pin is a list of words or nothing
    timed $pin "${KELVANE:-$batch}" --settings "$work/absent.ini" -j "$jobs" "$@" "$work/in/$format" "$work/out"
}

# The shell command $2 (with {} for the input path and {o} for an output
# path) on each of FORMAT's files, one at a time on one processor or as
# many at once as there are processors.
per_file() {
    format=$1
    command=$2
    jobs=$3
    pin=
    [ "$jobs" = 1 ] && pin="taskset -c $cpu"
    script=$(printf '%s' "$command" | sed "s|{o}|$work/out/\$(basename \"\$1\")|g; s|{}|\"\$1\"|g")
    # shellcheck disable=SC2086
    timed $pin sh -c "ls -d '$work/in/$format'/* | xargs -P $jobs -I@ sh -c '$script' sh @"
}

# One side of a row in one round: appends "seconds peak_kilobytes
# processor_seconds" (or
# "failed" or "missing") to $work/rec-SIDE.
side_once() {
    side=$1
    need=$2
    what=$3
    jobs=$4
    rm -f "$work/peak"
    if [ "$need" != - ] && ! command -v "$need" > /dev/null; then
        echo missing >> "$work/rec-$side"
        return
    fi
    if seconds=$(eval "$(printf '%s' "$what" | sed "s/JOBS/$jobs/g")"); then
        awk -v s="$seconds" '{ print s, $1, $2 + $3 }' "$work/peak" >> "$work/rec-$side"
    else
        echo failed >> "$work/rec-$side"
    fi
}

# One side's line: its median time and peak memory, and for every side but
# Kelvane's the median of the rounds' ratios of Kelvane's time to its own;
# with JOBS 1, the same of processor time.
summarise() {
    name=$1
    side=$2
    jobs=$3
    if grep -q missing "$work/rec-$side"; then
        printf '    %-36s not installed\n' "$name"
        return
    fi
    if grep -q failed "$work/rec-$side"; then
        printf '    %-36s failed\n' "$name"
        return
    fi
    seconds=$(cut -d ' ' -f 1 "$work/rec-$side" | median)
    peak=$(cut -d ' ' -f 2 "$work/rec-$side" | sort -n | tail -1)
    megabytes=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    processor=
    if [ "$jobs" = 1 ]; then
        processor=$(cut -d ' ' -f 3 "$work/rec-$side" | median | awk '{ printf "  processor %7.3f s", $1 }')
    fi
    if [ "$side" = 0 ]; then
        printf '    %-36s %7.3f s%s  peak %7s MB\n' "$name" "$seconds" "$processor" "$megabytes"
        return
    fi
    ratio=$(paste -d ' ' "$work/rec-0" "$work/rec-$side" | awk '{ print $1 / $4 }' | median)
    of_processor=
    if [ "$jobs" = 1 ]; then
        of_processor=$(paste -d ' ' "$work/rec-0" "$work/rec-$side" | awk '{ print $3 / $6 }' | median |
            awk '{ printf " (processor %.2f)", $1 }')
    fi
    printf '    %-36s %7.3f s%s  peak %7s MB  Kelvane / this %.2f%s\n' "$name" "$seconds" "$processor" "$megabytes" \
        "$ratio" "$of_processor"
}

# A row: LABEL, then on standard input one line per side, Kelvane's first:
# NAME|COMMAND IT NEEDS (or -)|what runs it (kelvane ... or per_file ...,
# JOBS standing for the -j). Each -j takes RUNS rounds, every side in turn.
row() {
    label=$1
    grep -v '^$' > "$work/sides"
    for jobs in 1 "$processors"; do
        rm -f "$work"/rec-*
        round=0
        while [ "$round" -lt "$runs" ]; do
            side=0
            while IFS='|' read -r name need what; do
                side_once "$side" "$need" "$what" "$jobs" < /dev/null
                side=$((side + 1))
            done < "$work/sides"
            round=$((round + 1))
        done
        if [ "$jobs" = 1 ]; then
            echo "$label, -j 1 (one processor)"
        else
            echo "$label, -j $jobs (machine ceiling $machine_ceiling of $jobs)"
        fi
        side=0
        while IFS='|' read -r name need what; do
            summarise "$name" "$side" "$jobs"
            side=$((side + 1))
        done < "$work/sides"
    done
}

# The machine's ceiling: P one-thread processes at once, each on its own
# COUNT / P of the JPEG files, against one of them alone.
share=$(((count + processors - 1) / processors))
i=0
while [ "$i" -lt "$processors" ]; do
    mkdir -p "$work/share/$i"
    k=0
    while [ "$k" -lt "$share" ]; do
        ln "$work/one/jpg/$(((i + k) % seeds + 1)).jpg" "$work/share/$i/$k.jpg"
        k=$((k + 1))
    done
    i=$((i + 1))
done
shares_at_once() {
    rm -rf "$work/share-out"
    start=$(now)
    i=0
    pids=
    while [ "$i" -lt "$1" ]; do
        mkdir -p "$work/share-out/$i"
        "$batch" --settings "$work/absent.ini" -j 1 -f jpeg -s "$width" --fast "$work/share/$i" \
            "$work/share-out/$i" > /dev/null &
        pids="$pids $!"
        i=$((i + 1))
    done
    for pid in $pids; do wait "$pid"; done
    awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }'
}
round=0
rm -f "$work/ceilings"
while [ "$round" -lt "$runs" ]; do
    alone=$(shares_at_once 1)
    together=$(shares_at_once "$processors")
    awk -v p="$processors" -v a="$alone" -v t="$together" 'BEGIN { printf "%.1f\n", p * a / t }' >> "$work/ceilings"
    round=$((round + 1))
done
machine_ceiling=$(median < "$work/ceilings")

echo "$count files per task, median of $runs rounds; one core is processor $cpu; $processors processors"
echo "load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
jpeg="-f jpeg -s $width"
to_jpeg="cjpeg -quality 75 > {o}.jpg"
before=
[ -n "${BEFORE:-}" ] && before="before --exact|-|KELVANE=$BEFORE kelvane jpg JOBS $jpeg --exact
before --quick|-|KELVANE=$BEFORE kelvane jpg JOBS $jpeg --quick"
row "T1 JPEG 4000x3000 to JPEG $width wide" << SIDES
kelvane-batch --fast|-|kelvane jpg JOBS $jpeg --fast
kelvane-batch --exact|-|kelvane jpg JOBS $jpeg --exact
kelvane-batch --quick|-|kelvane jpg JOBS $jpeg --quick
$before
djpeg (the full-decode floor)|-|per_file jpg 'djpeg -outfile /dev/null {}' JOBS
djpeg -scale 1/4 (decoding alone)|-|per_file jpg 'djpeg -scale 1/4 -outfile /dev/null {}' JOBS
vipsthumbnail|vipsthumbnail|per_file jpg 'vipsthumbnail {} -s $width -o {o}.jpg[Q=75]' JOBS
vips resize|vips|per_file jpg 'vips resize {} {o}.jpg[Q=75] 0.2' JOBS
ImageMagick (jpeg:size)|convert-im6.q16|per_file jpg 'convert-im6.q16 -define jpeg:size=1600x1200 {} -resize ${width}x -quality 75 {o}.jpg' JOBS
SIDES
row "T3 PNG 2000x1500 to PNG level 6" << SIDES
kelvane-batch|-|kelvane png JOBS -f png --level 6
the libpng floor (png_libpng_folder)|-|per_file png-alone '$libpng {} $work/out' JOBS
GraphicsMagick|gm|per_file png 'gm convert {} -quality 65 {o}.png' JOBS
optipng -o1|optipng|per_file png 'optipng -quiet -o1 -out {o}.png {}' JOBS
SIDES
row "WebP 12 MP to JPEG $width wide" << SIDES
kelvane-batch --fast|-|kelvane webp JOBS $jpeg --fast
kelvane-batch --exact|-|kelvane webp JOBS $jpeg --exact
dwebp -resize + cjpeg|-|per_file webp 'dwebp -quiet -resize $width 0 -ppm {} -o - | $to_jpeg' JOBS
dwebp -resize (decoding alone)|-|per_file webp 'dwebp -quiet -resize $width 0 -ppm {} -o /dev/null' JOBS
vipsthumbnail|vipsthumbnail|per_file webp 'vipsthumbnail {} -s $width -o {o}.jpg[Q=75]' JOBS
SIDES
for format in heic avif jxl tif gif; do
    case $format in
    heic | avif) tool="heif-convert --quiet -q 75 {} {o}.jpg > /dev/null" ;;
    jxl) tool="djxl {} {o}.ppm --quiet 2> /dev/null && $to_jpeg < {o}.ppm" ;;
    tif) tool="tifftopnm {} 2> /dev/null | $to_jpeg" ;;
    gif) tool="giftopnm {} 2> /dev/null | $to_jpeg" ;;
    esac
    row "$format 12 MP to JPEG $width wide" << SIDES
kelvane-batch --fast|-|kelvane $format JOBS $jpeg --fast
the library's tool + cjpeg|-|per_file $format '$tool' JOBS
vipsthumbnail|vipsthumbnail|per_file $format 'vipsthumbnail {} -s $width -o {o}.jpg[Q=75]' JOBS
SIDES
done
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
