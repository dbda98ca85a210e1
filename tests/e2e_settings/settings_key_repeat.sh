#!/usr/bin/env bash
# Steps settings of the running program with the arrow keys, the way a user
# does, and reads the result back through "Save Settings" (engineTuning.txt
# in the working directory).
#
# The keyboard is sampled once per frame and the settings clock runs 1/60 s
# per frame (VSync on) while the presents flip at most every second blank of
# a 60 Hz display, so a key held for R real seconds is seen on at most
# 30 R + 2 frames, whatever the load. That bounds the steps from above; a
# loaded machine only gives fewer frames. So:
#   - a short tap steps at least once (the first frame acts) and exactly
#     once while the press took under 0.39 s of real time (the next repeat
#     is 0.2 s of settings time away);
#   - a long hold steps more than once and never more than the repeat rule
#     allows for the most frames the hold can span.
# The two settings are stepped in one run and read from one save, against
# a baseline save made first; every other line must stay as it was.
#
# usage: settings_key_repeat.sh PROGRAM [ASSETS_DIR]
set -euo pipefail

program=$1
assets=${2:-}

readonly kStartTimeout=120   # seconds until the window shows
readonly kExitTimeout=30     # seconds from Escape to the exit
readonly kReadyPresent=10    # presents of the shown window before the keys
readonly kStableSeconds=10   # or seconds that window has stayed
readonly kSaveTimeout=10     # seconds for the settings file to appear
readonly kTapSeconds=0.2     # one press: seen by a frame, short of a repeat
readonly kGapSeconds=0.25    # a release seen by a frame before the next press
readonly kHoldSeconds=5.0    # beyond the 2 s at which the rate goes up
readonly kMaxFrameRate=30    # presents per second: interval 2 on 60 Hz
readonly kSettingsFrameTime=0.0166666667
readonly kFile=engineTuning.txt

# The top level of this build's tree, in byte order. The two triggers sort
# between the groups; the baseline save checks this list.
readonly kTopLevelBeforeSave=2   # "Graphics", "Load Settings"
# Graphics/Display children in byte order, up to the two stepped settings.
readonly kTapSetting='Paper White (nits)'     # 5th child of Display
readonly kHoldSetting='Peak Brightness (nits)' # 6th child, just after it
readonly kTapIndex=5
# Children of Display after the held one, then "Load Settings".
readonly kDownsToSave=6

fail() {
  echo "FAIL: $*" >&2
  [[ -f stdout.txt ]] && sed 's/^/stdout: /' stdout.txt >&2
  [[ -f stderr.txt ]] && sed 's/^/stderr: /' stderr.txt >&2
  for f in baseline.txt "$kFile"; do
    [[ -f $f ]] && sed 's/^/'"$f"': /' "$f" >&2
  done
  exit 1
}

[[ -n "${DISPLAY:-}" ]] || fail "no X display (run under xvfb-run)"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-settings.XXXXXX")
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

