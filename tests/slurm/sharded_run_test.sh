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
# shellcheck source=tests/slurm/one_node_cluster.sh
. "$here/one_node_cluster.sh"
# shellcheck source=tests/support/mixed_folder.sh
. "$here/../support/mixed_folder.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-slurm.XXXXXX")
finish() {
  stop_cluster
  rm -rf "$work"
}
trap finish EXIT

# The summaries in English, whatever the machine's language.
export LC_ALL=C.UTF-8 LANGUAGE=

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

in="$work/in"
make_mixed_folder "$batch" "$settings" "$in" "$work/stage" 110
files=$(find "$in" -type f | wc -l)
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
  "$batch" --settings "$settings" "$@" "$in" "$whole" >"$work/$name.summary" 2>"$work/$name.err" || status=$?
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
    local task_inputs task_outputs
    task_inputs=$(sed -n 's/^Input files  \([0-9]*\)$/\1/p' "$work/$name-$task.log")
    task_outputs=$(sed -n 's/^Output files  \([0-9]*\)$/\1/p' "$work/$name-$task.log")
    if [ -z "$task_inputs" ] || [ -z "$task_outputs" ]; then
      fail "$name: task $task printed no summary: $(head -c 200 "$work/$name-$task.log")"
      continue
    fi
    inputs=$((inputs + task_inputs))
    outputs=$((outputs + task_outputs))
  done
  [ "$tasks" -eq 4 ] || fail "$name: $tasks tasks of 4 ran"
  local expected
  expected=$(printf 'Input files  %d\nOutput files  %d\n' "$inputs" "$outputs")
  [ "$expected" = "$(cat "$work/$name.summary")" ] ||
    fail "$name: the tasks counted $inputs inputs and $outputs outputs; one run: $(tr '\n' ' ' <"$work/$name.summary")"

  # The summed reports: --summary gives the one run's summary, failure lines
  # and status; jq, reading the same records, counts what --summary counted.
  local reports="$shared.reports" summary=0
  kelvane-batch --summary "$reports"/task-*.jsonl >"$work/$name.summed" 2>"$work/$name.summed.err" || summary=$?
  [ "$summary" -eq "$status" ] || fail "$name: --summary exited $summary, the run $status"
  cmp -s "$work/$name.summed" "$work/$name.summary" ||
    fail "$name: --summary printed $(tr '\n' ' ' <"$work/$name.summed")"
  diff <(sort "$work/$name.err") <(sort "$work/$name.summed.err") >"$work/$name.err.diff" ||
    fail "$name: --summary's failure lines differ from the run's: $(grep '^[<>]' "$work/$name.err.diff" | head -n 5)"
  local counted
  counted=$(jq -s -r '[length, (map(select(.status == "converted")) | length)] | @tsv' "$reports"/task-*.jsonl)
  [ "$counted" = "$(printf '%d\t%d' "$inputs" "$outputs")" ] || fail "$name: jq counts $counted in the reports"

  local written
  written=$(find "$whole" -type f | wc -l)
  [ "$written" -ge 100 ] || fail "$name: the unsharded run wrote only $written files"
  diff -r "$whole" "$shared" >"$work/$name.diff" || fail "$name: the folders differ: $(head -c 300 "$work/$name.diff")"
  echo "$name: 4 tasks, $inputs inputs, $outputs outputs, $written files equal"
}

# The tasks side by side, as on a cluster; then one after another, so that
# a name decided in two shards would show whatever the timing.
scenario another-name 0-3 --set OFmt=2 --set Save=2 --set Quality=80 || fail "another-name stopped early"
scenario another-name-serial 0-3%1 --set OFmt=2 --set Save=2 --set Quality=80 || fail "another-name-serial stopped early"
scenario numbered 0-3 --set OFmt=2 --set Save=0 --set SetName=1 --set PNum=4 --set SNum=1 --name-base shot_ ||
  fail "numbered stopped early"

if [ "$failed" -ne 0 ]; then
  echo "sharded Slurm run: FAILED"
  exit 1
fi
echo "sharded Slurm run: passed"
