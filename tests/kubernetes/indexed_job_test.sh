#!/bin/bash
# The pods of the Kubernetes example, run here as the Job would run them:
# the container's script of the manifest, with the volume's /data a
# temporary folder, once for every completion index at the same time. The
# output folder equals, name for name and byte for byte, one unsharded run's
# output; --summary over the pods' records gives that run's summary, failure
# lines and exit status.
#
# indexed_job_test.sh KELVANE_BATCH MANIFEST
set -eu
batch=$1
manifest=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/mixed_folder.sh
. "$here/../support/mixed_folder.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-k8s.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# What the manifest gives the pods: the script, the shard count, the number
# of completions.
job=$(/usr/bin/python3 -c '
import sys, yaml
job = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
container = job["spec"]["template"]["spec"]["containers"][0]
words = container["command"] + container["args"]
assert words[:2] == ["/bin/sh", "-c"], words[:2]
open(sys.argv[2] + "/pod.sh", "w", encoding="utf-8").write(words[2])
env = {e["name"]: e["value"] for e in container.get("env", [])}
print(job["spec"]["completions"], env["KELVANE_SHARDS"])
' "$manifest" "$work") || { echo "FAIL: cannot read $manifest"; exit 1; }
read -r completions shards <<<"$job"

data="$work/data"
mkdir -p "$data/out" "$work/bin" "$work/whole"
ln -s "$batch" "$work/bin/kelvane-batch"
make_mixed_folder "$batch" "$data/kelvane.ini" "$data/in" "$work/stage" 40
"$batch" --list "$data/in" >"$data/in.list"
sed "s|/data|$data|g" "$work/pod.sh" >"$work/pod-here.sh"

pids=""
for index in $(seq 0 $((completions - 1))); do
  JOB_COMPLETION_INDEX=$index KELVANE_SHARDS=$shards PATH="$work/bin:$PATH" \
    sh "$work/pod-here.sh" >"$work/pod-$index.log" 2>&1 &
  pids="$pids $!"
done
index=0
for pid in $pids; do
  wait "$pid" || fail "pod $index exited $? ($(tail -n 1 "$work/pod-$index.log"))"
  index=$((index + 1))
done

status=0
"$batch" --settings "$data/kelvane.ini" "$data/in" "$work/whole" >"$work/whole.out" 2>"$work/whole.err" || status=$?
[ "$status" -eq 1 ] || fail "the unsharded run exited $status, not 1 for its broken files"
diff -r "$work/whole" "$data/out" >"$work/diff" || fail "the folders differ: $(head -c 300 "$work/diff")"

summary=0
"$batch" --summary "$data"/out.reports/*.jsonl >"$work/summary.out" 2>"$work/summary.err" || summary=$?
[ "$summary" -eq "$status" ] || fail "--summary exited $summary, the run $status"
cmp -s "$work/summary.out" "$work/whole.out" ||
  fail "--summary printed $(tr '\n' ' ' <"$work/summary.out"), the run $(tr '\n' ' ' <"$work/whole.out")"
[ "$(sort "$work/summary.err")" = "$(sort "$work/whole.err")" ] || fail "--summary's failure lines differ from the run's"
reports=$(find "$data/out.reports" -name '*.jsonl' | wc -l)
[ "$reports" -eq "$completions" ] || fail "$reports reports of $completions pods"

if [ "$failed" -ne 0 ]; then
  echo "indexed Job: FAILED"
  exit 1
fi
echo "indexed Job: $completions pods, $(find "$data/out" -type f | wc -l) files equal to one run's, summary equal"
