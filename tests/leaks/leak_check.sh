#!/usr/bin/env bash
# Runs the lite program built with the leak checker through part 1 and the
# shots of part 2 and ends it with Escape: the checker must find nothing at
# the exit but what lavapipe and LLVM allocated (lsan.supp), nothing may be
# written on the standard error but the checker's summary of what it let
# through, and the program must exit with 0.
#
# Played at 60 presents a second of demo time, part 2 starts at present 9,065;
# on lavapipe that takes an hour. So, once the window runs, "Timing/VSync" is
# switched off with the arrow keys: from then on each frame steps the time
# that really passed (at most one step a frame), so part 2 comes in far
# fewer frames. Left on, it would keep the run in part 1, and Escape would end it
# there with part 2 never drawn; so "Save Settings" must then show it off.
# The present log (CORVADEL_PRESENT_LOG) times the presents as the program
# does, and the timeline's step rule (one step a frame at most, the time a
# frame runs past a step dropped) is played over it, with a sixtieth of a
# second for every frame up to the one after the key went up: no frame gets
# more time than the program gave it, so the program is at least as far.
# Escape goes once part 2's first four steps, its four shots, are done.
#
# The run has an X display of its own. Every wait, up to the exit and the
# checker's scan after Escape, ends at the one deadline of the run
# (E2E_TIMEOUT, the test's CTest timeout; tests/e2e/lib.sh).
#
# usage: leak_check.sh PROGRAM ASSETS TREE_DUMP SUPPRESSIONS
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../e2e/lib.sh"

program=$1
assets=$2
tree_dump=$3
suppressions=$(readlink -f "$4")

readonly kReadyPresent=10    # presents of the shown window before the keys
# The steps' durations in seconds: part 1, then part 2 up to the step after
# its four shots.
readonly kSteps="10 3 3 3 3 3 3 3 10 20 3 3 3 20 30 3 3 3 3 3 3 10 3 3 3 3 3"
readonly kVSyncPath='Timing/VSync'
# Captures are the signal while keys are pressed; later the present log is.
E2E_LAST_CAPTURE=120

e2e_on_fail() {
  [[ -f presents.txt ]] && echo "presents: $(wc -l < presents.txt)"
  return 0
}

e2e_enter_work leaks
e2e_own_display 1920x1080
e2e_link_assets "$assets"
e2e_dump_tree "$tree_dump" tree.txt

export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=1"
export CORVADEL_PRESENT_LOG="$work/presents.txt"
# No session bus: the C library of the bus keeps a buffer of every
# connection it made to the end.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
e2e_start_captured "$program"
e2e_wait_for_present $kReadyPresent
e2e_find_window
echo "window $wid"

e2e_go_to tree.txt "$kVSyncPath"
e2e_hold Left
# Every frame after this present steps the time that passed.
from=$seen
echo "\"$kVSyncPath\" off from present $((from + 1)) on"
# The keys that led here stepped once a tap, as at 60 frames a second they
# do; Left turns it off however many frames see it, but one must.
(( held_min >= 1 )) || e2e_fail "no frame surely saw Left"
# Off, a key held over frames of real time steps on each: the way back goes
# by taps, while the demo plays on.
e2e_go_to --taps tree.txt "Save Settings"
e2e_save_settings
vsync=$(e2e_value_of engineTuning.txt "$kVSyncPath")
[[ "$vsync" == off ]] || e2e_fail "\"$kVSyncPath\" is $vsync after Left, not off"

# The present whose frame is surely past the steps of kSteps (0 before it),
# by the step rule over the present log: frame k steps the time between
# presents k - 2 and k - 1, a sixtieth up to frame FROM + 1.
past_steps() {
  awk -v from="$from" -v steps="$kSteps" '
    NF == 3 { t[$1] = $2; n = $1 }
    END {
      count = split(steps, limit, " ")
      step = 1; ms = 0
      for (k = 1; k <= n; ++k) {
        dt = k <= from + 1 ? 1000 / 60 : (t[k - 1] - t[k - 2]) / 1e6
        if (limit[step] * 1000 < ms) {
          ++step; ms = 0
          if (step > count) { print k; exit }
        }
        ms += dt
      }
      print 0
    }' presents.txt
}
while :; do
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before part 2"
  e2e_in_time || e2e_fail "part 2's shots not past $e2e_in_time_text"
  present=$(past_steps)
  (( present == 0 )) || break
  sleep 0.5
done
echo "part 2 past its four shots by present $present: Escape"

e2e_ensure_focus
# Held until the program ends: the keyboard is sampled once per frame.
xdotool keydown Escape
e2e_wait_for_exit Escape
xdotool keyup Escape
echo "exit status $status after $(wc -l < presents.txt) presents"
# What the suppressions let through, for the record: the checker prints it
# between two rules of dashes.
sed -n '/^-\{20,\}$/,/^-\{20,\}$/p' stderr.txt
grep -q 'ERROR: LeakSanitizer' stderr.txt && e2e_fail "the leak checker found leaks"
[[ "$status" == 0 ]] || e2e_fail "exit status $status"
faults=$(sed '/^-\{20,\}$/,/^-\{20,\}$/d; /^$/d' stderr.txt | grep -c '' || true)
(( faults == 0 )) || e2e_fail "$faults fault lines on the standard error"

echo "PASS"
