#!/usr/bin/env bash
# Steps settings of the running program with the arrow keys, the way a user
# does, and reads the result back through "Save Settings" (engineTuning.txt
# in the working directory).
#
# The keyboard is sampled once per frame and the settings clock runs 1/60 s
# per frame (VSync on), so the repeat rule counts frames, not real time. Each
# key is held over counted presents (captures are the signal), which bounds
# the frames that saw it down from both sides, however slow the frames are:
#   - a tap (one present) steps exactly once: the first frame acts, and the
#     next repeat is 0.2 s of settings time away;
#   - a long hold steps as the repeat rule gives for the frames it spanned,
#     at 5 steps a second and at 20 after 2 s;
#   - a tap of Left steps a third setting down once.
# The three settings are stepped in one run and read from one save, against
# a baseline save made first; every other line must stay as it was.
#
# The keys are planned by name (settings_nav.py) from the tree of a saved
# file: first from the file that the dump tool writes from the same code, then
# from the program's own baseline save, so settings added later move nothing.
#
# usage: settings_key_repeat.sh PROGRAM TREE_DUMP [ASSETS_DIR]
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../e2e/lib.sh"

program=$1
tree_dump=$2
assets=${3:-}

readonly kReadyPresent=10    # presents of the shown window before the keys
readonly kHoldPresents=130   # past the 2 s at which the rate goes up
readonly kSettingsFrameTime=0.0166666667
readonly kFile=engineTuning.txt
E2E_LAST_CAPTURE=1500

