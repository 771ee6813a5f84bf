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
  counted=$(jq -s -r 'map(select(.status)) | [length, (map(select(.status == "converted")) | length)] | @tsv' "$reports"/task-*.jsonl)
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

# The faults of a cluster, each task's shard holding three large pictures,
# one after another in its list, so that the test acts while they convert
# (the lock file beside the report names the first once started): task 1 cancelled (scancel: SIGTERM), task 2 killed
# (SIGKILL, as OOM or a lost node), task 3 started a second time while it
# runs (suspended meanwhile, so that it is still running). Tasks 1 and 2
# are run again one by one as the README says, with the default Save=2;
# one report removed before --summary. Each ends with one run's folder.
faults() {
  local name=faults whole="$work/faults.whole" shared="$work/faults.shared" reports="$work/faults.shared.reports"
  local options=(--settings "$settings" --set OFmt=2) k status=0
  mkdir -p "$whole" "$shared"
  for k in 2 2 2 3 3 3 4 4 4; do
    big_picture_in_shard "$batch" "$settings" "$in" "$work/stage" "$k" 4 ||
      { fail "$name: no large picture for shard $k/4"; return; }
  done
  "$batch" --settings "$settings" --list "$in" >"$work/faults.list"
  "$batch" "${options[@]}" "$in" "$whole" >"$work/$name.summary" 2>"$work/$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: the unsharded run exited $status"

  local job
  job=$(sbatch --parsable --array=0-3 --chdir="$work" --output="$work/$name-%a.log" \
    "$example" "$work/faults.list" "$in" "$shared" "${options[@]}") || { fail "$name: sbatch refused the example"; return; }
  job=${job%%;*}
  started() {
    wait_for "grep -q '\"IMG_0020_big' '$reports/task-$1.jsonl.lock'" 600 ||
      fail "$name: task $1 never started its large pictures"
  }
  started 1 && scancel "${job}_1"
  # SIGKILL to the task's processes themselves: scancel would send SIGTERM first.
  if started 2; then
    local pids
    pids=$(scontrol listpids "$(squeue -h -j "${job}_2" -o %A)" | awk '$1 ~ /^[0-9]+$/ { print $1 }')
    [ -n "$pids" ] || fail "$name: Slurm lists no process of task 2"
    # shellcheck disable=SC2086
    kill -KILL $pids
  fi
  if started 3 && scontrol suspend "${job}_3"; then
    local twice
    twice=$(sbatch --parsable --array=3 --chdir="$work" --output="$work/$name-twice.log" \
      "$example" "$work/faults.list" "$in" "$shared" "${options[@]}")
    wait_for "[ -z \"\$(squeue -h -j ${twice%%;*} 2>/dev/null)\" ]" 600 || fail "$name: the second task 3 did not end"
    grep -qF "task-3.jsonl: another run is writing this report now" "$work/$name-twice.log" ||
      fail "$name: the second task 3 said: $(head -c 300 "$work/$name-twice.log")"
    scontrol resume "${job}_3"
  else
    fail "$name: task 3 could not be suspended"
  fi
  wait_for "[ -z \"\$(squeue -h -j $job 2>/dev/null)\" ]" 600 || fail "$name: the array job did not end in 60 s"

  # The cut reports are named; nothing is added up.
  local summary=0
  kelvane-batch --summary "$reports" >/dev/null 2>"$work/$name.cut" || summary=$?
  [ "$summary" -eq 2 ] || fail "$name: --summary of the cut run exited $summary"
  grep -q "task-1.jsonl: shard 2/4 was stopped before its end" "$work/$name.cut" ||
    fail "$name: --summary did not name the cancelled task: $(cat "$work/$name.cut")"
  grep -q "task-2.jsonl: shard 3/4 is cut short" "$work/$name.cut" ||
    fail "$name: --summary did not name the killed task: $(cat "$work/$name.cut")"

  # Run again, one task at a time, as the README says.
  for k in 1 2; do
    local again
    again=$(sbatch --parsable --array="$k" --chdir="$work" --output="$work/$name-again-$k.log" \
      "$example" "$work/faults.list" "$in" "$shared" "${options[@]}") || { fail "$name: sbatch refused task $k again"; continue; }
    wait_for "[ -z \"\$(squeue -h -j ${again%%;*} 2>/dev/null)\" ]" 600 || fail "$name: task $k again did not end"
  done

  mv "$reports/task-0.jsonl" "$work/task-0.jsonl"
  summary=0
  kelvane-batch --summary "$reports" >/dev/null 2>"$work/$name.missing" || summary=$?
  if [ "$summary" -ne 2 ] || ! grep -q "shard 1/4 is missing" "$work/$name.missing"; then
    fail "$name: --summary without task 0's report exited $summary: $(cat "$work/$name.missing")"
  fi
  mv "$work/task-0.jsonl" "$reports/task-0.jsonl"

  summary=0
  kelvane-batch --summary "$reports" >"$work/$name.summed" 2>"$work/$name.summed.err" || summary=$?
  [ "$summary" -eq "$status" ] || fail "$name: --summary exited $summary: $(head -c 300 "$work/$name.summed.err")"
  cmp -s "$work/$name.summed" "$work/$name.summary" || fail "$name: --summary printed $(tr '\n' ' ' <"$work/$name.summed")"
  diff <(sort "$work/$name.err") <(sort "$work/$name.summed.err") >/dev/null || fail "$name: the failure lines differ"
  diff -r "$whole" "$shared" >"$work/$name.diff" || fail "$name: the folders differ: $(head -c 300 "$work/$name.diff")"
  echo "$name: cancelled, killed, run twice and run again, a report missing: $(find "$whole" -type f | wc -l) files equal"
}
faults || fail "faults stopped early"

if [ "$failed" -ne 0 ]; then
  echo "sharded Slurm run: FAILED"
  exit 1
fi
echo "sharded Slurm run: passed"
