#!/usr/bin/env bash
# run_timeline.sh's judgement of a whole run, on a stand-in program that
# writes a present log and the captures it is asked for, then ends: which
# runs pass, and the records a passing run leaves.
#
# usage: run_timeline_test.sh RUN_TIMELINE
set -euo pipefail

run_timeline=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-timeline-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

readonly kLast=2500

# The stand-in: FAKE_PRESENTS presents whose resident size is the awk
# expression FAKE_KB of the present number p, FAKE_STDERR on the standard
# error, exit status FAKE_STATUS.
cat > "$work/program" << 'EOF'
#!/usr/bin/env bash
awk -v n="$FAKE_PRESENTS" "BEGIN { for (p = 1; p <= n; ++p) printf \"%d %d %d\\n\", p, p * 16666667, $FAKE_KB }" \
  > "$CORVADEL_PRESENT_LOG"
IFS=, read -ra frames <<< "$CORVADEL_CAPTURE_FRAMES"
for f in "${frames[@]}"; do
  (( f <= FAKE_PRESENTS )) && printf 'png' > "$(printf '%s/frame-%05d.png' "$CORVADEL_CAPTURE_DIR" "$f")"
done
[[ -n $FAKE_STDERR ]] && echo "$FAKE_STDERR" >&2
exit "$FAKE_STATUS"
EOF
chmod +x "$work/program"
mkdir "$work/assets"

# name | presents | resident kB of present p | standard error | exit status | frame check | expected
cases=(
  "a clean run|$kLast|500000||0|true|0"
  "a failing exit|$kLast|500000||3|true|1"
  "ended early|$((kLast - 1))|500000||0|true|1"
  "one present too many|$((kLast + 1))|500000||0|true|1"
  "a validation message|$kLast|500000|Vulkan: something|0|true|1"
  "growth of 3%|$kLast|p < 2000 ? 500000 : 515000||0|true|1"
  "frames without the scene|$kLast|500000||0|false|1"
  "growth and frames without the scene|$kLast|p < 2000 ? 500000 : 515000||0|false|1"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name presents kb message status check expected <<< "$entry"
  set +e
  FAKE_PRESENTS=$presents FAKE_KB=$kb FAKE_STDERR=$message FAKE_STATUS=$status \
    CORVADEL_TIMELINE_KEEP="$work/keep" bash "$run_timeline" "$work/program" "$work/assets" "$check" $kLast 61 1200 \
    > "$work/out.txt" 2>&1
  result=$?
  set -e
  if (( (result != 0) != (expected != 0) )); then
    echo "FAIL: $name: exit $result, expected $expected" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
  # Neither verdict may hide the other.
  if [[ $name == "growth and frames without the scene" ]] &&
    ! grep -q "^FAIL: the resident memory is not flat; presents 61 1200 do not show" "$work/out.txt"; then
    echo "FAIL: $name: both faults are not reported:" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
  if [[ $name == "a clean run" ]]; then
    records=$work/keep/records.txt
    if ! grep -q "^program: exit status 0, $kLast presents, [0-9]* s wall time$" "$records" ||
      [[ $(grep -c '^  present' "$records") != 3 ]] || ! grep -q '^memory: +0.00%' "$records"; then
      echo "FAIL: the records of a clean run:" >&2
      cat "$records" >&2
      failures=$((failures + 1))
    fi
  fi
  rm -rf "$work/keep"
done

(( failures == 0 )) && echo "PASS"
exit $(( failures != 0 ))
