#!/usr/bin/env bash
# Runs a Corvadel program through its whole timeline without a display and
# as fast as the device renders, capturing frames of every part: the program
# must end by itself with exit code 0, nothing may report a fault on the
# standard error (validation messages start with "Vulkan", refused pipelines
# and root signatures with "D3D12"), and every captured frame must show the
# sky rather than one colour. (A frame whose whole view lies below the
# horizon shows the sky's plain ground colour: the frames are chosen where
# the horizon is in view.)
#
# With CORVADEL_TIMELINE_KEEP set to a folder, the captures and the
# program's output are copied there.
#
# usage: run_timeline.sh PROGRAM ASSETS FRAMES LAST
#   FRAMES: comma-separated 1-based numbers of the presents to capture
#   LAST: the number of the last present; it is captured, the next one must
#         not exist
set -euo pipefail

program=$1
assets=$2
frames=$3
last=$4

# The sky's clouds, haze and sun make hundreds of colours; a flat frame one.
readonly kMinColours=64

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-timeline.XXXXXX")
finish() {
  if [[ -n "${CORVADEL_TIMELINE_KEEP:-}" ]]; then
    mkdir -p "$CORVADEL_TIMELINE_KEEP"
    cp -r "$work"/captures "$work"/std*.txt "$CORVADEL_TIMELINE_KEEP"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  [[ -f stdout.txt ]] && sed 's/^/stdout: /' stdout.txt >&2
  [[ -f stderr.txt ]] && sed 's/^/stderr: /' stderr.txt | head -n 50 >&2
  exit 1
}

ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3
mkdir captures

start=$(date +%s)
set +e
env -u DISPLAY CORVADEL_VK_VALIDATION=1 CORVADEL_FAST_PRESENT=1 SDL_AUDIODRIVER=dummy \
  CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$frames,$last,$((last + 1))" \
  "$program" > stdout.txt 2> stderr.txt
status=$?
set -e
echo "exit status $status after $(( $(date +%s) - start )) s"
[[ "$status" == 0 ]] || fail "exit status $status"

faults=$(grep -cE '^(Vulkan|D3D12)' stderr.txt || true)
[[ "$faults" == 0 ]] || fail "$faults fault lines on the standard error"

after=$(printf 'captures/frame-%05d.png' $((last + 1)))
[[ ! -e "$after" ]] || fail "the program presented more than $last frames"

flat=()
IFS=',' read -r -a wanted <<< "$frames,$last"
for frame in "${wanted[@]}"; do
  file=$(printf 'captures/frame-%05d.png' "$frame")
  [[ -s "$file" ]] || fail "frame $frame was not captured"
  colours=$(convert "$file" -format '%k' info:)
  echo "frame $frame: $colours colours"
  (( colours >= kMinColours )) || flat+=("$frame")
done
(( ${#flat[@]} == 0 )) || fail "frames ${flat[*]} have fewer than $kMinColours colours: no sky"

echo "PASS"
