#!/bin/sh
# WebP, AVIF and JPEG XL output at their default settings beside the
# formats' own tools at the same settings (cwebp -q 75, avifenc, cjxl
# -d 1 -e 7):
#
#   bench/writers_batch.sh BUILD_DIR [COUNT] [WIDTH HEIGHT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. COUNT
# photo-like pictures (default 40) of WIDTH x HEIGHT (default 4000 x 3000,
# 12 megapixels) are made by make_photo_ppm and stored as PNG without colour
# chunks by ppm_to_png. Each format (FORMATS, default "webp avif jxl") is
# written file by file by kelvane-batch -j 1 and by its tool in turn, both on
# one processor (taskset; CORE, default 0, names it), so that what others
# run on the machine meanwhile weighs on both alike; then by kelvane-batch
# -j JOBS and by the tool run JOBS at once (xargs -P), JOBS by default the
# number of processors. Reported per format: the total bytes of both and how
# many files are byte for byte the same, the SSIM of the first file's
# decoded output to its input for both, and the times with their ratio
# (kelvane over tool). Last come the speed-ups of the JOBS runs over the
# one-core runs: the tool's runs are separate one-thread processes that
# share nothing, so their speed-up is the machine's ceiling for JOBS at once
# (at most JOBS, and at most COUNT / ceil(COUNT / JOBS) for whole files).
set -eu

if [ $# -ne 1 ] && [ $# -ne 2 ] && [ $# -ne 4 ]; then
    echo "usage: $0 BUILD_DIR [COUNT] [WIDTH HEIGHT]" >&2
    exit 2
fi
build=$1
count=${2:-40}
width=${3:-4000}
height=${4:-3000}
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
ssim=$build/bench/ssim_png
to_png=$build/bench/ppm_to_png
for tool in "$batch" "$make_ppm" "$ssim" "$to_png"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in cwebp dwebp avifenc avifdec cjxl djxl taskset nproc; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
processors=$(nproc)
jobs=${JOBS:-$processors}
core=${CORE:-0}  # the processor of the one-core runs

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-writers-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
mkdir "$work/in"
i=0
while [ "$i" -lt "$count" ]; do
    "$make_ppm" "$width" "$height" "$((i + 1))" | "$to_png" "$work/in/$(printf 'photo%03d.png' "$i")"
    i=$((i + 1))
done
cat "$work/in"/* > /dev/null
first=$(ls "$work/in" | head -n 1)

now() { date +%s.%N; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.2f", e - s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
sum() { awk -v t="$1" -v s="$2" -v e="$3" 'BEGIN { printf "%.2f", t + e - s }'; }

# The tool on every input: tool_all FORMAT JOBS, into $work/tool.
tool_all() {
    rm -rf "$work/tool" && mkdir "$work/tool"
    ls "$work/in" | sed 's/\.png$//' | xargs -P "$2" -I NAME sh -c "$(tool_command "$1")"
}
tool_command() {
    case $1 in
        webp) echo "cwebp -quiet -q 75 '$work/in/NAME.png' -o '$work/tool/NAME.webp'" ;;
        avif) echo "avifenc -j 1 '$work/in/NAME.png' '$work/tool/NAME.avif' > /dev/null" ;;
        jxl) echo "cjxl --num_threads=1 -d 1 -e 7 '$work/in/NAME.png' '$work/tool/NAME.jxl' 2> /dev/null" ;;
    esac
}
ours_all() {
    rm -rf "$work/ours" && mkdir "$work/ours"
    "$batch" --settings /dev/null --quiet -f "$1" -j "$2" "$work/in" "$work/ours"
}
decode() {
    case $1 in
        webp) dwebp -quiet "$2" -o "$3" ;;
        avif) avifdec "$2" "$3" > /dev/null ;;
        jxl) djxl "$2" "$3" > /dev/null 2>&1 ;;
    esac
}
total_bytes() { cat "$1"/* | wc -c; }

printf 'COUNT %s pictures of %sx%s, %s processors, JOBS %s\n' "$count" "$width" "$height" "$processors" "$jobs"
printf '%-5s %14s %14s %9s %9s %9s %9s %9s %7s %9s %9s %7s %7s %7s\n' format kelvane_bytes tool_bytes same \
    ssim_k ssim_t one_k_s one_t_s ratio all_k_s all_t_s ratio up_k ceiling
for format in ${FORMATS:-webp avif jxl}; do
    # File by file, kelvane then the tool on the same file, so that the
    # load others put on the machine meanwhile falls on both alike.
    rm -rf "$work/ours" "$work/tool" && mkdir "$work/ours" "$work/tool"
    one_k=0
    one_t=0
    for input in "$work/in"/*.png; do
        file=$(basename "$input")
        echo "$file" > "$work/one.list"
        start=$(now)
        taskset -c "$core" "$batch" --settings /dev/null --quiet -f "$format" -j 1 --files-from "$work/one.list" \
            "$work/in" "$work/ours"
        end=$(now)
        one_k=$(sum "$one_k" "$start" "$end")
        start=$(now)
        echo "${file%.png}" | taskset -c "$core" xargs -I NAME sh -c "$(tool_command "$format")"
        end=$(now)
        one_t=$(sum "$one_t" "$start" "$end")
    done
    same=0
    for file in "$work/ours"/*; do
        cmp -s "$file" "$work/tool/$(basename "$file")" && same=$((same + 1))
    done
    ours_bytes=$(total_bytes "$work/ours")
    tool_bytes=$(total_bytes "$work/tool")
    name=${first%.png}.$format
    decode "$format" "$work/ours/$name" "$work/ours.png"
    decode "$format" "$work/tool/$name" "$work/tool.png"
    ssim_k=$("$ssim" "$work/in/$first" "$work/ours.png")
    ssim_t=$("$ssim" "$work/in/$first" "$work/tool.png")

    start=$(now)
    ours_all "$format" "$jobs"
    end=$(now)
    all_k=$(seconds "$start" "$end")
    start=$(now)
    tool_all "$format" "$jobs"
    end=$(now)
    all_t=$(seconds "$start" "$end")
    printf '%-5s %14s %14s %5s/%-3s %9s %9s %9s %9s %7.3f %9s %9s %7.3f %7.2f %7.2f\n' "$format" "$ours_bytes" \
        "$tool_bytes" "$same" "$count" "$ssim_k" "$ssim_t" "$one_k" "$one_t" "$(ratio "$one_k" "$one_t")" \
        "$all_k" "$all_t" "$(ratio "$all_k" "$all_t")" "$(ratio "$one_k" "$all_k")" "$(ratio "$one_t" "$all_t")"
done
