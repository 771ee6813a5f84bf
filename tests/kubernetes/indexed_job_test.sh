#!/bin/bash
# The pods of the Kubernetes example, run here as the Job would run them:
# the container's script of the manifest, with the volume's /data a
# temporary folder, once for every completion index at the same time. The
# pod of index 1 is killed while it converts (as an eviction or OOM kills
# the container) and run again, as the Job's per-index retry does. The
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
finish() {
  # A stand-in that a broken pod script left waiting.
  if [ -f "$work/stub-log.pid" ]; then
    kill "$(cat "$work/stub-log.pid")" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# What the manifest gives the pods: the script, the shard count, the number
# of completions.
job=$(/usr/bin/python3 -c '
import sys, yaml
documents = yaml.safe_load_all(open(sys.argv[1], encoding="utf-8"))
job = next(d for d in documents if d["kind"] == "Job")
container = job["spec"]["template"]["spec"]["containers"][0]
words = container["command"] + container["args"]
assert words[:2] == ["/bin/sh", "-c"], words[:2]
open(sys.argv[2] + "/pod.sh", "w", encoding="utf-8").write(words[2])
env = {e["name"]: e for e in container.get("env", [])}
# The downward API: the CPU request in whole CPUs, rounded up.
cpu = env["KELVANE_JOBS"]["valueFrom"]["resourceFieldRef"]
assert cpu["resource"] == "requests.cpu" and cpu.get("divisor", "1") == "1", cpu
request = str(container["resources"]["requests"]["cpu"])
cpus = -(-int(request[:-1]) // 1000) if request.endswith("m") else int(-(-float(request) // 1))
print(job["spec"]["completions"], env["KELVANE_SHARDS"]["value"], cpus)
' "$manifest" "$work") || { echo "FAIL: cannot read $manifest"; exit 1; }
read -r completions shards cpus <<<"$job"

data="$work/data"
mkdir -p "$work/bin" "$work/whole"
ln -s "$batch" "$work/bin/kelvane-batch"
make_mixed_folder "$batch" "$data/kelvane.ini" "$data/in" "$work/stage" 40
# Pictures long to convert, one after another in index 1's share: it is
# killed while they convert.
for i in 1 2 3; do
  big_picture_in_shard "$batch" "$data/kelvane.ini" "$data/in" "$work/stage" 2 "$shards" ||
    { echo "FAIL: no large picture for shard 2/$shards"; exit 1; }
done
"$batch" --list "$data/in" >"$data/in.list"
sed "s|/data|$data|g" "$work/pod.sh" >"$work/pod-here.sh"

# A pod in the background: a session of its own, as a container is, so
# that it is killed whole; its id, the session's, in pod_pid.
pod() {
  JOB_COMPLETION_INDEX=$1 KELVANE_SHARDS=$shards KELVANE_JOBS=$cpus PATH="$work/bin:$PATH" \
    setsid sh "$work/pod-here.sh" >"$work/pod-$1.log" 2>&1 &
  pod_pid=$!
}
pids=""
for index in $(seq 0 $((completions - 1))); do
  pod "$index"
  pids="$pids $pod_pid"
done
tenths=0
until grep -q '"IMG_0020_big' "$data/out.reports/task-1.jsonl.lock" 2>/dev/null || [ "$tenths" -ge 600 ]; do
  sleep 0.1
  tenths=$((tenths + 1))
done
kill -KILL -- "-$(echo "$pids" | cut -d' ' -f3)"
index=0
for pid in $pids; do
  status=0
  wait "$pid" || status=$?
  if [ "$index" -eq 1 ]; then
    [ "$status" -ne 0 ] || fail "the killed pod ended well"
  else
    [ "$status" -eq 0 ] || fail "pod $index exited $status ($(tail -n 1 "$work/pod-$index.log"))"
  fi
  index=$((index + 1))
done
grep -q '^{"end"' "$data/out.reports/task-1.jsonl" && fail "the killed pod's report has an end line"
# The Job's retry of index 1.
pod 1
wait "$pod_pid" || fail "the retried pod exited $? ($(tail -n 1 "$work/pod-1.log"))"

status=0
# The pods give the output format with -f, so the run does too.
"$batch" -f png --settings "$data/kelvane.ini" "$data/in" "$work/whole" >"$work/whole.out" 2>"$work/whole.err" || status=$?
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

# The pod's exit status, and its stop, with a stand-in for kelvane-batch
# that exits as told or waits for its TERM: the pod succeeds when every file
# was taken up (0 or 1), fails otherwise, and a TERM to the pod reaches the
# program.
mkdir -p "$work/stub"
cat >"$work/stub/kelvane-batch" <<'STUB'
#!/bin/sh
if [ "$STUB_EXIT" = wait ]; then
  trap 'echo TERM >"$STUB_LOG"; exit 130' TERM
  echo $$ >"$STUB_LOG.pid"
  echo started >"$STUB_LOG"
  while :; do sleep 0.05; done
fi
exit "$STUB_EXIT"
STUB
chmod +x "$work/stub/kelvane-batch"
for case in 0:0 1:0 2:1 130:1; do
  code=${case%%:*} expected=${case##*:} pod=0
  STUB_EXIT=$code JOB_COMPLETION_INDEX=0 KELVANE_SHARDS=$shards KELVANE_JOBS=$cpus PATH="$work/stub:$PATH" sh "$work/pod-here.sh" || pod=1
  [ "$pod" -eq "$expected" ] || fail "a pod whose kelvane-batch exits $code ends $([ "$pod" -eq 0 ] && echo well || echo failed)"
done
STUB_EXIT=wait STUB_LOG="$work/stub-log" JOB_COMPLETION_INDEX=0 KELVANE_SHARDS=$shards KELVANE_JOBS=$cpus PATH="$work/stub:$PATH" \
  sh "$work/pod-here.sh" &
pod=$!
tenths=0
until grep -q started "$work/stub-log" 2>/dev/null || [ "$tenths" -ge 100 ]; do
  sleep 0.1
  tenths=$((tenths + 1))
done
kill -TERM "$pod"
stopped=0
wait "$pod" || stopped=$?
grep -q TERM "$work/stub-log" 2>/dev/null || fail "the pod's TERM did not reach kelvane-batch"
[ "$stopped" -ne 0 ] || fail "a stopped pod ended well"

if [ "$failed" -ne 0 ]; then
  echo "indexed Job: FAILED"
  exit 1
fi
echo "indexed Job: $completions pods of $cpus CPUs, $(find "$data/out" -type f | wc -l) files equal to one run's, summary equal"