if [[ -n "$assets" && -d "$assets" ]]; then
  for entry in "$assets"/*; do ln -s "$entry" .; done
fi
# The music plays from the working directory.
if [[ ! -e drovenstepz.mp3 ]]; then
  sox -q -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 300 gain -6
  lame --quiet -b 128 tone.wav drovenstepz.mp3
fi

# A capture of an early present tells when the frames of a swap chain run.
mkdir capture
CORVADEL_CAPTURE_DIR="$work/capture" CORVADEL_CAPTURE_FRAMES=$kReadyPresent \
  CORVADEL_VK_VALIDATION=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" \
  "$program" > stdout.txt 2> stderr.txt &
pid=$!

visible_window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true; }
now() { date +%s.%N; }
later() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
ready_capture=capture/$(printf 'frame-%05d.png' $kReadyPresent)
# The capture is written on the frame loop and its file shows before the
# picture is in it: keys pressed meanwhile would come and go unseen. A
# complete file means the loop runs again.
capture_done() { [[ -f "$1" ]] && identify -regard-warnings "$1" > /dev/null 2>&1; }

# Keys are seen once the window that shows has frames running: the window
# may be re-created on the way (with a new swap chain whose presents are
# counted from 1 again), so the capture must be newer than the sighting of
# the window, or the window must have stayed for a while.
wid=""
seen=0
deadline=$(( $(date +%s) + kStartTimeout ))
while :; do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
  (( $(date +%s) < deadline )) || fail "no window with running frames within ${kStartTimeout}s"
  current=$(visible_window)
  if [[ "$current" != "$wid" ]]; then
    wid=$current
    seen=$(now)
  fi
  if [[ -n "$wid" ]]; then
    # Either way the frames must have started: a long start-up can show the
    # window well before its first present.
    if capture_done "$ready_capture"; then
      if later "$(stat -c %.9Y "$ready_capture")" "$seen"; then break; fi
      if later "$(now)" "$(awk -v s="$seen" -v d=$kStableSeconds 'BEGIN { print s + d }')"; then break; fi
    fi
  fi
  sleep 0.2
done
echo "window $wid"

# Keys count only while the window is the foreground window; another test's
# window may take the focus at any time, so it is checked before each press.
ensure_focus() {
  [[ "$(xdotool getwindowfocus 2>/dev/null || true)" == "$wid" ]] && return
  timeout 10 xdotool windowfocus --sync "$wid" || fail "the window does not take the focus"
  sleep "$kGapSeconds"   # a frame sees the new foreground window
}

# Holds a key for the given seconds and prints the real time it took, an
# upper bound of how long the program can have seen it down.
last_hold=0
press() {
  local key=$1 seconds=$2 start end
  kill -0 "$pid" 2>/dev/null || fail "the program ended while keys were pressed"
  ensure_focus
  start=$(date +%s.%N)
  xdotool keydown "$key" sleep "$seconds" keyup "$key"
  end=$(date +%s.%N)
  last_hold=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  sleep "$kGapSeconds"
}
tap() { for ((n = 0; n < ${2:-1}; ++n)); do press "$1" "$kTapSeconds"; done; }

# Most actions the repeat rule gives for a key held `real` seconds. Each
# flip is at least two blanks after the previous one and after the frame's
# own start, so frames that start within `real` seconds number at most
# floor(30 real) + 2; their hold times are 0, 1/60, 2/60, ... The hold time
# is a sum of floats in the program: a step boundary that falls on a frame
# is counted on whichever side gives more.
max_steps() {
  awk -v real="$1" -v fps=$kMaxFrameRate -v dt=$kSettingsFrameTime 'BEGIN {
    frames = int(fps * real) + 2
    best = 0
    for (e = -1; e <= 1; e += 2) {
      steps = 0
      for (f = 0; f < frames; ++f) {
        t = f * dt * (1 + e * 1e-5); p = (f - 1) * dt * (1 + e * 1e-5)
        if (f == 0) { ++steps; continue }
        rate = t >= 2.0 ? 20 : 5
        if (int(rate * t) > int(rate * p)) ++steps
      }
      if (steps > best) best = steps
    }
    print best
  }'
}

save_settings() {
  rm -f "$kFile"
  tap Return
  for ((i = 0; i < kSaveTimeout * 10; ++i)); do
    [[ -s "$kFile" ]] && return
    sleep 0.1
  done
  fail "\"Save Settings\" wrote no $kFile within ${kSaveTimeout}s"
}

# Value text of a setting line ("<indent> <name>:  <value>\r\n").
value_of() {
  awk -v name="$2" '{ sub(/\r$/, "") } index($0, " " name ":  ") { sub(/^.*:  /, ""); print; exit }' "$1"
}

# 1. Baseline: the selection starts on the first top-level entry; two steps
#    down with every group collapsed is "Save Settings".
tap Down $kTopLevelBeforeSave
save_settings
mv "$kFile" baseline.txt
top_level=$(tr -d '\r' < baseline.txt | awk '/^   [^ ]/ { sub(/^   /, ""); print }' | paste -sd '|')
[[ "$top_level" == '+ Graphics ...|+ Timing ...|+ World ...' ]] ||
  fail "the top level of the tree is now '$top_level': update the navigation of this test"
if grep -qv $'\r$' baseline.txt; then fail "a line of $kFile does not end in CR LF"; fi
tap_before=$(value_of baseline.txt "$kTapSetting")
hold_before=$(value_of baseline.txt "$kHoldSetting")
[[ -n "$tap_before" && -n "$hold_before" ]] || fail "the baseline lacks the stepped settings"

# 2. To the settings: back up to "Graphics" (further presses of Up stay on
#    the first entry), open it and "Display" with Right (Increase of a group).
tap Up $((kTopLevelBeforeSave + 1))
tap Right
tap Down
tap Right
tap Down $kTapIndex

# 3. One short press steps once; a long hold steps by the repeat rule.
tap Right
tap_steps_max=$(max_steps "$last_hold")
echo "tap of ${last_hold}s: at most $tap_steps_max step(s)"
tap Down
press Right "$kHoldSeconds"
hold_steps_max=$(max_steps "$last_hold")
echo "hold of ${last_hold}s: at most $hold_steps_max steps"

# 4. Down past the rest of "Display" and "Load Settings", and save.
tap Down $kDownsToSave
save_settings

# Steps taken = change of the value divided by the step size.
steps_between() {
  awk -v a="$1" -v b="$2" -v step="$3" 'BEGIN { d = (b - a) / step; printf "%d", d < 0 ? d - 0.5 : d + 0.5 }'
}
tap_after=$(value_of "$kFile" "$kTapSetting")
hold_after=$(value_of "$kFile" "$kHoldSetting")
tap_steps=$(steps_between "$tap_before" "$tap_after" 50)
hold_steps=$(steps_between "$hold_before" "$hold_after" 100)
echo "$kTapSetting: $tap_before -> $tap_after ($tap_steps step(s))"
echo "$kHoldSetting: $hold_before -> $hold_after ($hold_steps steps)"
# Ten steps come before a hold time of 2 s; more show the faster rate.
(( hold_steps > 10 )) && echo "the hold reached the rate of 20 steps per second"

(( tap_steps >= 1 )) || fail "a press of Right did not step \"$kTapSetting\" (a missed key press, or no action on the first frame)"
(( tap_steps <= tap_steps_max )) || fail "a ${kTapSeconds}s press of Right stepped $tap_steps times"
(( hold_steps >= 2 )) || fail "holding Right for ${kHoldSeconds}s stepped $hold_steps time(s), not repeatedly"
(( hold_steps <= hold_steps_max )) || fail "holding Right stepped $hold_steps times, more than the $hold_steps_max the repeat rule allows"

# Nothing else changed: the navigation landed where it was meant to.
diff <(grep -vF -e " $kTapSetting:" -e " $kHoldSetting:" baseline.txt) \
     <(grep -vF -e " $kTapSetting:" -e " $kHoldSetting:" "$kFile") >&2 ||
  fail "settings other than the two stepped ones changed"

# 5. Escape ends the program cleanly, with no validation message.
ensure_focus
xdotool keydown Escape sleep 0.5 keyup Escape
status=""
for ((i = 0; i < kExitTimeout * 10; ++i)); do
  if ! kill -0 "$pid" 2>/dev/null; then
    set +e
    wait "$pid"
    status=$?
    set -e
    break
  fi
  sleep 0.1
done
[[ -n "$status" ]] || fail "the program did not end within ${kExitTimeout}s of Escape"
pid=""
[[ "$status" == 0 ]] || fail "exit status $status"
if grep -q '^Vulkan' stderr.txt; then fail "Vulkan reported problems"; fi

echo "PASS"
