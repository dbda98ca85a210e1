#!/usr/bin/env bash
# Runs a Corvadel program without a display and as fast as the device
# renders, with the validation layer on, and checks captured frames: each
# must show the part's lit geometry where the scene has it and the sky
# elsewhere (e2e_frame_check). Nothing may be written on the standard error:
# a clean run writes nothing there, and every line is a fault (validation
# messages start with "Vulkan", refused pipelines and root signatures with
# "D3D12", the engine's own failures with their object's name).
#
# With LAST the program plays the whole timeline: it must end by itself with
# exit code 0 right after present LAST, and its resident memory must stay
# flat once no new content appears (memory_check.sh). The run's records (exit
# code, presents, wall time, resident memory every 1,000 presents and its
# growth over the whole run) go to the standard output and to records.txt.
# With LAST 0 it is stopped once the frames are captured, together with
# whatever it started. No process of it may be left after the run.
#
# The program's present log (CORVADEL_PRESENT_LOG) counts the presents: a
# capture is on disk once the next present is logged.
#
# Samplers filter with at most 1x anisotropy (CORVADEL_MAX_ANISOTROPY):
# lavapipe's anisotropic filter alone would make the run take ten times as
# long.
#
# With CORVADEL_TIMELINE_KEEP set to a folder, the captures, the program's
# output, its present log and the records are copied there.
#
# usage: run_timeline.sh PROGRAM ASSETS FRAME_CHECK LAST PRESENT...
#   LAST: the number of the last present (the one that ends the demo; the
#         next one must not exist), or 0
#   PRESENT: 1-based numbers of the presents to capture and check, ascending
set -euo pipefail

# The demo places its instances from a time seed; a fixed one keeps the
# frames the same from run to run, with the sky well clear of the checks'
# limits (the instances cover some of it).
readonly kFixedTime=1800000000

program=$1
assets=$2
frame_check=$3
last=$4
shift 4
presents=("$@")
memory_check=$(cd "$(dirname "$0")" && pwd)/memory_check.sh
source "$(dirname "$0")/../support/processes.sh"

readonly kCaptureTimeout=3600 # seconds for the frames of a stopped run

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-timeline.XXXXXX")
# The program's process; stopping the run ends it and whatever it started
# (the run's processes: tests/support/processes.sh).
pid=""
stop_program() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  run_stop "$work"
}
finish() {
  if [[ -n "$pid" ]]; then
    stop_program
  fi
  if [[ -n "${CORVADEL_TIMELINE_KEEP:-}" ]]; then
    mkdir -p "$CORVADEL_TIMELINE_KEEP"
    cp -r "$work"/captures "$work"/*.txt "$CORVADEL_TIMELINE_KEEP"/ 2>/dev/null || true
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

capture() { printf 'captures/frame-%05d.png' "$1"; }
# The number of the latest present; 0 before the first.
latest() { [[ -s presents.txt ]] && tail -n 1 presents.txt | cut -d' ' -f1 || echo 0; }
record() { echo "$*" | tee -a records.txt; }

ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3
mkdir captures

final=${presents[-1]}
wanted=$(IFS=,; echo "${presents[*]}")

start=$(date +%s)
(exec env -u DISPLAY CORVADEL_VK_VALIDATION=1 CORVADEL_FAST_PRESENT=1 CORVADEL_MAX_ANISOTROPY=1 \
  SDL_AUDIODRIVER=dummy CORVADEL_FIXED_TIME=$kFixedTime CORVADEL_PRESENT_LOG="$work/presents.txt" \
  CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$wanted" \
  "$program" > stdout.txt 2> stderr.txt) &
pid=$!

if (( last > 0 )); then
  set +e
  wait "$pid"
  status=$?
  set -e
  record "$(basename "$program"): exit status $status, $(latest) presents, $(( $(date +%s) - start )) s wall time"
else
  while (( $(latest) <= final )); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before present $((final + 1))"
    (( $(date +%s) - start < kCaptureTimeout )) || fail "present $((final + 1)) not reached within ${kCaptureTimeout}s"
    sleep 1
  done
  echo "present $((final + 1)) after $(( $(date +%s) - start )) s"
  stop_program
fi
pid=""
# Nothing of the run may go on after it.
run_check_none_left "$work" || fail "processes of the program were left after its run"
if (( last > 0 )); then
  [[ "$status" == 0 ]] || fail "exit status $status"
  (( $(latest) >= last )) || fail "the program ended before present $last"
  (( $(latest) == last )) || fail "the program presented more than $last frames"
fi

faults=$(grep -c '' stderr.txt || true)
(( faults == 0 )) || fail "$faults fault lines on the standard error"
# The memory and the frames are judged independently, so that a memory
# verdict does not hide a frame that shows no scene.
verdict=""
if (( last > 0 )); then
  record "resident memory every 1000 presents:"
  set +e
  bash "$memory_check" presents.txt | tee -a records.txt
  flat=${PIPESTATUS[0]}
  set -e
  (( flat == 0 )) || verdict+="the resident memory is not flat"
fi

bad=()
for present in "${presents[@]}"; do
  file=$(capture "$present")
  [[ -s "$file" ]] || fail "present $present was not captured"
  if "$frame_check" "$assets" "$file" "$present"; then
    record "present $present shows the scene and the sky"
  else
    bad+=("$present")
  fi
done
(( ${#bad[@]} == 0 )) || verdict+="${verdict:+; }presents ${bad[*]} do not show the scene and the sky"
[[ -z $verdict ]] || fail "$verdict"

echo "PASS"
