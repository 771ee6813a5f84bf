#!/bin/bash
# The shard each task of the Slurm example takes, from Slurm's array
# variables set here by hand, with a stand-in for kelvane-batch that prints
# the --shard it was given: a whole array 0..N-1 or 1..N gives N shards; a
# task run again alone (sbatch --array=5) takes its shard of the array the
# reports folder records; any other array is refused with a message.
#
# array_shard_test.sh EXAMPLE_SCRIPT
set -eu
example=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-array.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/kelvane-batch" <<'STUB'
#!/bin/sh
while [ $# -gt 0 ]; do
  if [ "$1" = --shard ]; then
    echo "shard $2"
    exit 0
  fi
  shift
done
echo "no --shard"
STUB
chmod +x "$work/bin/kelvane-batch"
failed=0

# Runs the example as one task: OUTPUT ID MIN MAX COUNT; prints what the
# stand-in printed, or "refused: MESSAGE" and the exit status.
task() {
  local status=0 out
  out=$(SLURM_ARRAY_TASK_ID=$2 SLURM_ARRAY_TASK_MIN=$3 SLURM_ARRAY_TASK_MAX=$4 SLURM_ARRAY_TASK_COUNT=$5 \
    PATH="$work/bin:$PATH" bash "$example" "$work/in.list" "$work/in" "$work/$1" 2>"$work/err") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "refused $status: $(cat "$work/err")"
  else
    echo "$out"
  fi
}

# output folder | task id | min | max | count | what the task does (a
# prefix). The rows run in order: the later rows of a folder meet the
# array its earlier rows recorded.
while IFS='|' read -r folder id min max count expected; do
  got=$(task "$folder" "$id" "$min" "$max" "$count")
  case $got in
    "$expected"*) ;;
    *)
      echo "FAIL: $folder: task $id of $min-$max ($count): expected '$expected', got '$got'"
      failed=1
      ;;
  esac
done <<'CASES'
zero|0|0|15|16|shard 1/16
zero|15|0|15|16|shard 16/16
zero|7|0|15|16|shard 8/16
zero|5|5|5|1|shard 6/16
zero|0|0|0|1|shard 1/16
zero|15|15|15|1|shard 16/16
zero|9|8|10|3|shard 10/16
zero|16|16|16|1|refused 2: kelvane-array.sbatch: task 16 is not in the array recorded in
zero|1|0|3|4|refused 2: kelvane-array.sbatch: the array 0-3 (4 tasks) is not the one recorded in
zero|2|1|16|16|refused 2: kelvane-array.sbatch: the array 1-16 (16 tasks) is not the one recorded in
one|1|1|16|16|shard 1/16
one|16|1|16|16|shard 16/16
one|5|5|5|1|shard 5/16
one|0|0|0|1|refused 2: kelvane-array.sbatch: task 0 is not in the array recorded in
single|0|0|0|1|shard 1/1
fresh-rerun|5|5|5|1|refused 2: kelvane-array.sbatch: the array 5-5 (1 tasks) is not 0..N-1 or 1..N
from-two|2|2|17|16|refused 2: kelvane-array.sbatch: the array 2-17 (16 tasks) is not 0..N-1 or 1..N
gaps|4|1|5|3|refused 2: kelvane-array.sbatch: the array 1-5 (3 tasks) is not 0..N-1 or 1..N
stepped|2|0|6|4|refused 2: kelvane-array.sbatch: the array 0-6 (4 tasks) is not 0..N-1 or 1..N
not-a-number|1|0|x|4|refused 2: kelvane-array.sbatch: SLURM_ARRAY_TASK_MAX is not a task number: 'x'
no-count|1|0|3||refused 2: kelvane-array.sbatch: SLURM_ARRAY_TASK_COUNT is not a task number: ''
CASES

# A record that is not one: refused, not read as 0 shards.
mkdir -p "$work/bad.reports"
echo "0 x" >"$work/bad.reports/array"
case $(task bad 5 5 5 1) in
  "refused 2: kelvane-array.sbatch: the task count in $work/bad.reports/array is not a task number"*) ;;
  *) echo "FAIL: a broken record: $(task bad 5 5 5 1)"; failed=1 ;;
esac
# No array at all: refused before anything is made.
status=0
env -u SLURM_ARRAY_TASK_ID PATH="$work/bin:$PATH" bash "$example" "$work/in.list" "$work/in" "$work/none" 2>"$work/err" >/dev/null || status=$?
if [ "$status" -ne 2 ] || ! grep -q "SLURM_ARRAY_TASK_ID is not a task number: ''" "$work/err"; then
  echo "FAIL: no array: exit $status, $(cat "$work/err")"
  failed=1
fi
[ ! -e "$work/none.reports" ] || { echo "FAIL: no array: the reports folder was made"; failed=1; }

if [ "$failed" -ne 0 ]; then
  echo "Slurm array shards: FAILED"
  exit 1
fi
echo "Slurm array shards: passed"
