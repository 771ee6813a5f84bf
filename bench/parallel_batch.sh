#!/bin/sh
# Speed-up of runs over several files at once, and their peak memory.
#
#   bench/parallel_batch.sh BUILD_DIR [COUNT]
#
# BUILD_DIR is a Release build with -DKELVANE_BUILD_BENCH=ON. Two tasks of
# COUNT files (default 40) each:
#   jpeg  photo-like 4000x3000 JPEGs (cjpeg -quality 90) shrunk to 800 wide
#         and written as JPEG quality 75;
#   png   photo-like 2000x1500 PNGs (libpng, level 6) written as PNG level 6.
# kelvane-batch runs each task with -j 1, 2, 4, 8 and one per processor, RUNS
# times (default 3) on a warm cache, each -j in turn; the best wall time and
# the largest peak resident memory (GNU time) of each are reported, with the
# speed-up over -j 1 (best against best, and the median of the rounds' own
# ratios), and the processor time (user and system) of the fastest run
# beside -j 1's: on a machine that others keep busy the wall times cannot
# show the speed-up, while a processor time that stays that of -j 1 shows
# that the workers do not slow each other down. Target: a
# speed-up of at least 0.8 times the files at once, up to the physical
# cores. BEFORE names another kelvane-batch (the one-file-at-a-time program)
# whose time for the same tasks is reported beside -j 1: -j 1 must be no
# slower. BEFORE_ARGS are passed to it as well, e.g. "-j 1" for a build that
# already converts several files at once by default.
#
# A virtual machine's processors may share physical cores with each other
# or with other guests, so each round also measures what the machine itself
# gives: J separate one-thread kelvane-batch processes started at once, each
# on its own SHARE files (default 8), against one of them alone. Nothing is
# shared between them and no worker waits for the last file, so J times
# alone over together is about the most a program could reach at -j J here
# (the "machine ceiling", median of the rounds). With COUNT files on J
# workers, whole files cap it further, to the ceiling times
# COUNT / (J * ceil(COUNT / J)) (the "bound").
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [COUNT]" >&2
    exit 2
fi
build=$1
count=${2:-40}
runs=${RUNS:-3}
share=${SHARE:-8}
if [ "$share" -lt 1 ] || [ "$share" -gt "$count" ]; then
    echo "SHARE must be 1 to COUNT ($count)" >&2
    exit 2
