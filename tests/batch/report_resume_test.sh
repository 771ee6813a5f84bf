#!/bin/bash
# A run stopped, killed or run twice, then run again with its report, gives
# the folder of one run, byte for byte, with the default Save=2: the report
# is written as files finish, the run again skips the files its report
# shows converted, and a second run of the report at once refuses to start.
# Each fault is forced while a large picture converts, which the lock
# file's names show started, so that no timing decides what is tested.
#
# report_resume_test.sh KELVANE_BATCH
set -eu
batch=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/mixed_folder.sh
. "$here/../support/mixed_folder.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-resume.XXXXXX")
holder=""
finish() {
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
export LC_ALL=C.UTF-8 LANGUAGE=

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

settings="$work/kelvane.ini"
in="$work/in"
make_mixed_folder "$batch" "$settings" "$in" "$work/stage" 40
# Converts for a while, one file at a time, in the middle of the list.
big=IMG_0020_big.jpg
{ printf 'P6\n3000 2000\n255\n'; head -c $((3000 * 2000 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$in/$big"
options=(--settings "$settings" -f jpeg -j 1)

# One run, the reference; names it meets on disk.
meet() {
  mkdir -p "$1"
  printf 'old' >"$1/IMG_0003.jpg"
}
meet "$work/whole"
status=0
"$batch" "${options[@]}" "$in" "$work/whole" >"$work/whole.out" 2>"$work/whole.err" || status=$?
[ "$status" -eq 1 ] || fail "the reference run exited $status, not 1 for its broken files"

# Starts a run writing REPORT into OUT in the background; returns once the
# large picture is being converted.
start_run() {
  local out=$1 report=$2 tenths=0
  "$batch" "${options[@]}" --report "$report" "$in" "$out" >"$out.log" 2>&1 &
  run_pid=$!
  until grep -q "\"$big\"" "$report.lock" 2>/dev/null; do
    [ "$tenths" -lt 600 ] || { fail "the run never started $big"; return 1; }
    sleep 0.01
    tenths=$((tenths + 1))
  done
}

# The folder and the summed report equal the reference run's.
check_one_run() {
  local name=$1 out=$2 report=$3 summary=0
  diff -r "$work/whole" "$out" >"$work/$name.diff" || fail "$name: the folder differs: $(head -c 300 "$work/$name.diff")"
  "$batch" --summary "$report" >"$work/$name.summed" 2>"$work/$name.summed.err" || summary=$?
  [ "$summary" -eq "$status" ] || fail "$name: --summary exited $summary: $(head -c 300 "$work/$name.summed.err")"
  cmp -s "$work/$name.summed" "$work/whole.out" || fail "$name: --summary printed $(tr '\n' ' ' <"$work/$name.summed")"
  [ "$(sort "$work/$name.summed.err")" = "$(sort "$work/whole.err")" ] || fail "$name: --summary's failure lines differ"
  [ "$(jq -s 'map(select(.status)) | length' "$report")" = "$(find "$in" -type f | wc -l)" ] ||
    fail "$name: the report does not hold one record per file"
}

# Killed: the records of the files finished stay, no end line; run again,
# the run converts only the rest.
meet "$work/killed"
start_run "$work/killed" "$work/killed.jsonl" && kill -KILL "$run_pid"
wait "$run_pid" 2>/dev/null || true
before=$(jq -s 'map(select(.status == "converted")) | length' "$work/killed.jsonl")
[ "$before" -ge 20 ] || fail "killed: only $before records before $big"
grep -q '"end"' "$work/killed.jsonl" && fail "killed: the report has an end line"
summary=0
"$batch" --summary "$work/killed.jsonl" >/dev/null 2>"$work/killed.cut" || summary=$?
if [ "$summary" -ne 2 ] || ! grep -q "is cut short: no end line" "$work/killed.cut"; then
  fail "killed: --summary of the report cut short exited $summary: $(cat "$work/killed.cut")"
fi
again=0
"$batch" "${options[@]}" --report "$work/killed.jsonl" "$in" "$work/killed" >/dev/null 2>&1 || again=$?
[ "$again" -eq "$status" ] || fail "killed: the run again exited $again"
check_one_run killed "$work/killed" "$work/killed.jsonl"

# Stopped by SIGTERM (what scancel sends): the file converting is finished
# and recorded (only a second stop would end it), the end line says stopped;
# --resume goes on from it.
meet "$work/stopped"
start_run "$work/stopped" "$work/stopped.jsonl" && kill -TERM "$run_pid"
stop=0
wait "$run_pid" || stop=$?
[ "$stop" -eq 130 ] || fail "stopped: the run exited $stop, not 130"
tail -n 1 "$work/stopped.jsonl" | grep -q '^{"end":"stopped",' || fail "stopped: no end line saying so"
grep -q "\"input\":\"$big\".*\"status\":\"converted\"" "$work/stopped.jsonl" || fail "stopped: $big not recorded"
cp "$work/stopped.jsonl" "$work/stopped-before.jsonl"
"$batch" "${options[@]}" --resume "$work/stopped.jsonl" "$in" "$work/stopped" >/dev/null 2>&1 || true
check_one_run stopped "$work/stopped" "$work/stopped.jsonl"
# Run once more with the whole report: nothing is converted again.
"$batch" "${options[@]}" --report "$work/stopped.jsonl" "$in" "$work/stopped" >/dev/null 2>&1 || true
check_one_run stopped-again "$work/stopped" "$work/stopped.jsonl"

# --resume OLD --report NEW: OLD stays as it was; an output gone is made again.
meet "$work/moved"
start_run "$work/moved" "$work/moved-old.jsonl" && kill -KILL "$run_pid"
wait "$run_pid" 2>/dev/null || true
rm "$work/moved/IMG_0001.jpg"
cp "$work/moved-old.jsonl" "$work/moved-kept.jsonl"
"$batch" "${options[@]}" --resume "$work/moved-old.jsonl" --report "$work/moved.jsonl" "$in" "$work/moved" >/dev/null 2>&1 ||
  true
cmp -s "$work/moved-old.jsonl" "$work/moved-kept.jsonl" || fail "moved: --resume changed the old report"
check_one_run moved "$work/moved" "$work/moved.jsonl"

# Killed between placing an output and writing its record: the lock file
# names the output, which is known as the run's own and not made again.
meet "$work/placed"
"$batch" "${options[@]}" --report "$work/placed.jsonl" "$in" "$work/placed" >/dev/null 2>&1 || true
jq -c 'select(.input == "IMG_0001.jpg") | {input, output}' "$work/placed.jsonl" >"$work/placed.jsonl.lock"
grep -q '"output":"IMG_0001.jpg"' "$work/placed.jsonl.lock" || fail "placed: IMG_0001.jpg was not converted to its name"
grep -v -e '"input":"IMG_0001.jpg"' -e '^{"end"' "$work/placed.jsonl" >"$work/placed.cut"
mv "$work/placed.cut" "$work/placed.jsonl"
"$batch" "${options[@]}" --report "$work/placed.jsonl" "$in" "$work/placed" >/dev/null 2>&1 || true
check_one_run placed "$work/placed" "$work/placed.jsonl"

# Two runs of one report at once: the second refuses before it converts
# anything, naming the lock; the first goes on to one run's folder.
meet "$work/twice"
start_run "$work/twice" "$work/twice.jsonl" && kill -STOP "$run_pid"
second=0
"$batch" "${options[@]}" --report "$work/twice.jsonl" "$in" "$work/twice" >"$work/twice.out" 2>"$work/twice.err" || second=$?
[ "$second" -eq 2 ] || fail "twice: the second run exited $second"
grep -qF "kelvane-batch: $work/twice.jsonl: another run is writing this report now ($work/twice.jsonl.lock is locked)" \
  "$work/twice.err" || fail "twice: the second run said $(cat "$work/twice.err")"
kill -CONT "$run_pid"
wait "$run_pid" || true
check_one_run twice "$work/twice" "$work/twice.jsonl"

# What is never gone on from: a report of another shard, or of another list.
"$batch" "${options[@]}" --shard 2/2 --report "$work/twice.jsonl" "$in" "$work/twice" >/dev/null 2>"$work/other.err" &&
  fail "another shard: the run started"
grep -qF "$work/twice.jsonl: a report of shard 1/1 of another list or shard count (this run is shard 2/2)" \
  "$work/other.err" || fail "another shard: $(cat "$work/other.err")"
check_one_run other-shard "$work/twice" "$work/twice.jsonl"
"$batch" "${options[@]}" --dry-run --resume "$work/twice.jsonl" "$in" "$work/twice" >/dev/null 2>"$work/dry.err" &&
  fail "--resume --dry-run ran"
grep -q "resume belongs to a run" "$work/dry.err" || fail "--resume --dry-run: $(cat "$work/dry.err")"

# The progress view follows reports as they grow, in a folder where a
# shard's report appears late, and ends with the summary once every shard
# has ended.
mkdir -p "$work/progress"
head='{"report":"kelvane-batch","shard":"K/2","list":"fnv1a64:00000000000000aa","list_files":5,"started":1}'
record='{"input":"NAME","output":"NAME","status":"converted","code":"none","reason":null}'
{ echo "${head/K/1}"; echo "${record//NAME/a.bmp}"; echo "${record//NAME/b.bmp}"; } >"$work/progress/task-0.jsonl"
"$batch" --summary --progress "$work/progress" >"$work/progress.out" 2>"$work/progress.err" &
view=$!
seen() {
  local tenths=0
  until grep -qF "$1" "$work/progress.err"; do
    [ "$tenths" -lt 300 ] || { fail "progress: never showed '$1': $(tail -n 2 "$work/progress.err")"; return 1; }
    sleep 0.1
    tenths=$((tenths + 1))
  done
}
seen "] 2/5" && seen "1 of 2 shards reporting, 0 ended"
{ echo "${head/K/2}"; echo "${record//NAME/c.bmp}"; } >"$work/progress/task-1.jsonl"
seen "] 3/5" && seen "2 of 2 shards reporting, 0 ended"
echo '{"end":"complete","input_files":2,"done_files":2,"output_files":2}' >>"$work/progress/task-0.jsonl"
{ echo "${record//NAME/d.bmp}"; echo "${record//NAME/e.bmp}"; } >>"$work/progress/task-1.jsonl"
echo '{"end":"complete","input_files":3,"done_files":3,"output_files":3}' >>"$work/progress/task-1.jsonl"
shown=0
wait "$view" || shown=$?
[ "$shown" -eq 0 ] || fail "progress: exited $shown: $(tail -n 3 "$work/progress.err")"
[ "$(cat "$work/progress.out")" = "$(printf 'Input files  5\nOutput files  5')" ] ||
  fail "progress: the summary was $(cat "$work/progress.out")"
tail -n 1 "$work/progress.err" | grep -qF "] 5/5" || fail "progress: the last line was $(tail -n 1 "$work/progress.err")"

if [ "$failed" -ne 0 ]; then
  echo "report and resume: FAILED"
  exit 1
fi
echo "report and resume: killed, stopped, moved, placed and twice each give one run's folder of $(find "$work/whole" -type f | wc -l) files"
