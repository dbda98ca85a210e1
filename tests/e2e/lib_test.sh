#!/usr/bin/env bash
# The run steps of lib.sh on stand-in programs: a display of its own whatever
# display the test has (here none), a stop that ends the program itself and
# finds what it left behind, waits that end at the run's deadline, and a way
# through the settings by taps. After each case nothing of it may be left: no
# process, no working folder.
#
# usage: lib_test.sh LIB
set -euo pipefail

lib=$(readlink -f "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-lib-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each case runs in a working folder of its own after sourcing lib.sh, with
# no DISPLAY; it prints "server N" for a display server it started.
own_display() {
  e2e_own_display 1920x1080
  echo "server $xvfb_pid"
  local root
  root=$(xwininfo -root)
  grep -q 'Width: 1920' <<< "$root" && grep -q 'Height: 1080' <<< "$root" && grep -q 'Depth: 24' <<< "$root"
}
# Behind a wrapper the stop would end the wrapper and leave the program.
program_itself_stopped() {
  e2e_launch env E2E_STAND_IN=1 sleep 1000
  e2e_stop
}
left_process_found() {
  e2e_launch bash -c 'sleep 1000 & wait'
  local left=()
  # The program and its child.
  until (( ${#left[@]} >= 2 )); do
    e2e_in_time || exit 6
    sleep 0.05
    mapfile -t left < <(run_processes "$work")
  done
  if e2e_stop; then exit 0; fi
  exit 5
}
# A child in a session of its own, outliving the program that ended.
left_by_ended_program() {
  e2e_launch bash -c 'setsid sleep 1000 > /dev/null 2>&1 < /dev/null & exit 0'
  e2e_wait_for_exit "its start"
}
exit_status_kept() {
  e2e_launch sh -c 'exit 7'
  e2e_wait_for_exit "its start"
  exit "$status"
}
present_never_comes() {
  e2e_launch sleep 1000
  e2e_wait_for_present 5
}
# By taps, the way goes one run of a key at a time, in the planned order.
taps_go_by_runs() {
  plan_stand_in() { echo "Up Up Right Down Down Down"; }
  e2e_nav=plan_stand_in
  e2e_tap() { echo "tap $*"; }
  [[ "$(e2e_go_to --taps tree.txt Somewhere)" == $'tap Up 2\ntap Right 1\ntap Down 3' ]]
}

# name | case | E2E_TIMEOUT | expected exit status | text the standard error must hold
cases=(
  "a display of the asked size|own_display|600|0|"
  "the launched program itself is stopped|program_itself_stopped|600|0|"
  "a process the program left is found|left_process_found|600|5|processes left after the run"
  "a program that ended leaving a process fails|left_by_ended_program|600|1|the ended program left processes"
  "the exit status of a program that ended|exit_status_kept|600|7|"
  "a present that never comes fails at the deadline|present_never_comes|61|1|present 6 not reached within the test's 61s"
  "a way by taps goes one run of a key at a time|taps_go_by_runs|600|0|"
)

# Processes whose working folder lies in this test's folder.
left_in_work() {
  find /proc/[0-9]*/cwd -maxdepth 0 -lname "$work/*" 2>/dev/null | cut -d/ -f3 || true
}

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name function timeout want_status want_text <<< "$entry"
  printf 'set -euo pipefail\nsource %q\n%s\ne2e_enter_work lib-test\n%s\n' \
    "$lib" "$(declare -f "$function")" "$function" > "$work/case.sh"
  set +e
  (unset DISPLAY; E2E_TIMEOUT=$timeout TMPDIR=$work exec bash "$work/case.sh" > "$work/out.txt" 2> "$work/err.txt")
  status=$?
  set -e
  faults=()
  [[ $status == "$want_status" ]] || faults+=("exit status $status, not $want_status")
  [[ -z $want_text ]] || grep -qF -- "$want_text" "$work/err.txt" || faults+=("no \"$want_text\" on the standard error")
  [[ -z $(find "$work" -mindepth 1 -maxdepth 1 -type d) ]] || faults+=("the working folder stayed")
  [[ -z $(left_in_work) ]] || faults+=("processes stayed: $(left_in_work | tr '\n' ' ')")
  for server in $(awk '$1 == "server" { print $2 }' "$work/out.txt"); do
    ! kill -0 "$server" 2>/dev/null || faults+=("the display server $server stayed")
  done
  if (( ${#faults[@]} )); then
    printf 'FAIL: %s: %s\n' "$name" "$(IFS=';'; echo "${faults[*]}")" >&2
    sed 's/^/  stderr: /' "$work/err.txt" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
  find "$work" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
done
(( failures == 0 )) || exit 1
echo "PASS"
