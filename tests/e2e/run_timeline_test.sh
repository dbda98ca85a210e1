#!/usr/bin/env bash
# run_timeline.sh's judgement of a run, on a stand-in program that writes a
# present log and the captures it is asked for, then ends (or keeps running
# until it is stopped): which runs pass, the records a passing whole run
# leaves, and that no process of the program outlives its run.
#
# usage: run_timeline_test.sh RUN_TIMELINE
set -euo pipefail

run_timeline=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-timeline-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

readonly kLast=12500

# The stand-in: FAKE_PRESENTS presents whose resident size is the awk
# expression FAKE_KB of the present number p, FAKE_STDERR on the standard
# error, exit status FAKE_STATUS. With FAKE_CHILD "left" it leaves a process
# running when it ends ("session": one in a session and process group of its
# own); with "runs" it waits on that process until stopped. The process's id
# goes to FAKE_CHILD_FILE.
cat > "$work/program" << 'PROGRAM'
#!/usr/bin/env bash
awk -v n="$FAKE_PRESENTS" "BEGIN { for (p = 1; p <= n; ++p) printf \"%d %d %d\\n\", p, p * 16666667, $FAKE_KB }" \
  > "$CORVADEL_PRESENT_LOG"
IFS=, read -ra frames <<< "$CORVADEL_CAPTURE_FRAMES"
for f in "${frames[@]}"; do
  (( f <= FAKE_PRESENTS )) && printf 'png' > "$(printf '%s/frame-%05d.png' "$CORVADEL_CAPTURE_DIR" "$f")"
done
[[ -n $FAKE_STDERR ]] && echo "$FAKE_STDERR" >&2
if [[ $FAKE_CHILD == session ]]; then
  setsid sleep 1000 > /dev/null 2>&1 < /dev/null &
  echo $! > "$FAKE_CHILD_FILE"
elif [[ -n $FAKE_CHILD ]]; then
  sleep 1000 > /dev/null 2>&1 &
  echo $! > "$FAKE_CHILD_FILE"
  [[ $FAKE_CHILD == runs ]] && wait
fi
exit "$FAKE_STATUS"
PROGRAM
chmod +x "$work/program"
mkdir "$work/assets"

readonly kGrowth="p < 11000 ? 500000 : 515000"
# name | last | presents | resident kB of present p | standard error | exit status | frame check | child | expected
cases=(
  "a clean run|$kLast|$kLast|500000||0|true||0"
  "a failing exit|$kLast|$kLast|500000||3|true||1"
  "ended early|$kLast|$((kLast - 1))|500000||0|true||1"
  "one present too many|$kLast|$((kLast + 1))|500000||0|true||1"
  "a validation message|$kLast|$kLast|500000|Vulkan: something|0|true||1"
  "warm-up growth before present 10000|$kLast|$kLast|p < 9100 ? 500000 : 650000||0|true||0"
  "growth of 3% after present 10000|$kLast|$kLast|$kGrowth||0|true||1"
  "frames without the scene|$kLast|$kLast|500000||0|false||1"
  "growth and frames without the scene|$kLast|$kLast|$kGrowth||0|false||1"
  "a process left behind|$kLast|$kLast|500000||0|true|left|1"
  "a process left in a session of its own|$kLast|$kLast|500000||0|true|session|1"
  "stopped after its captures|0|$kLast|500000||0|true|runs|0"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name last presents kb message status check child expected <<< "$entry"
  rm -f "$work/child"
  set +e
  FAKE_PRESENTS=$presents FAKE_KB=$kb FAKE_STDERR=$message FAKE_STATUS=$status FAKE_CHILD=$child \
    FAKE_CHILD_FILE="$work/child" CORVADEL_TIMELINE_KEEP="$work/keep" \
    bash "$run_timeline" "$work/program" "$work/assets" "$check" "$last" 61 1200 > "$work/out.txt" 2>&1
  result=$?
  set -e
  if (( (result != 0) != (expected != 0) )); then
    echo "FAIL: $name: exit $result, expected $expected" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
  if [[ -s $work/child ]] && ps -o stat= -p "$(cat "$work/child")" | grep -qv '^Z'; then
    echo "FAIL: $name: the program's process $(cat "$work/child") outlived the run" >&2
    kill "$(cat "$work/child")" 2>/dev/null || true
    failures=$((failures + 1))
  fi
  # Neither verdict may hide the other.
  if [[ $name == "growth and frames without the scene" ]] &&
    ! grep -q "^FAIL: the resident memory is not flat; presents 61 1200 do not show" "$work/out.txt"; then
    echo "FAIL: $name: both faults are not reported:" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
  if [[ $name == "a process left"* ]] && ! grep -q "^FAIL: processes of the program were left" "$work/out.txt"; then
    echo "FAIL: $name: not reported:" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
  if [[ $name == "a clean run" ]]; then
    records=$work/keep/records.txt
    if ! grep -q "^program: exit status 0, $kLast presents, [0-9]* s wall time$" "$records" ||
      [[ $(grep -c '^  present' "$records") != 13 ]] || ! grep -q '^memory: +0.00%' "$records" ||
      ! grep -q '^memory over the whole run: +0.00%' "$records"; then
      echo "FAIL: the records of a clean run:" >&2
      cat "$records" >&2
      failures=$((failures + 1))
    fi
  fi
  rm -rf "$work/keep"
done

(( failures == 0 )) && echo "PASS"
exit $(( failures != 0 ))
