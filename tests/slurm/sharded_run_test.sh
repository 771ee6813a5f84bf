#!/bin/bash
# The Slurm example on a real one-node cluster started here: an array job of
# 4 tasks over a few hundred mixed files (colliding names, "+" names,
# numbered names, files that fail) into one shared output folder gives, name
# for name and byte for byte, what one unsharded run gives, and the tasks'
# counts add up to its counts.
#
# sharded_run_test.sh KELVANE_BATCH EXAMPLE_SCRIPT
set -eu
batch=$1
example=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/one_node_cluster.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-slurm.XXXXXX")
finish() {
  stop_cluster
  rm -rf "$work"
}
trap finish EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

start_cluster "$work/cluster" || exit 1

# kelvane-batch on the jobs' PATH, as on a cluster where it is installed.
mkdir -p "$work/bin"
ln -s "$batch" "$work/bin/kelvane-batch"
export PATH="$work/bin:$PATH"
settings="$work/kelvane.ini"  # absent: the defaults of a first start

# A picture of its own for each name: a small PPM turned into JPEG, BMP and
# PNG by independent tools and by kelvane-batch.
in="$work/in"
stage="$work/stage"
mkdir -p "$in" "$stage"
picture() {  # picture NAME: stage/NAME.ppm
  local width=$((4 + RANDOM % 12)) height=$((3 + RANDOM % 9))
  { printf 'P6\n%d %d\n255\n' "$width" "$height"; head -c $((width * height * 3)) /dev/urandom; } >"$stage/$1.ppm"
}
n=0
for i in $(seq 1 110); do
  base=$(printf 'IMG_%04d' "$i")
  picture "$base"
  cjpeg -quality 85 "$stage/$base.ppm" >"$in/$base.jpg"
  if [ $((i % 2)) -eq 0 ]; then
    picture "$base.b"
    cjpeg "$stage/$base.b.ppm" | djpeg -bmp >"$stage/$base.bmp"
  fi
  if [ $((i % 3)) -eq 0 ]; then
    picture "$base.c"
    cjpeg "$stage/$base.c.ppm" | djpeg -bmp >"$in/$base.bmp"
  fi
  if [ $((i % 5)) -eq 0 ]; then
    picture "$base+"
    cjpeg "$stage/$base+.ppm" >"$in/$base+.jpeg"
  fi
  if [ $((i % 9)) -eq 0 ]; then
    picture "$base.d"
    cjpeg "$stage/$base.d.ppm" >"$in/$(printf 'img_%04d' "$i").JPG"
  fi
done
for i in $(seq 1 12); do
  picture "p$i"
  cjpeg "$stage/p$i.ppm" | djpeg -bmp >"$stage/写真 $i.bmp"
  printf 'not a picture %d\n' "$i" >"$in/broken_$i.jpg"
done
: >"$in/empty.png"
# The staged BMPs become PNG inputs.
"$batch" --settings "$settings" --set OFmt=1 "$stage" "$in" >/dev/null
files=$(ls "$in" | wc -l)
[ "$files" -ge 250 ] || fail "only $files input files were made"

"$batch" --settings "$settings" --list "$in" >"$work/in.list"

# Runs one scenario: the reference run, then the array job of the example
# with the given --array.
scenario() {
  local name=$1 array=$2
  shift 2
  local whole="$work/$name.whole" shared="$work/$name.shared"
  mkdir -p "$whole" "$shared"
  # Names the runs meet on disk.
  for folder in "$whole" "$shared"; do
    printf 'old' >"$folder/IMG_0003.jpg"
    printf 'old' >"$folder/shot_0005.jpg"
  done
  local status=0
  "$batch" --settings "$settings" "$@" "$in" "$whole" >"$work/$name.summary" || status=$?
  [ "$status" -le 1 ] || fail "$name: the unsharded run exited $status"

  local job
  job=$(sbatch --parsable --array="$array" --chdir="$work" --output="$work/$name-%a.log" \
    "$example" "$work/in.list" "$in" "$shared" --settings "$settings" "$@") ||
    { fail "$name: sbatch refused the example"; return; }
  job=${job%%;*}
  wait_for "[ -z \"\$(squeue -h -j $job 2>/dev/null)\" ]" 600 || fail "$name: the array job did not end in 60 s"

  # Every task ran, on its own shard, with the unsharded run's status.
  local task tasks=0 inputs=0 outputs=0 line
  for task in 0 1 2 3; do
    line=$(scontrol -o show job "${job}_$task" 2>/dev/null) || { fail "$name: task $task unknown to Slurm"; continue; }
    case $line in
      *" ExitCode=$status:0 "*) ;;
      *) fail "$name: task $task: $(echo "$line" | grep -o 'JobState=[A-Z]* .*ExitCode=[0-9:]*' | cut -c1-80)" ;;
    esac
    tasks=$((tasks + 1))
    inputs=$((inputs + $(sed -n 's/^入力ファイル数  //p' "$work/$name-$task.log")))
    outputs=$((outputs + $(sed -n 's/^出力ファイル数  //p' "$work/$name-$task.log")))
  done
  [ "$tasks" -eq 4 ] || fail "$name: $tasks tasks of 4 ran"
  local expected
  expected=$(printf '入力ファイル数  %d\n出力ファイル数  %d\n' "$inputs" "$outputs")
  [ "$expected" = "$(cat "$work/$name.summary")" ] ||
    fail "$name: the tasks counted $inputs inputs and $outputs outputs; one run: $(tr '\n' ' ' <"$work/$name.summary")"

  local written
  written=$(ls "$whole" | wc -l)
  [ "$written" -ge 100 ] || fail "$name: the unsharded run wrote only $written files"
  diff -r "$whole" "$shared" >"$work/$name.diff" || fail "$name: the folders differ: $(head -c 300 "$work/$name.diff")"
  echo "$name: 4 tasks, $inputs inputs, $outputs outputs, $written files equal"
}

# The tasks side by side, as on a cluster; then one after another, so that
# a name decided in two shards would show whatever the timing.
scenario another-name 0-3 --set OFmt=2 --set Save=2 --set Quality=80
scenario another-name-serial 0-3%1 --set OFmt=2 --set Save=2 --set Quality=80
scenario numbered 0-3 --set OFmt=2 --set Save=0 --set SetName=1 --set PNum=4 --set SNum=1 --name-base shot_

if [ "$failed" -ne 0 ]; then
  echo "sharded Slurm run: FAILED"
  exit 1
fi
echo "sharded Slurm run: passed"
