#!/usr/bin/env bash
# Captured frames of part 1 with SSAO, under a display with the validation
# layer on and the presents unpaced. Present 30 runs with the default
# settings (SSAO on) and must show the lit scene and the sky; then the
# settings file, every default but "Graphics/SSAO/Debug Draw" on, is read
# through "Load Settings" with the keys, and a present after that must show
# the occlusion in grey. Nothing may report a fault on the standard error.
#
# Keys are sampled once per frame and the settings clock steps 1/60 s per
# frame: each key is held down until two presents have passed (so a frame
# saw it) and released for two more, far short of a repeat.
#
# usage: ssao_frames.sh PROGRAM TREE_DUMP ASSETS FRAME_CHECK DEBUG_CHECK
set -euo pipefail

# The demo places its instances from a time seed; a fixed one keeps the
# frames the same from run to run, with the sky well clear of the checks'
# limits (the instances cover some of it).
readonly kFixedTime=1800000000

program=$1
tree_dump=$2
assets=$3
frame_check=$4
debug_check=$5
nav="python3 $(dirname "$(readlink -f "$0")")/../../e2e_settings/settings_nav.py"

readonly kLitPresent=30
readonly kLastCapture=400    # every present up to here is captured: the frame signal
readonly kStartTimeout=600   # seconds until present kLitPresent
readonly kFrameTimeout=120   # seconds for any one later present
readonly kFile=engineTuning.txt

fail() {
  echo "FAIL: $*" >&2
  [[ -f stdout.txt ]] && sed 's/^/stdout: /' stdout.txt >&2
  [[ -f stderr.txt ]] && sed 's/^/stderr: /' stderr.txt | head -n 50 >&2
  exit 1
}

[[ -n "${DISPLAY:-}" ]] || fail "no X display (run under xvfb-run)"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-ssao.XXXXXX")
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [[ -n "${CORVADEL_SSAO_KEEP:-}" ]]; then
    mkdir -p "$CORVADEL_SSAO_KEEP"
    cp "$work"/std*.txt "$CORVADEL_SSAO_KEEP"/ 2>/dev/null || true
    for f in "$work"/checked-*.png; do [[ -e $f ]] && cp "$f" "$CORVADEL_SSAO_KEEP"/; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3

mkdir dump
(cd dump && "$tree_dump" > /dev/null) || fail "the tree dump failed"
[[ -s dump/$kFile ]] || fail "the tree dump wrote no $kFile"
mv "dump/$kFile" tree.txt
awk '{ line = $0; sub(/\r$/, "", line) }
     line ~ /^ *\+ / { group = line }
     group ~ /\+ SSAO \.\.\.$/ && line ~ /^ *Debug Draw:  off$/ { sub(/off/, "on"); changed = 1 }
     { print }
     END { exit changed ? 0 : 1 }' tree.txt > "$kFile" || fail "no SSAO debug setting in the tree"

mkdir captures
capture() { printf 'captures/frame-%05d.png' "$1"; }
env CORVADEL_VK_VALIDATION=1 CORVADEL_FAST_PRESENT=1 CORVADEL_MAX_ANISOTROPY=1 SDL_AUDIODRIVER=dummy \
  CORVADEL_FIXED_TIME=$kFixedTime \
  CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$(seq -s, 1 $kLastCapture)" \
  "$program" > stdout.txt 2> stderr.txt &
pid=$!

# A capture shows before its picture is written: the next one tells that a
# present is complete. Captures behind the newest complete one are dropped;
# seen never passes the limit, so the capture of the limit is kept.
seen=0
update_seen() {
  local limit=${1:-$kLastCapture}
  while (( seen < limit )) && [[ -e "$(capture $((seen + 2)))" ]]; do
    seen=$((seen + 1))
    (( seen <= 1 )) || rm -f "$(capture $((seen - 1)))"
  done
}
wait_for_present() {
  local present=$1 timeout=$2 deadline
  deadline=$(( $(date +%s) + timeout ))
  update_seen "$present"
  while (( seen < present )); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before present $((present + 1))"
    (( $(date +%s) < deadline )) || fail "present $((present + 1)) not reached within ${timeout}s"
    sleep 0.1
    update_seen "$present"
  done
}

wait_for_present $kLitPresent $kStartTimeout
cp "$(capture $kLitPresent)" checked-lit.png
wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
[[ -n "$wid" ]] || fail "no visible window"

ensure_focus() {
  [[ "$(xdotool getwindowfocus 2>/dev/null || true)" == "$wid" ]] && return
  timeout 10 xdotool windowfocus --sync "$wid" || fail "the window does not take the focus"
  update_seen
  wait_for_present $((seen + 1)) $kFrameTimeout
}
hold() {
  local key=$1
  ensure_focus
  xdotool keydown "$key"
  update_seen
  wait_for_present $((seen + 2)) $kFrameTimeout
  xdotool keyup "$key"
  update_seen
  wait_for_present $((seen + 2)) $kFrameTimeout
}

keys=$($nav plan tree.txt cursor.json "Load Settings") || fail "cannot plan the way to \"Load Settings\""
for key in $keys; do hold "$key"; done
hold Return
update_seen
loaded=$seen
debug=$((loaded + 2))
(( debug + 1 <= kLastCapture )) || fail "the settings were loaded only after present $loaded"
wait_for_present $debug $kFrameTimeout
cp "$(capture $debug)" checked-debug.png
echo "settings loaded by present $loaded; debug view checked at present $debug"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

faults=$(grep -cE '^(Vulkan|D3D12)' stderr.txt || true)
[[ "$faults" == 0 ]] || fail "$faults fault lines on the standard error"
"$frame_check" "$assets" checked-lit.png $kLitPresent || fail "present $kLitPresent does not show the scene and the sky"
"$debug_check" checked-debug.png || fail "present $debug does not show the occlusion"
echo "PASS"