fi
batch=$build/batch/kelvane-batch
make_ppm=$build/bench/make_photo_ppm
make_png=$build/bench/make_png_batch
for tool in "$batch" "$make_ppm" "$make_png" ${BEFORE:+"$BEFORE"}; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool (build with -DKELVANE_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done
for command in cjpeg /usr/bin/time nproc lscpu; do
    if ! command -v "$command" > /dev/null; then
        echo "missing $command (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
processors=$(nproc)
# Physical cores: distinct (socket, core) pairs.
cores=$(lscpu -p=SOCKET,CORE | grep -v '^#' | sort -u | wc -l)

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-parallel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/jpeg" "$work/png" "$work/out"
i=0
while [ "$i" -lt "$count" ]; do
    "$make_ppm" 4000 3000 "$((i + 1))" | cjpeg -quality 90 > "$work/jpeg/$(printf 'photo%03d.jpg' "$i")"
    i=$((i + 1))
done
"$make_png" "$work/png" "$count"
cat "$work/jpeg"/* "$work/png"/* > /dev/null

# Folders shares/TASK/K (K = 1 to the largest -j) of SHARE of the task's
# files each, taken in turn from the (K-1)*SHARE-th on, as hard links.
most_jobs=$((processors > 8 ? processors : 8))
for folder in jpeg png; do
    k=1
    while [ "$k" -le "$most_jobs" ]; do
        mkdir -p "$work/shares/$folder/$k"
        ls "$work/$folder" | awk -v from="$(((k - 1) * share))" -v n="$share" -v count="$count" \
            '{ name[NR - 1] = $0 } END { for (i = 0; i < n; i++) print name[(from + i) % count] }' |
            while read -r name; do ln "$work/$folder/$name" "$work/shares/$folder/$k/"; done
        k=$((k + 1))
    done
done

now() { date +%s.%N; }

# One run of "$@" into an empty folder: appends "seconds peak_kilobytes
# processor_seconds" to the file named first.
measure_once() {
    record=$1
    shift
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now)
    if ! /usr/bin/time -f '%M %U %S' -o "$work/usage" "$@" > /dev/null; then
        echo "failed: $*" >&2
        exit 1
    fi
    end=$(now)
    written=$(find "$work/out" -type f | wc -l)
    if [ "$written" -ne "$count" ]; then
        echo "wrote $written of $count files: $*" >&2
        exit 1
    fi
    read -r rss user system < "$work/usage"
    awk -v s="$start" -v e="$end" -v m="$rss" -v u="$user" -v y="$system" \
        'BEGIN { print e - s, m, u + y }' >> "$record"
}

# "best_seconds peak_kilobytes processor_seconds" of a record: the fastest
# run, its processor time, and the largest peak of all.
best_of() {
    awk 'NR == 1 || $1 < best { best = $1; processor = $3 }
         $2 > peak { peak = $2 }
         END { print best, peak, processor }' "$1"
}

# The median of a file of numbers, one per line.
median_of() {
    sort -n "$1" | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}

# The median over the rounds of -j 1's time over that of -j "$1" in the same
# round: a speed-up that the drift of a shared machine between rounds does
# not move.
median_speedup() {
    paste -d ' ' "$work/record-1" "$work/record-$1" | awk '{ print $1 / $4 }' > "$work/ratios"
    median_of "$work/ratios"
}

# Seconds taken by "$1" one-thread processes started at once, process K
# converting share K of the task in "$folder" with the options that follow.
shares_at_once() {
    group=$1
    shift
    rm -rf "$work/shares-out"
    k=1
    while [ "$k" -le "$group" ]; do
        mkdir -p "$work/shares-out/$k"
        k=$((k + 1))
    done
    pids=
    start=$(now)
    k=1
    while [ "$k" -le "$group" ]; do
        "$batch" --settings "$work/absent.ini" -j 1 "$@" "$work/shares/$folder/$k" "$work/shares-out/$k" > /dev/null &
        pids="$pids $!"
        k=$((k + 1))
    done
    for pid in $pids; do
        if ! wait "$pid"; then
            echo "failed: a share of $folder" >&2
            exit 1
        fi
    done
    end=$(now)
    written=$(find "$work/shares-out" -type f | wc -l)
    if [ "$written" -ne $((group * share)) ]; then
        echo "wrote $written of $((group * share)) files of $folder shares" >&2
        exit 1
    fi
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

# One round of the machine's ceiling: one share alone, then J at once for
# each J; appends J times alone over together to record-ceiling-J.
ceiling_round() {
    alone=$(shares_at_once 1 "$@")
    for group_size in 2 4 8 "$processors"; do
        together=$(shares_at_once "$group_size" "$@")
        awk -v j="$group_size" -v a="$alone" -v t="$together" 'BEGIN { print j * a / t }' \
            >> "$work/record-ceiling-$group_size"
    done
}

# The runs of every -j go round by round, one of each in turn, so that a
# slow spell of a shared machine falls on all of them alike rather than on
# whichever ran then.
task() {
    name=$1
    folder=$2
    shift 2
    echo "$name: $count files, best of $runs runs; $processors processors, $cores physical cores"
    rm -f "$work"/record-*
    i=0
    while [ "$i" -lt "$runs" ]; do
        if [ -n "${BEFORE:-}" ]; then
            # shellcheck disable=SC2086 # BEFORE_ARGS is a list of words
            measure_once "$work/record-before" "$BEFORE" --settings "$work/absent.ini" ${BEFORE_ARGS:-} "$@" \
                "$work/$folder" "$work/out"
        fi
        for jobs in 1 2 4 8 "$processors"; do
            measure_once "$work/record-$jobs" "$batch" --settings "$work/absent.ini" -j "$jobs" "$@" \
                "$work/$folder" "$work/out"
        done
        ceiling_round "$@"
        i=$((i + 1))
    done
    if [ -n "${BEFORE:-}" ]; then
        before=$(best_of "$work/record-before")
        echo "$before" | awk '{ printf "  before   %8.3f s  peak %7.0f MB  processor %7.3f s\n", $1, $2 / 1024, $3 }'
    fi
    one=
    one_processor=
    for jobs in 1 2 4 8 "$processors"; do
        result=$(best_of "$work/record-$jobs")
        if [ -z "$one" ]; then
            one=$(echo "$result" | awk '{ print $1 }')
            one_processor=$(echo "$result" | awk '{ print $3 }')
        fi
        median=$(median_speedup "$jobs")
        ceiling=0
        if [ -f "$work/record-ceiling-$jobs" ]; then
            ceiling=$(median_of "$work/record-ceiling-$jobs")
        fi
        echo "$result" | awk -v j="$jobs" -v one="$one" -v op="$one_processor" -v cores="$cores" -v n="$count" \
            -v median="$median" -v ceiling="$ceiling" '{
            speedup = one / $1
            target = 0.8 * (j < cores ? j : cores)
            verdict = (speedup >= target) ? "ok" : "BELOW"
            printf "  -j %-3d  %8.3f s  %6.2f files/s  speed-up %5.2f (target %5.2f %s; round by round %5.2f)  peak %7.0f MB  processor %7.3f s (%.2f of -j 1)\n",
                   j, $1, n / $1, speedup, target, verdict, median, $2 / 1024, $3, $3 / op
            if (ceiling > 0) {
                rounds = int((n + j - 1) / j)
                printf "          machine ceiling %5.2f, with %d files in rounds of %d: bound %5.2f\n",
                       ceiling, n, j, ceiling * n / (j * rounds)
            }
        }'
    done
    if [ -n "${BEFORE:-}" ]; then
        echo "$before $one" | awk '{ printf "  -j 1 against before: %.3f (target <= 1.00 within noise)\n", $4 / $1 }'
    fi
}

task "JPEG 4000x3000 -> 800 wide -> JPEG q75" jpeg --set OFmt=2 --set Quality=75 --set Resize=1 --set Size=800
task "PNG 2000x1500 -> PNG level 6" png --set OFmt=1 --set Level=6
