#!/usr/bin/env bash
# One early frame of part 1, captured headless with validation on from the
# lite program (HDR processing on, as start-up leaves it) and from the same
# program with "Graphics/HDR/Enable" off. Neither run may report a fault on
# the standard error (run_timeline.sh); the tone-mapped frame must show the
# scene and the sky (its frame check). Then neither frame may be one
# colour, and the tone-mapped frame must differ from the other over much of
# the picture.
#
# With CORVADEL_TIMELINE_KEEP set to a folder, both runs are kept there in
# on/ and off/.
#
# usage: hdr_frames.sh PROGRAM PROGRAM_WITHOUT_HDR ASSETS FRAME_CHECK
set -euo pipefail

program=$1
program_without_hdr=$2
assets=$3
frame_check=$4

readonly kPresent=30
readonly kMinColours=64
# Share of the pixels whose colour must differ between the two frames.
readonly kMinChangedShare=0.5
# Per-channel difference, out of 255, below which a pixel counts as the same.
readonly kFuzz=4

timeline=$(dirname "$(readlink -f "$0")")/../../e2e/run_timeline.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-hdr.XXXXXX")
finish() {
  if [[ -n "${CORVADEL_TIMELINE_KEEP:-}" ]]; then
    mkdir -p "$CORVADEL_TIMELINE_KEEP"
    cp -r "$work"/on "$work"/off "$CORVADEL_TIMELINE_KEEP"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CORVADEL_TIMELINE_KEEP="$work/on" bash "$timeline" "$program" "$assets" "$frame_check" 0 "$kPresent" ||
  fail "the run with HDR processing"
CORVADEL_TIMELINE_KEEP="$work/off" bash "$timeline" "$program_without_hdr" "$assets" true 0 "$kPresent" ||
  fail "the run without HDR processing"

frame() { printf '%s/%s/captures/frame-%05d.png' "$work" "$1" "$kPresent"; }
on=$(frame on)
off=$(frame off)
for f in "$on" "$off"; do
  colours=$(identify -format '%k' "$f")
  echo "$(basename "$(dirname "$(dirname "$f")")"): $colours colours"
  (( colours >= kMinColours )) || fail "$f has only $colours colours"
done

pixels=$(identify -format '%[fx:w*h]' "$on")
changed=$(compare -metric AE -fuzz "$(awk -v f=$kFuzz 'BEGIN { printf "%.4f%%", f / 255 * 100 }')" "$on" "$off" null: 2>&1 || true)
share=$(awk -v c="$changed" -v p="$pixels" 'BEGIN { printf "%.3f", c / p }')
echo "pixels changed by the tone mapping: $changed of $pixels ($share)"
awk -v s="$share" -v m=$kMinChangedShare 'BEGIN { exit !(s >= m) }' ||
  fail "the frames with and without HDR processing differ in only $share of the pixels"
echo "PASS"
