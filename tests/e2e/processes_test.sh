#!/usr/bin/env bash
# The check that nothing of a run outlives it (tests/support/processes.sh),
# on its own and inside the frame benchmark and the timeline soak, whose real
# runs take hours: their programs and test runs are stand-ins here, which
# leave a process behind or leave nothing. A process left behind is found
# wherever it went (its own session, a folder already removed) and stopped;
# the script that checks is not counted itself. After each case nothing of
# it may be left.
#
# usage: processes_test.sh REPO
set -euo pipefail

repo=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-processes-test.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT
source "$repo/tests/support/processes.sh"

failures=0
fault() {
  echo "FAIL: $1" >&2
  [[ -f $work/out.txt ]] && sed 's/^/  /' "$work/out.txt" >&2
  failures=$((failures + 1))
}
# Whether the process whose id is in FILE still runs (a zombie does not).
still_runs() { [[ -s $1 ]] && ps -o stat= -p "$(cat "$1")" | grep -qv '^Z'; }
# Ends what a failed case left, so that the next starts clean.
sweep() {
  if [[ -s $1 ]]; then kill -KILL "$(cat "$1")" 2>/dev/null || true; fi
  rm -f "$1"
}

# The helper itself. A run folder holding a process that sits in a session
# of its own, then the folder removed under it: still found, reported and
# stopped; the shell that asks, in the same folder, never counts.
(
  mkdir "$work/run" && cd "$work/run"
  [[ -z $(run_processes "$work/run") ]] || { echo "the asking shell counted"; exit 1; }
  setsid sleep 1000 > /dev/null 2>&1 < /dev/null &
  found=""
  until [[ -n $found ]]; do found=$(run_processes "$work/run"); sleep 0.05; done
  [[ $found != "$!" ]] && { echo "$found found, not $!"; exit 1; }
  cd "$work" && rmdir run
  run_check_none_left "$work/run" && { echo "the check passed"; exit 1; }
  [[ -z $(run_processes "$work") ]] || { echo "not stopped: $(run_processes "$work")"; exit 1; }
  exit 0
) > "$work/out.txt" 2>&1 || fault "the helper: a process in a removed folder and a session of its own"
grep -q "^left: [0-9]* sleep 1000" "$work/out.txt" || fault "the helper does not name what was left"
[[ -z $(run_processes "$work") ]] || { fault "the helper's case left $(run_processes "$work")"; run_stop "$work"; }

# The frame benchmark: its capture run ends once the stand-in program says
# so. Without a process left, the check passes (the benchmark's own shell,
# in the same folder, does not count) and the run fails further on, on the
# missing capture file.
mkdir -p "$work/build/assets/Models" "$work/build/assets/Textures"
cat > "$work/build/corvadel-lite" << 'PROGRAM'
#!/usr/bin/env bash
case $STAND_IN in
  child) sleep 1000 > /dev/null 2>&1 & echo $! > "$STAND_IN_CHILD" ;;
  session) setsid sleep 1000 > /dev/null 2>&1 < /dev/null & echo $! > "$STAND_IN_CHILD" ;;
esac
echo "Finished recording graphics API capture"
exec sleep 1000
PROGRAM
chmod +x "$work/build/corvadel-lite"

# name | stand-in | text the output must hold | text it must not
cases=(
  "nothing left|none|no capture file|outlived"
  "a child left|child|capture: processes outlived the run|"
  "a child left in a session of its own|session|capture: processes outlived the run|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name stand_in want unwanted <<< "$entry"
  set +e
  DISPLAY=${DISPLAY:-:stand-in} STAND_IN=$stand_in STAND_IN_CHILD="$work/child" TMPDIR=$work \
    nice -n 10 bash "$repo/tools/frame_benchmark.sh" --build "$work/build" > "$work/out.txt" 2>&1
  status=$?
  set -e
  ((status == 1)) || fault "benchmark, $name: exit status $status, not 1"
  grep -qF "$want" "$work/out.txt" || fault "benchmark, $name: no \"$want\""
  [[ -z $unwanted ]] || ! grep -qF "$unwanted" "$work/out.txt" || fault "benchmark, $name: \"$unwanted\""
  ! still_runs "$work/child" || fault "benchmark, $name: the child $(cat "$work/child") outlived the benchmark"
  sweep "$work/child"
  [[ -z $(find "$work" -maxdepth 1 -name 'corvadel-bench.*') ]] || fault "benchmark, $name: its folder stayed"
done

# The timeline soak: the CTest run of a stand-in whole-timeline test makes
# its work folder in TMPDIR, like run_timeline.sh, and removes it before it
# ends; with a process left there, the soak finds it after the test is over.
mkdir -p "$work/soak-build"
cat > "$work/soak-build/timeline.sh" << 'TEST'
#!/usr/bin/env bash
set -euo pipefail
run=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-timeline.XXXXXX")
cd "$run"
if [[ $STAND_IN == child ]]; then
  sleep 1000 > /dev/null 2>&1 &
  echo $! > "$STAND_IN_CHILD"
fi
cd /
rm -rf "$run"
TEST
cat > "$work/soak-build/CTestTestfile.cmake" << TESTS
add_test(e2e.corvadel-lite.timeline "bash" "$work/soak-build/timeline.sh")
set_tests_properties(e2e.corvadel-lite.timeline PROPERTIES LABELS "timeline")
TESTS
for stand_in in none child; do
  want=$([[ $stand_in == none ]] && echo 0 || echo 1)
  set +e
  STAND_IN=$stand_in STAND_IN_CHILD="$work/child" TMPDIR=$work \
    nice -n 10 bash "$repo/tools/timeline_soak.sh" --build "$work/soak-build" corvadel-lite > "$work/out.txt" 2>&1
  status=$?
  set -e
  ((status == want)) || fault "soak, $stand_in left: exit status $status, not $want"
  if [[ $stand_in == child ]]; then
    grep -q "^left: [0-9]* sleep 1000" "$work/out.txt" || fault "soak: the process left is not named"
    grep -qF "processes of corvadel-lite still ran after its run" "$work/out.txt" || fault "soak: not reported"
  fi
  ! still_runs "$work/child" || fault "soak, $stand_in left: the child $(cat "$work/child") outlived the soak"
  sweep "$work/child"
  [[ -z $(find "$work" -maxdepth 1 -name 'corvadel-soak*') ]] || fault "soak, $stand_in left: its folders stayed"
done

((failures == 0)) || exit 1
echo "PASS"
