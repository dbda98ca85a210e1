#!/usr/bin/env bash
# Minimises and resizes the window of a running Corvadel program on a
# 1920x1080 X display of its own, then ends it with Escape:
#   - while the window is unmapped (minimised: a zero client size) frames go
#     on, and the display size stays what it was;
#   - a storm of RESIZES window sizes, in bursts with frames between them,
#     reaches the back buffers;
#   - back at the first size, the resident memory is within 5% of what it
#     was before the storm;
#   - the exit code is 0 and the validation layer (on) reported nothing.
# Every present is captured: a capture file is the signal that a present
# happened, and its picture tells the back buffer's size. The present log
# (CORVADEL_PRESENT_LOG) gives the resident memory at each present.
#
# usage: run_resize.sh PROGRAM ASSETS [RESIZES]
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/lib.sh"

program=$1
assets=$2
resizes=${3:-200}

readonly kBursts=5           # frames run between the bursts of the storm
readonly kMaxPresents=20000  # captured presents (every one)
readonly kMemoryTolerance=1.05
readonly kSettled=4          # presents after the return before the measure
readonly kWidth=1920 kHeight=1080

e2e_enter_work resize
e2e_own_display ${kWidth}x${kHeight}

ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3
mkdir captures

export CORVADEL_PRESENT_LOG="$work/presents.txt"
e2e_launch env CORVADEL_VK_VALIDATION=1 CORVADEL_FAST_PRESENT=1 SDL_AUDIODRIVER=dummy \
  CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$(seq -s, 1 $kMaxPresents)" \
  "$program"

# The program still runs and the run has time left.
alive() {
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended $1"
  e2e_in_time || e2e_fail "time ran out $1 ($e2e_in_time_text)"
}
capture() { printf 'captures/frame-%05d.png' "$1"; }
# The number of the latest present (its capture may still be being written).
latest() {
  local last
  last=$(ls captures | tail -n 1)
  [[ -n "$last" ]] || { echo 0; return; }
  last=${last#frame-}
  echo $((10#${last%.png}))
}
# Waits until present N has happened.
wait_for() {
  while [[ ! -e $(capture "$1") ]]; do
    alive "while waiting for present $1"
    sleep 0.1
  done
}
# Waits until N more presents have happened; prints the number of the last.
wait_presents() {
  local target=$(( $(latest) + $1 ))
  wait_for "$target"
  echo "$target"
}
# Size of the back buffer that present N showed; waits for present N + 1 so
# that its capture is complete.
size_of() {
  wait_for $(($1 + 1))
  identify -format '%wx%h' "$(capture "$1")"
}
# Resizes the window back to the first size and prints the number of the
# first present that shows it.
resize_back() {
  local present
  xdotool windowsize "$wid" $kWidth $kHeight
  while :; do
    present=$(wait_presents 1)
    [[ $(size_of "$present") == "${kWidth}x${kHeight}" ]] && break
    alive "before the back buffer returned to ${kWidth}x${kHeight}"
  done
  echo "$present"
}
# Resident memory (kB) that the present log gave for present N, once there.
resident_at() {
  local kb
  wait_for "$1"
  kb=$(awk -v n="$1" '$1 == n { print $3 }' presents.txt)
  [[ $kb =~ ^[0-9]+$ ]] || e2e_fail "the present log has no resident size for present $1"
  echo "$kb"
}

# The window shows and its frames run.
wid=""
while :; do
  alive "before its frames ran"
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [[ -n "$wid" && -e $(capture 3) ]] && break
  sleep 0.2
done
present=$(wait_presents 2)
echo "window $wid, present $present: $(size_of "$present")"
[[ $(size_of "$present") == "${kWidth}x${kHeight}" ]] || e2e_fail "the back buffer is not ${kWidth}x${kHeight}"

# Minimised: the X window is unmapped, as a window manager iconifies it. The
# frames go on with nothing to show; restoring keeps the display size.
xdotool windowunmap --sync "$wid"
present=$(wait_presents 2)
echo "minimised until present $present"
xdotool windowmap --sync "$wid"
present=$(wait_presents 2)
size=$(size_of "$present")
echo "restored, present $present: $size"
[[ $size == "${kWidth}x${kHeight}" ]] || e2e_fail "after the minimise the back buffer is $size"

# One resize before the measure: the first builds what every later one reuses.
xdotool windowsize "$wid" 800 600
wait_presents 2 > /dev/null
present=$(resize_back)
before=$(resident_at $((present + kSettled)))
echo "back at present $present; resident at present $((present + kSettled)): ${before} kB"

# The storm: sizes from a fixed sequence, in bursts with frames between them.
storm_sizes=""
for ((burst = 0; burst < kBursts; ++burst)); do
  for ((i = burst; i < resizes; i += kBursts)); do
    xdotool windowsize "$wid" $(( 200 + (i * 337) % 1720 )) $(( 120 + (i * 211) % 960 ))
  done
  alive "during the resize storm"
  present=$(wait_presents 1)
  storm_sizes+=" $(size_of "$present")"
done
echo "back buffers during the storm:$storm_sizes"
resized=0
for size in $storm_sizes; do [[ $size == "${kWidth}x${kHeight}" ]] || resized=1; done
(( resized )) || e2e_fail "the resizes did not reach the back buffers"

# Back at the first size, the memory of the storm is given back. Both
# samples are taken as many presents after a return from another size: the
# present after a resize trims the heap and the next ones grow it again by
# their frames' working memory, and the demo's own memory drifts upwards as
# its frames go on. What a storm leaves in the C library's arenas, freed but
# kept, has measured up to 2.4%; leaking the replaced back buffers, 20%.
present=$(resize_back)
after=$(resident_at $((present + kSettled)))
echo "back at present $present; resident at present $((present + kSettled)): ${after} kB"
awk -v a="$after" -v b="$before" -v t=$kMemoryTolerance 'BEGIN { exit !(a <= b * t) }' ||
  e2e_fail "resident memory grew from ${before} kB to ${after} kB over the storm"

# Escape, held until two more frames have sampled it or the program ended.
e2e_focus
held=$(( $(latest) + 2 ))
xdotool keydown Escape
while kill -0 "$pid" 2>/dev/null && [[ ! -e $(capture "$held") ]]; do
  e2e_in_time || e2e_fail "present $held not reached after Escape $e2e_in_time_text"
  sleep 0.1
done
xdotool keyup Escape

e2e_wait_for_exit Escape
echo "exit status $status"
[[ "$status" == 0 ]] || e2e_fail "exit status $status"
if grep -q '^Vulkan' stderr.txt; then e2e_fail "the validation layer reported messages"; fi
echo "PASS"
