#!/bin/bash
# Kelvane as a Slurm array job: every task converts its own share of one
# frozen file list from a shared input folder into a shared output folder;
# together they give what one kelvane-batch run over the list gives.
#
#   kelvane-batch --list /shared/in > /shared/in.list
#   sbatch --array=0-15 kelvane-array.sbatch /shared/in.list /shared/in /shared/out \
#       --settings /shared/kelvane.ini --set OFmt=2
#   kelvane-batch --summary /shared/out.reports/*.jsonl
#
# Arguments: the list file, the input folder, the output folder, then any
# further kelvane-batch options for every task. Each task writes its
# records to OUTPUT.reports/task-ID.jsonl (KELVANE_REPORTS names another
# folder). A task converts as many files at once as it has CPUs
# (--cpus-per-task). A task's exit status is kelvane-batch's: 1 when some of
# its files failed.
#
# The number of shards is the array's: --array=0-15 or --array=1-16 gives 16
# shards, task 0 (or 1) the first. Any other array is refused. The first
# tasks record the array in the reports folder (its file "array"), so that
# one task, or a few, run again later take their shard of that array:
#
#   sbatch --array=5 kelvane-array.sbatch /shared/in.list /shared/in /shared/out ...
#
# re-runs task 5 of the array 0-15 as shard 6/16, not as an array of its
# own. An array that is not a part of the recorded one is refused: a new run
# with another number of tasks goes to another output folder.
#
# A task run again (cancelled, killed, requeued, or re-run as above) goes on
# from its report: the files it converted before are not converted again,
# so the output folder is that of one run, with the default Save=2 too. The
# same task running twice at once: the second refuses to start.
#
#   kelvane-batch --summary --progress /shared/out.reports
#
# follows the tasks' reports as they grow.
#
#SBATCH --job-name=kelvane
#SBATCH --array=0-3
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=kelvane-%A_%a.out
set -eu

if [ $# -lt 3 ]; then
  echo "usage: sbatch kelvane-array.sbatch LIST INPUT_FOLDER OUTPUT_FOLDER [KELVANE-BATCH OPTIONS...]" >&2
  exit 2
fi
list=$1
input=$2
output=$3
shift 3

refuse() {
  echo "kelvane-array.sbatch: $*" >&2
  exit 2
}

# A task number of Slurm's: decimal digits, not too many for the shell.
number() {
  case $2 in
    '' | *[!0-9]* | ?????????????*) refuse "$1 is not a task number: '$2' (run this script with sbatch --array)" ;;
  esac
  echo $((10#$2))
}

id=$(number SLURM_ARRAY_TASK_ID "${SLURM_ARRAY_TASK_ID:-}") || exit 2
min=$(number SLURM_ARRAY_TASK_MIN "${SLURM_ARRAY_TASK_MIN:-}") || exit 2
max=$(number SLURM_ARRAY_TASK_MAX "${SLURM_ARRAY_TASK_MAX:-}") || exit 2
count=$(number SLURM_ARRAY_TASK_COUNT "${SLURM_ARRAY_TASK_COUNT:-}") || exit 2
array="$min-$max ($count tasks)"

reports=${KELVANE_REPORTS:-$output.reports}
mkdir -p "$reports"
record="$reports/array"

# The whole array: 0..N-1 or 1..N, every task in it.
whole=0
if { [ "$min" -eq 0 ] || [ "$min" -eq 1 ]; } && [ "$count" -eq $((max - min + 1)) ]; then
  whole=1
fi

if [ -f "$record" ]; then
  read -r first shards <"$record" || true
  first=$(number "the first task in $record" "${first:-}") || exit 2
  shards=$(number "the task count in $record" "${shards:-}") || exit 2
  [ "$shards" -ge 1 ] || refuse "$record records no tasks"
  if [ "$whole" -eq 1 ] && [ "$count" -gt 1 ] && { [ "$min" -ne "$first" ] || [ "$count" -ne "$shards" ]; }; then
    refuse "the array $array is not the one recorded in $record ($first-$((first + shards - 1))); a run with another number of tasks goes to another output folder"
  fi
  if [ "$id" -lt "$first" ] || [ "$id" -gt $((first + shards - 1)) ]; then
    refuse "task $id is not in the array recorded in $record ($first-$((first + shards - 1)))"
  fi
elif [ "$whole" -eq 1 ]; then
  first=$min
  shards=$count
  # Every task of the array writes the same line; the last rename wins.
  if ! { echo "$first $shards" >"$record.$id" && mv -f "$record.$id" "$record"; }; then
    refuse "cannot record the array in $record"
  fi
else
  refuse "the array $array is not 0..N-1 or 1..N; to run some tasks of an earlier array again, keep its reports folder ($reports), which records that array"
fi

exec kelvane-batch --files-from "$list" --shard "$((id - first + 1))/$shards" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --report "$reports/task-$id.jsonl" "$@" "$input" "$output"
