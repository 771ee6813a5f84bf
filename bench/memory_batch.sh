#!/bin/sh
# Peak memory of the conversions whose memory grows with the files in
# flight, and the time of AVIF against libheif alone, each against its
# target:
#   T2, JPEG -> JPEG (quality 75, no shrink) of T2_FILES 12-megapixel files
#     (default 40, cjpeg -quality 90) at -j 1 and at -j JOBS: peak resident
#     memory at -j JOBS at most 300 MB;
#   HEIC -> JPEG 800 wide at -j JOBS (default: every processor), FILES
#     12-megapixel files (default 30): peak resident memory at most 600 MB,
#     by the default shrink and by the on-load one (--fast), beside the
#     peak of libheif alone decoding one of them (bench/heif_decode_floor);
#     and again under a memory limit that leaves the run a budget of 600 MB
#     (RLIMIT_DATA 1200 MB, the budget being half of it), with what that
#     costs in time;
#   JXL -> JPEG at -j 1: peak resident memory beyond the program's own
#     (kelvane-batch converting a 16 x 16 JPEG XL file, its reader and
#     libjxl loaded) at most 2 x the decoded picture (4000 x 3000 x 3
#     bytes), beside libjxl alone decoding the file into its caller's buffer
#     (bench/jxl_decode_floor, beyond its own peak for the 16 x 16 file);
#   AVIF -> JPEG 800 wide at -j JOBS: processor time (user + system) at most
#     1.0 x libheif's decoding of the same files as JOBS processes
#     (bench/heif_decode_floor, xargs -P), wall time beside it, and the
#     machine's ceiling: JOBS one-processor floors, each on its share of the
#     files, against one of them alone; and the best wall times of both,
#     beside Kelvane at -j 1 and libheif's decoding in one process, whose
#     ratio to the JOBS processes is another ceiling for that decoder;
#   a second stop (SIGINT twice) two seconds into a progressive JPEG of
#     30000 x 30000 pixels (let through with PixPerByte=0), converted to PNG
#     and to JPEG row by row: the program ends at most one second after the
#     second signal, and leaves nothing in the output folder;
#   a mixed folder (JPEG, progressive JPEG, PNG, HEIC, JPEG XL, WebP and
#     JPEG 2000, two of each) -> BMP under KELVANE_MEMORY_LIMIT=400M (a
#     budget of 200 MB, each file charged more than half of it), at -j 1
#     and -j JOBS: the same outputs, and the peak resident memory of -j JOBS
#     within the limit.
#
#   bench/memory_batch.sh BUILD_DIR
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. Times are the
# best of RUNS (default 3) on a warm cache; ratios the median of the ratios
# of RUNS rounds, each side in turn (on a shared machine the processor
# times say more than the wall times). With BEFORE naming another
# kelvane-batch, the JXL and AVIF outputs of both are compared byte for byte,
# and its HEIC peak and AVIF times are reported beside, from the same rounds.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$1
runs=${RUNS:-3}
files=${FILES:-30}
t2_files=${T2_FILES:-40}
jobs=${JOBS:-$(nproc)}
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
floor=$build/bench/heif_decode_floor
jxl_floor=$build/bench/jxl_decode_floor
make_bomb=$build/bench/make_bomb
for tool in "$batch" "$make_ppm" "$floor" "$jxl_floor" "$make_bomb"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in heif-enc cjxl cjpeg cwebp opj_compress convert-im6.q16 taskset prlimit /usr/bin/time; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-memory-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/heic" "$work/avif" "$work/jxl" "$work/jpeg" "$work/tiny" "$work/tiny-jxl" "$work/bomb" "$work/mixed" "$work/out"
"$make_bomb" > "$work/bomb/bomb.jpg"
"$make_ppm" 4000 3000 1 > "$work/photo.ppm"
convert-im6.q16 "$work/photo.ppm" "$work/photo.png"
heif-enc -q 80 "$work/photo.png" -o "$work/photo.heic" > /dev/null
# Debian's AV1 encoder asserts on 4:2:0 through heif-enc.
heif-enc -A -p chroma=422 -q 60 "$work/photo.png" -o "$work/photo.avif" > /dev/null
cjxl --quiet -d 1 "$work/photo.png" "$work/jxl/photo.jxl" 2> /dev/null
convert-im6.q16 -size 16x16 xc:gray "$work/tiny/tiny.png"
cjxl --quiet -d 1 "$work/tiny/tiny.png" "$work/tiny-jxl/tiny.jxl" 2> /dev/null
for copy in 1 2; do
    cjpeg -quality 85 "$work/photo.ppm" > "$work/mixed/a$copy.jpg"
    cjpeg -quality 85 -progressive "$work/photo.ppm" > "$work/mixed/b$copy.jpg"
    cp "$work/photo.png" "$work/mixed/c$copy.png"
    cp "$work/photo.heic" "$work/mixed/d$copy.heic"
    cp "$work/jxl/photo.jxl" "$work/mixed/e$copy.jxl"
    cwebp -quiet -q 80 "$work/photo.png" -o "$work/mixed/f$copy.webp"
    opj_compress -i "$work/photo.ppm" -r 20 -o "$work/mixed/g$copy.jp2" > /dev/null
