#!/bin/bash
# Listing and converting folders of 1,000 and 10,000 small BMP files: the
# time per file must not grow with the folder. Prints the time per file of
# `kelvane-batch --list`, of `ls -l` on the same folder, and of a whole run.
#   bench/listing_scaling.sh [BUILD_DIR]
set -eu
build=${1:-build}
batch="$build/batch/kelvane-batch"
[ -x "$batch" ] || { echo "build $batch first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
settings="$work/k.ini"
"$batch" --save-settings "$settings" --set Save=1 >/dev/null

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N); awk "BEGIN { print $end - $start }"; }
per_file() { awk "BEGIN { print $1 * 1000000 / $2 }"; }

"$batch" --help >/dev/null
printf '%8s %14s %14s %14s\n' files "list us/file" "ls -l us/file" "run us/file"
for count in 1000 10000; do
  in="$work/in$count" out="$work/out$count"
  mkdir -p "$in" "$out"
  # One tiny 24-bit BMP, copied under many names.
  printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0%24s' '' | tr ' ' '\0' > "$in/seed"
  printf '\x10\x20\x30\0' >> "$in/seed"
  for ((i = 0; i < count; i++)); do cp "$in/seed" "$in/f$i.bmp"; done
  rm "$in/seed"
  list=$(seconds "$batch" --settings "$settings" --list "$in")
  ls_time=$(seconds ls -l "$in")
  run=$(seconds "$batch" --settings "$settings" "$in" "$out")
  printf '%8d %14.1f %14.1f %14.1f\n' "$count" "$(per_file "$list" "$count")" \
    "$(per_file "$ls_time" "$count")" "$(per_file "$run" "$count")"
done