readonly kTapPath='Graphics/Display/Paper White (nits)'
readonly kHoldPath='Graphics/Display/Peak Brightness (nits)'
readonly kLeftPath='Graphics/Display/Sharpness Sample Rotation'
readonly kSavePath='Save Settings'
readonly kTapSetting=${kTapPath##*/}
readonly kHoldSetting=${kHoldPath##*/}
readonly kLeftSetting=${kLeftPath##*/}

e2e_on_fail() {
  for f in tree.txt baseline.txt "$kFile"; do
    [[ -f $f ]] && sed 's/^/'"$f"': /' "$f"
  done
  return 0
}

e2e_enter_work settings
# A display of its own: no other test's window takes the focus.
e2e_own_display 1920x1080

# The tree of the program's code, every setting at its default.
mkdir dump
(cd dump && "$tree_dump") || e2e_fail "the tree dump failed"
[[ -s dump/$kFile ]] || e2e_fail "the tree dump wrote no $kFile"
mv "dump/$kFile" tree.txt
rmdir dump

if [[ -n "$assets" && -d "$assets" ]]; then
  for entry in "$assets"/*; do ln -s "$entry" .; done
fi
# The music plays from the working directory.
if [[ ! -e drovenstepz.mp3 ]]; then
  sox -q -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 300 gain -6
  lame --quiet -b 128 tone.wav drovenstepz.mp3
fi

mkdir captures
e2e_launch env CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$(e2e_capture_list)" \
  CORVADEL_VK_VALIDATION=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" \
  "$program"

# Keys count from the first frame of the loop on, and the loop presents only
# after the window is shown and the start-up pause is over.
e2e_wait_for_present $kReadyPresent
e2e_find_window
echo "window $wid"

# Most (e = +1) or fewest (e = -1) actions the repeat rule gives for a key
# seen down on `frames` frames, whose hold times are 0, 1/60, 2/60, ... The
# hold time is a sum of floats in the program: a step boundary that falls on
# a frame is counted on whichever side the bound needs.
repeat_steps() {
  awk -v frames="$1" -v e="$2" -v dt=$kSettingsFrameTime 'BEGIN {
    steps = 0
    for (f = 0; f < frames; ++f) {
      if (f == 0) { ++steps; continue }
      t = f * dt * (1 + e * 1e-5); p = (f - 1) * dt * (1 + e * 1e-5)
      rate = t >= 2.0 ? 20 : 5
      if (int(rate * t) > int(rate * p)) ++steps
    }
    print steps
  }'
}

# 1. Baseline: from the first top-level entry to "Save Settings". The
#    program's own tree must be the one the dump planned with.
e2e_go_to tree.txt "$kSavePath"
e2e_save_settings
mv "$kFile" baseline.txt
$e2e_nav same-tree tree.txt baseline.txt ||
  e2e_fail "the running program's settings tree differs from the dump's"
if grep -qv $'\r$' baseline.txt; then e2e_fail "a line of $kFile does not end in CR LF"; fi
tap_before=$(e2e_value_of baseline.txt "$kTapPath")
hold_before=$(e2e_value_of baseline.txt "$kHoldPath")
left_before=$(e2e_value_of baseline.txt "$kLeftPath")
[[ -n "$tap_before" && -n "$hold_before" && -n "$left_before" ]] || e2e_fail "the baseline lacks the stepped settings"

# 2. One tap steps once; a long hold steps by the repeat rule; Left steps
#    the other way.
e2e_go_to baseline.txt "$kTapPath"
e2e_hold Right
tap_min=$(repeat_steps $held_min -1)
tap_max=$(repeat_steps $held_max 1)
echo "tap seen on $held_min to $held_max frames: $tap_min to $tap_max step(s)"
e2e_go_to baseline.txt "$kHoldPath"
e2e_hold Right $kHoldPresents
hold_min=$(repeat_steps $held_min -1)
hold_max=$(repeat_steps $held_max 1)
echo "hold seen on $held_min to $held_max frames: $hold_min to $hold_max steps"
e2e_go_to baseline.txt "$kLeftPath"
e2e_hold Left
left_max=$(repeat_steps $held_max 1)
echo "Left seen on $held_min to $held_max frames: up to $left_max step(s)"

# 3. Back to "Save Settings", and save.
e2e_go_to baseline.txt "$kSavePath"
e2e_save_settings

# Steps taken = change of the value divided by the step size.
steps_between() {
  awk -v a="$1" -v b="$2" -v step="$3" 'BEGIN { d = (b - a) / step; printf "%d", d < 0 ? d - 0.5 : d + 0.5 }'
}
tap_after=$(e2e_value_of "$kFile" "$kTapPath")
hold_after=$(e2e_value_of "$kFile" "$kHoldPath")
left_after=$(e2e_value_of "$kFile" "$kLeftPath")
tap_steps=$(steps_between "$tap_before" "$tap_after" 50)
hold_steps=$(steps_between "$hold_before" "$hold_after" 100)
left_steps=$(steps_between "$left_before" "$left_after" 15)
echo "$kTapSetting: $tap_before -> $tap_after ($tap_steps step(s))"
echo "$kHoldSetting: $hold_before -> $hold_after ($hold_steps steps)"
echo "$kLeftSetting: $left_before -> $left_after ($left_steps step(s))"

(( tap_max == 1 )) || e2e_fail "a tap spanned too many frames to tell one step ($tap_max)"
(( tap_steps == 1 )) || e2e_fail "a tap of Right stepped \"$kTapSetting\" $tap_steps times, not once"
(( hold_min > 10 )) || e2e_fail "the hold did not pass the 2 s at which the rate goes up"
(( hold_steps >= hold_min && hold_steps <= hold_max )) ||
  e2e_fail "holding Right stepped $hold_steps times, not the $hold_min to $hold_max the repeat rule gives"
(( left_max == 1 )) || e2e_fail "the tap of Left spanned too many frames to tell one step ($left_max)"
(( left_steps == -1 )) || e2e_fail "a tap of Left stepped \"$kLeftSetting\" by $left_steps, not -1"

# Nothing else changed: the navigation landed where it was meant to.
unstepped() { grep -vF -e " $kTapSetting:" -e " $kHoldSetting:" -e " $kLeftSetting:" "$1"; }
diff <(unstepped baseline.txt) <(unstepped "$kFile") >&2 ||
  e2e_fail "settings other than the three stepped ones changed"

# 4. Escape ends the program cleanly, with no validation message. The key
#    stays down until then: a frame must see it.
e2e_ensure_focus
xdotool keydown Escape
e2e_wait_for_exit Escape
xdotool keyup Escape
[[ "$status" == 0 ]] || e2e_fail "exit status $status"
faults=$(e2e_fault_count)
[[ "$faults" == 0 ]] || e2e_fail "$faults fault lines on the standard error"

echo "PASS"