done
i=1
while [ "$i" -le "$files" ]; do
    cp "$work/photo.heic" "$work/heic/photo$i.heic"
    cp "$work/photo.avif" "$work/avif/photo$i.avif"
    i=$((i + 1))
done
i=1
while [ "$i" -le "$t2_files" ]; do
    "$make_ppm" 4000 3000 "$i" | cjpeg -quality 90 > "$work/jpeg/photo$i.jpg"
    i=$((i + 1))
done

now() { date +%s.%N; }

# Peak resident memory in MB of the command's arguments.
peak_mb() {
    /usr/bin/time -f '%M' -o "$work/peak" "$@" > /dev/null 2>&1
    awk '{ printf "%.1f", $1 / 1024 }' "$work/peak"
}

median() {
    sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}

# "processor_seconds wall_seconds peak_kilobytes" of the shell commands in
# $1, into an empty output folder; peak is the largest process's.
measured() {
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f '%U %S %e %M' -o "$work/time" sh -c "$1" > /dev/null 2>&1
    awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$work/time"
}

# The best time of RUNS runs of the shell commands in $1.
best_of() {
    best=
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -rf "$work/out" && mkdir "$work/out"
        start=$(now)
        sh -c "$1"
        end=$(now)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
        i=$((i + 1))
    done
    echo "$best"
}

