#!/usr/bin/env bash
# Runs a Corvadel program on a 1920x1080 X display of its own and checks what
# a viewer sees and hears: a maximised window that shows a picture, the
# adapter line on standard output, the music on the audio device, and a
# clean exit when the window is closed (or Escape is pressed). The program
# runs on the stand-in scene and sky of ASSETS.
#
# usage: run_corvadel.sh PROGRAM CLOSE_WINDOW COMPARE_AUDIO close|escape ASSETS
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/lib.sh"

program=$1
close_window=$2
compare_audio=$3
ending=$4
assets=$5

readonly kRate=44100
readonly kChannels=2
readonly kMinMusic=1.0       # seconds of music the device must have played
readonly kTooLittleSound=3   # compare_audio's status while there is less
readonly kWarpLine='Failed to find a hardware adapter.  Falling back to WARP.'
# The sky behind the camera's first shot: clouds, haze and the sun make
# hundreds of colours, a missing or flat sky one.
readonly kMinColours=64

e2e_on_fail() {
  # Which windows exist, for the record.
  xwininfo -root -children 2>/dev/null | sed 's/^/x: /' || true
}

e2e_enter_work e2e
e2e_own_display 1920x1080

ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures

# The music: a short stereo sweep, so that any misplaced sample shows.
sox -q -n -r $kRate -c $kChannels -b 16 tone.wav synth 3 sine 200-1200 sine 300 gain -6
lame --quiet -b 192 tone.wav drovenstepz.mp3
mpg123 -q -s drovenstepz.mp3 > decoded.raw

e2e_launch env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device.raw" "$program"

visible_window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true; }
# Mean grey level (0 to 1) of a window's picture; 0 when it cannot be taken.
picture_mean() {
  timeout "$(e2e_remaining)" import -window "$1" picture.png 2>/dev/null || { echo 0; return; }
  convert picture.png -colorspace Gray -format '%[fx:mean]' info:
}
is_lit() { awk -v m="$1" 'BEGIN { exit !(m > 0.02) }'; }

# The window shows, and then its frames: the presents start after the
# one-second pause that follows the showing. The window may be re-created
# on the way, so it is looked up again on every try.
wid=""
mean=0
while :; do
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before presenting a frame"
  e2e_in_time || e2e_fail "no visible window with a picture $e2e_in_time_text (last mean $mean)"
  wid=$(visible_window)
  if [[ -n "$wid" ]]; then
    mean=$(picture_mean "$wid")
    is_lit "$mean" && break
  fi
  sleep 0.2
done
echo "window $wid mean brightness $mean"

# That window is the program's and fills the 1920x1080 screen.
info=$(xwininfo -id "$wid")
width=$(awk '/^ *Width:/ {print $2}' <<< "$info")
height=$(awk '/^ *Height:/ {print $2}' <<< "$info")
echo "window $wid: ${width}x${height}, $(xprop -id "$wid" WM_CLASS WM_NAME 2>/dev/null | tr '\n' ' ')"
[[ "$width" == 1920 && "$height" == 1080 ]] || e2e_fail "window is ${width}x${height}, not maximised to 1920x1080"

# The composed frame: the sky shows through the cleared overlay, in many
# colours.
colours=$(convert picture.png -format '%k' info:)
echo "picture colours $colours"
(( colours >= kMinColours )) || e2e_fail "the picture has $colours colours: no sky"

# Let the music play long enough to compare: until the device has written
# that much sound (or sound that already differs).
while :; do
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended while its music played"
  set +e
  "$compare_audio" device.raw decoded.raw $kChannels $kRate $kMinMusic > /dev/null 2>&1
  heard=$?
  set -e
  (( heard != kTooLittleSound )) && break
  e2e_in_time || e2e_fail "the device played less than ${kMinMusic}s of music $e2e_in_time_text"
  sleep 0.2
done

case "$ending" in
  close) "$close_window" "$wid" || e2e_fail "could not send WM_DELETE_WINDOW" ;;
  escape)
    e2e_focus
    # Held until the program ends: the keyboard is sampled once per frame,
    # and a frame may take longer than any fixed hold.
    xdotool keydown Escape
    ;;
  *) e2e_fail "unknown ending $ending" ;;
esac

e2e_wait_for_exit "the $ending"
[[ "$ending" == escape ]] && xdotool keyup Escape
echo "exit status $status"
[[ "$status" == 0 ]] || e2e_fail "exit status $status after the $ending"

warp_lines=$(grep -cxF "$kWarpLine" stdout.txt || true)
[[ "$warp_lines" == 1 ]] || e2e_fail "the WARP line appears $warp_lines times"

[[ -s device.raw ]] || e2e_fail "the audio device wrote nothing"
"$compare_audio" device.raw decoded.raw $kChannels $kRate $kMinMusic || e2e_fail "the music does not match its decode"

echo "PASS"
