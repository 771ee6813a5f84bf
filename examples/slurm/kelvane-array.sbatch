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

reports=${KELVANE_REPORTS:-$output.reports}
mkdir -p "$reports"

exec kelvane-batch --files-from "$list" --shard auto --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --report "$reports/task-${SLURM_ARRAY_TASK_ID}.jsonl" "$@" "$input" "$output"