settings="--settings $work/none.ini --set OFmt=2"
rm -rf "$work/out" && mkdir "$work/out"
heic=$(peak_mb "$batch" $settings -j "$jobs" --size 800 "$work/heic" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
heic_fast=$(peak_mb "$batch" $settings -j "$jobs" --size 800 --fast "$work/heic" "$work/out")
heic_floor=$(peak_mb "$floor" "$work/photo.heic")
if [ -n "${BEFORE:-}" ]; then
    rm -rf "$work/out" && mkdir "$work/out"
    heic_before=$(peak_mb "$BEFORE" $settings -j "$jobs" --size 800 "$work/heic" "$work/out")
fi
heic_free=$(best_of "'$batch' $settings -j $jobs --size 800 '$work/heic' '$work/out' > /dev/null")
limited="prlimit --data=$((1200 * 1024 * 1024)) '$batch' $settings -j $jobs --size 800 '$work/heic' '$work/out'"
heic_limited=$(best_of "$limited > /dev/null")
rm -rf "$work/out" && mkdir "$work/out"
heic_limited_peak=$(sh -c "/usr/bin/time -f '%M' -o '$work/peak' $limited > /dev/null 2>&1; awk '{ printf \"%.1f\", \$1 / 1024 }' '$work/peak'")
heic_limited_done=$(ls "$work/out" | wc -l)
rm -rf "$work/out" && mkdir "$work/out"
t2_one=$(peak_mb "$batch" $settings -j 1 "$work/jpeg" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
t2_many=$(peak_mb "$batch" $settings -j "$jobs" "$work/jpeg" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
jxl=$(peak_mb "$batch" $settings -j 1 "$work/jxl" "$work/out")
mkdir -p "$work/kept/jxl" && cp "$work/out/"* "$work/kept/jxl/"
rm -rf "$work/out" && mkdir "$work/out"
tiny=$(peak_mb "$batch" $settings -j 1 "$work/tiny" "$work/out")
rm -rf "$work/out" && mkdir "$work/out"
tiny_jxl=$(peak_mb "$batch" $settings -j 1 "$work/tiny-jxl" "$work/out")
jxl_floor_peak=$(peak_mb "$jxl_floor" "$work/jxl/photo.jxl")
jxl_floor_tiny=$(peak_mb "$jxl_floor" "$work/tiny-jxl/tiny.jxl")
avif=$(best_of "'$batch' $settings -j $jobs --size 800 '$work/avif' '$work/out' > /dev/null")
mkdir -p "$work/kept/avif" && cp "$work/out/"* "$work/kept/avif/"
avif_one=$(best_of "'$batch' $settings -j 1 --size 800 '$work/avif' '$work/out' > /dev/null")
avif_floor=$(best_of "ls '$work'/avif/*.avif | xargs -P $jobs -n 1 '$floor'")
avif_floor_one=$(best_of "'$floor' '$work'/avif/*.avif")
same=
if [ -n "${BEFORE:-}" ]; then
    same=0
    total=0
    for kind in jxl avif; do
        rm -rf "$work/out" && mkdir "$work/out"
        size=
        [ "$kind" = avif ] && size="--size 800"
        "$BEFORE" $settings -j "$jobs" $size "$work/$kind" "$work/out" > /dev/null
        for file in "$work/kept/$kind/"*; do
            total=$((total + 1))
            if cmp -s "$file" "$work/out/$(basename "$file")"; then same=$((same + 1)); fi
        done
    done
fi
# AVIF: Kelvane and the floor in turn, RUNS rounds.
: > "$work/avif-rounds"
round=0
while [ "$round" -lt "$runs" ]; do
    k=$(measured "'$batch' $settings -j $jobs --size 800 '$work/avif' '$work/out'")
    f=$(measured "ls '$work'/avif/*.avif | xargs -P $jobs -n 1 '$floor'")
    echo "$k $f" >> "$work/avif-rounds"
    if [ -n "${BEFORE:-}" ]; then
        b=$(measured "'$BEFORE' $settings -j $jobs --size 800 '$work/avif' '$work/out'")
        echo "$b $f" >> "$work/avif-before"
    fi
    round=$((round + 1))
done
avif_cpu=$(awk '{ print $1 / $4 }' "$work/avif-rounds" | median)
avif_wall=$(awk '{ print $2 / $5 }' "$work/avif-rounds" | median)
avif_k=$(awk '{ print $1, $2, $3 }' "$work/avif-rounds" | sort -n | awk 'NR == 1')
avif_f=$(awk '{ print $4, $5, $6 }' "$work/avif-rounds" | sort -n | awk 'NR == 1')
avif_peak=$(awk '{ print $3 }' "$work/avif-rounds" | sort -n | tail -1)
# The ceiling: JOBS floors on one processor each, each on its share of the
# files, against one of them alone.
mkdir "$work/shares"
i=0
for file in "$work"/avif/*.avif; do
    echo "$file" >> "$work/shares/$((i % jobs))"
    i=$((i + 1))
done
alone=$(best_of "taskset -c 0 xargs -n 1 '$floor' < '$work/shares/0'")
together=$(best_of "c=0; for list in '$work'/shares/*; do taskset -c \$c xargs -n 1 '$floor' < \$list & c=\$((c + 1)); done; wait")
# Seconds from the second signal to the end of a run to format $1, and
# the number of files it left in the output folder.
stop_time() {
    rm -rf "$work/out" && mkdir "$work/out"
    "$batch" $settings --set PixPerByte=0 -f "$1" "$work/bomb" "$work/out" > /dev/null 2>&1 &
    pid=$!
    sleep 2
    kill -INT "$pid"
    sleep 0.1
    signalled=$(now)
    kill -INT "$pid"
    wait "$pid" || true
    awk -v s="$signalled" -v e="$(now)" -v l="$(ls -A "$work/out" | wc -l)" 'BEGIN { print e - s, l }'
}
stop_png=$(stop_time png)
stop_jpeg=$(stop_time jpeg)

mkdir -p "$work/mixed1" "$work/mixedN"
mixed_one=$(peak_mb env KELVANE_MEMORY_LIMIT=400M "$batch" $settings -f bmp -j 1 "$work/mixed" "$work/mixed1")
mixed_many=$(peak_mb env KELVANE_MEMORY_LIMIT=400M "$batch" $settings -f bmp -j "$jobs" "$work/mixed" "$work/mixedN")
mixed_same=$(diff -r "$work/mixed1" "$work/mixedN" > /dev/null && echo "the same outputs" || echo "outputs DIFFER")
mixed_count=$(find "$work/mixedN" -type f | wc -l)

echo "4000 x 3000 pictures; $files files at -j $jobs ($(nproc) processors)"
awk -v o="$t2_one" -v m="$t2_many" -v n="$t2_files" -v j="$jobs" 'BEGIN {
    printf "T2 JPEG -> JPEG, %d files  -j 1 peak %7.1f MB   -j %d peak %7.1f MB   target 300 MB    %s\n",
           n, o, j, m, m <= 300 ? "met" : "NOT met" }'
awk -v m="$heic" 'BEGIN { printf "HEIC -> JPEG 800  -j many  peak %7.1f MB   target 600 MB    %s\n", m, m <= 600 ? "met" : "NOT met" }'
awk -v m="$heic_fast" 'BEGIN { printf "   by the on-load shrink (--fast): peak %7.1f MB   %s\n", m, m <= 600 ? "met" : "NOT met" }'
[ -n "${BEFORE:-}" ] && awk -v m="$heic_before" 'BEGIN { printf "   BEFORE: peak %7.1f MB\n", m }'
awk -v f="$heic_floor" -v j="$jobs" 'BEGIN { printf "   libheif alone decoding one file peaks at %.1f MB (%d at once: %.1f MB)\n", f, j, f * j }'
awk -v m="$heic_limited_peak" -v a="$heic_free" -v b="$heic_limited" -v n="$heic_limited_done" -v t="$files" \
    'BEGIN { printf "   with a budget of 600 MB (RLIMIT_DATA 1200 MB): peak %.1f MB, %d of %d files, %.3f s against %.3f s unbounded: %.2f x the time   %s\n",
             m, n, t, b, a, b / a, m <= 600 && n == t ? "met" : "NOT met" }'
awk -v m="$jxl" -v t="$tiny_jxl" -v p="$tiny" 'BEGIN { d = 4000 * 3000 * 3 / 1048576; r = (m - t) / d;
    printf "JXL -> JPEG   -j 1     peak %7.1f MB (program %.1f MB): %.2f x the decoded %.1f MB   target 2.0 x   %s\n",
           m, t, r, d, r <= 2 ? "met" : "NOT met";
    printf "   beyond the program converting a 16 x 16 PNG (%.1f MB, no JPEG XL reader loaded): %.2f x\n", p, (m - p) / d }'
awk -v f="$jxl_floor_peak" -v t="$jxl_floor_tiny" 'BEGIN { d = 4000 * 3000 * 3 / 1048576;
    printf "   libjxl alone decoding it into its caller'"'"'s buffer peaks at %.1f MB (%.1f MB for 16 x 16): %.2f x\n",
           f, t, (f - t) / d }'
awk -v k="$avif" -v f="$avif_floor" -v j="$jobs" -v k1="$avif_one" -v f1="$avif_floor_one" 'BEGIN { r = k / f;
    printf "AVIF -> JPEG 800 -j %d  %.3f s against libheif alone as %d processes %.3f s: %.3f x   target 1.0 x   %s\n",
           j, k, j, f, r, r <= 1 ? "met" : "NOT met";
    printf "   -j 1 %.3f s (%.2f x faster at -j %d); libheif alone in one process %.3f s: the machine'"'"'s ceiling %.2f x\n",
           k1, k1 / k, j, f1, f1 / f }'
if [ -n "$same" ]; then
    echo "JXL and AVIF outputs byte for byte those of $BEFORE: $same of $total"
fi
echo "$avif_k $avif_f $avif_cpu $avif_wall $avif_peak" | awk '{
    printf "AVIF -> JPEG 800 -j many  processor %.3f s against libheif alone %.3f s: %.3f x   target 1.0 x   %s\n", $1, $4, $7, $7 <= 1 ? "met" : "NOT met"
    printf "   wall %.3f s against %.3f s: %.3f x; peak %.1f MB (libheif alone: %.1f MB a process)\n", $2, $5, $8, $9 / 1024, $6 / 1024 }'
if [ -n "${BEFORE:-}" ]; then
    before_cpu=$(awk '{ print $1 / $4 }' "$work/avif-before" | median)
    before_wall=$(awk '{ print $2 / $5 }' "$work/avif-before" | median)
    before_peak=$(awk '{ print $3 }' "$work/avif-before" | sort -n | tail -1)
    awk -v c="$before_cpu" -v w="$before_wall" -v p="$before_peak" 'BEGIN {
        printf "   BEFORE: processor %.3f x, wall %.3f x the floor; peak %.1f MB\n", c, w, p / 1024 }'
fi
awk -v a="$alone" -v t="$together" -v j="$jobs" 'BEGIN { printf "   the machine'"'"'s ceiling: %d one-processor floors at once %.2f x faster than one alone (of %d)\n", j, j * a / t, j }'
for row in "PNG $stop_png" "JPEG $stop_jpeg"; do
    echo "$row" | awk '{ printf "a second stop 2 s into a 30000 x 30000 progressive JPEG to %s: ended %.3f s after the signal, %d files left   target 1 s, none   %s\n",
        $1, $2, $3, $2 <= 1 && $3 == 0 ? "met" : "NOT met" }'
done
awk -v o="$mixed_one" -v m="$mixed_many" -v j="$jobs" -v n="$mixed_count" -v same="$mixed_same" 'BEGIN {
    printf "mixed 14 -> BMP under a 400 MB limit (budget 200 MB): -j 1 peak %.1f MB, -j %d peak %.1f MB (%.2f x the limit), %d converted, %s   target within the limit   %s\n",
           o, j, m, m / 400, n, same, m <= 400 && same == "the same outputs" && n == 14 ? "met" : "NOT met" }'
