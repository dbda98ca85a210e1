#!/usr/bin/env bash
# Frame benchmark: corvadel-lite live against a replay of its own Vulkan
# calls, which runs the same frames with no Direct3D 12 layer and no engine
# in between.
#
#   1. A run under the capture layer of gfxreconstruct records presents
#      FIRST - 2 to LAST (part 1, the default settings; presents go through
#      the window's Vulkan swap chain) into a trimmed capture file, and is
#      stopped.
#   2. Then, REPEAT times in turn:
#      - a live run without the layer is timed from its own present log
#        (CORVADEL_PRESENT_LOG): from the present before FIRST to present
#        LAST, that is LAST - FIRST + 1 frames, and stopped;
#      - gfxrecon-replay plays the capture back and measures the same frames
#        (--measurement-frame-range). The two frames before them are not
#        measured: the first frames after the capture's state is loaded
#        carry the device's first-use costs, which the live run paid long
#        before FIRST.
#   3. One more replay, not timed, takes a screenshot of present LAST; it
#      must show what the first live run's capture knob wrote for it (taken
#      after the timed range ends), or the replay did not do the live work.
#   4. It prints each pair with its ratio, and the medians: of the live and
#      replayed times per frame, and of the pairs' ratios (a pair ran within
#      minutes, so the load of a shared machine weighs on it least).
#
# Every run has the same environment: no validation layer, the pinned clock
# the demo seeds its placement with, silent audio, and no wait for the
# emulated vertical blank (the replay has none; the frames stay those of a
# paced run). Samplers keep the engine's anisotropy, as run.sh does, unless
# --max-anisotropy caps it.
#
# Runs on an X display, e.g.:
#   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" tools/frame_benchmark.sh
#
# usage: frame_benchmark.sh [--build DIR] [--frames FIRST-LAST] [--repeat N]
#                           [--max-anisotropy N] [--keep DIR]
set -euo pipefail

readonly kFixedTime=1800000000
readonly kTarget=1.10        # live per frame at most this times the replay's
readonly kStallTimeout=1800  # seconds a run may go without a new present
readonly kWarmUp=2           # replayed frames before the measured ones
readonly kReplayAttempts=5   # tries of a replay that crashed
readonly kPixelFuzz=2%       # a pixel of the two pictures differs beyond this
readonly kMaxDiffering=0.001 # share of the pixels that may differ

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
frames=31-90
repeat=3
anisotropy=""
keep=""

usage() { sed -n '/^# usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --max-anisotropy) anisotropy=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

fail() { echo "FAIL: $*" >&2; exit 1; }

[[ $frames =~ ^([0-9]+)-([0-9]+)$ ]] || fail "--frames must be FIRST-LAST"
first=${BASH_REMATCH[1]}
last=${BASH_REMATCH[2]}
(( first > kWarmUp && last >= first )) || fail "--frames needs $((kWarmUp + 1)) <= FIRST <= LAST"
[[ $repeat =~ ^[1-9][0-9]*$ ]] || fail "--repeat must be a positive number"
[[ -z $anisotropy || $anisotropy =~ ^[1-9][0-9]*$ ]] || fail "--max-anisotropy must be a positive number"
[[ -n "${DISPLAY:-}" ]] || fail "no X display (run under xvfb-run)"
command -v gfxrecon-replay > /dev/null || fail "gfxrecon-replay is missing (Debian package gfxreconstruct)"
program=$build/corvadel-lite
assets=$build/assets
[[ -x $program && -d $assets/Models ]] || fail "no corvadel-lite and assets in $build (build first)"

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-bench.XXXXXX")
pid=""
finish() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [[ -n "$keep" ]]; then
    mkdir -p "$keep"
    cp "$work"/*.txt "$work"/captures/*.png "$work"/*.bmp "$keep"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
cd "$work"
ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3

settings=(CORVADEL_FIXED_TIME=$kFixedTime CORVADEL_FAST_PRESENT=1 SDL_AUDIODRIVER=dummy)
unset_knobs=(-u CORVADEL_VK_VALIDATION -u CORVADEL_CAPTURE_DIR -u CORVADEL_CAPTURE_FRAMES -u VK_INSTANCE_LAYERS
  -u CORVADEL_PRESENT_LOG)
if [[ -n $anisotropy ]]; then
  settings+=(CORVADEL_MAX_ANISOTROPY=$anisotropy)
else
  unset_knobs+=(-u CORVADEL_MAX_ANISOTROPY)
fi
run_env() { env "${unset_knobs[@]}" "${settings[@]}" "$@"; }

# The number of the latest present in a present log; 0 before the first.
latest_present() { [[ -s $1 ]] && tail -n 1 "$1" | cut -d' ' -f1 || echo 0; }

# Starts the program with extra variables (NAME=VALUE...) and its present
# log NAME-presents.txt; returns once present N is logged or DONE_PATTERN is
# in its standard output, then stops it.
run_program() {
  local name=$1 n=$2 done_pattern=$3
  shift 3
  local log=$name-presents.txt seen=0 changed=$(date +%s)
  run_env CORVADEL_PRESENT_LOG="$work/$log" "$@" "$program" > "$name-stdout.txt" 2> "$name-stderr.txt" &
  pid=$!
  while :; do
    if [[ -n $done_pattern ]]; then
      grep -q "$done_pattern" "$name-stdout.txt" && break
    elif (( $(latest_present "$log") >= n )); then
      break
    fi
    kill -0 "$pid" 2>/dev/null || { sed 's/^/stderr: /' "$name-stderr.txt" | head -n 20 >&2; fail "$name: the program ended at present $(latest_present "$log")"; }
    local now
    now=$(latest_present "$log")
    if (( now != seen )); then
      seen=$now
      changed=$(date +%s)
    fi
    (( $(date +%s) - changed < kStallTimeout )) || fail "$name: no present for ${kStallTimeout}s after present $seen"
    sleep 0.2
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  if grep -qE '^(Vulkan|D3D12|DXGI)' "$name-stderr.txt"; then
    sed 's/^/stderr: /' "$name-stderr.txt" | head -n 20 >&2
    fail "$name: faults on the standard error"
  fi
}

# gfxrecon-replay with ARGS, its output in NAME-stdout.txt and
# NAME-stderr.txt. The replay tool (0.9.18) crashes now and then inside the
# device's queue thread, more often on a loaded machine: a crash is run
# again, and counted.
replay_crashes=0
replay() {
  local name=$1 attempt status
  shift
  for ((attempt = 1; attempt <= kReplayAttempts; ++attempt)); do
    set +e
    run_env gfxrecon-replay "$@" > "$name-stdout.txt" 2> "$name-stderr.txt"
    status=$?
    set -e
    (( status == 0 )) && return 0
    (( status == 128 + 11 )) || break
    replay_crashes=$((replay_crashes + 1))
  done
  tail -n 20 "$name-stdout.txt" "$name-stderr.txt" >&2
  fail "$name: gfxrecon-replay failed (exit status $status)"
}

# Seconds from the log line of present A to that of present B.
log_span() {
  awk -v a="$2" -v b="$3" '$1 == a { ta = $2 } $1 == b { tb = $2 }
    END { if (ta == "" || tb == "") exit 1; printf "%.6f\n", (tb - ta) / 1e9 }' "$1"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

count=$(( last - first + 1 ))
echo "corvadel-lite presents $first-$last ($count frames), anisotropy ${anisotropy:-as the engine sets it}," \
  "$repeat live and replayed runs"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

captured=$((first - kWarmUp))
capture_file=$work/lite_frames_${captured}_through_${last}.gfxr
run_program capture 0 'Finished recording graphics API capture' \
  VK_INSTANCE_LAYERS=VK_LAYER_LUNARG_gfxreconstruct GFXRECON_CAPTURE_FILE="$work/lite.gfxr" \
  GFXRECON_CAPTURE_FILE_TIMESTAMP=false GFXRECON_CAPTURE_FRAMES="$captured-$last"
[[ -s $capture_file ]] || fail "no capture file $capture_file"
echo "capture: $(du -m "$capture_file" | cut -f1) MB"

mkdir captures
# Seconds per frame of live run R, from its present log, into per_frame.
time_live() {
  local r=$1 seconds
  # A capture is on disk once the next present is logged; it is made after
  # the timed range's last log line.
  if (( r == 1 )); then
    run_program live$r $((last + 1)) "" CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$last"
  else
    run_program live$r "$last" ""
  fi
  seconds=$(log_span "live$r-presents.txt" $((first - 1)) "$last") || fail "live$r: presents missing from the log"
  per_frame=$(awk -v s="$seconds" -v n=$count 'BEGIN { printf "%.6f", s / n }')
}

# Seconds per frame of replay R over the same presents, into per_frame.
time_replay() {
  local r=$1 line
  # The replay numbers the frames of the file from 1; the range is half open.
  local measured="$((kWarmUp + 1))-$((kWarmUp + count + 1))"
  replay replay$r --measurement-frame-range "$measured" "$capture_file"
  # "Measurement range FPS: <fps> fps, <seconds> seconds, <n> frames, 1 loop, framerange [A-B)"
  line=$(grep -h '^Measurement range FPS:' "replay$r-stdout.txt" "replay$r-stderr.txt" | tail -n 1)
  [[ $line =~ ([0-9.]+)\ seconds,\ ([0-9]+)\ frames,.*framerange\ \[([0-9]+)-([0-9]+)\) ]] ||
    fail "replay$r: no measurement line in its output"
  [[ ${BASH_REMATCH[2]} == "$count" && "${BASH_REMATCH[3]}-${BASH_REMATCH[4]}" == "$measured" ]] ||
    fail "replay$r: measured $line, not frames [$measured) of the file"
  per_frame=$(awk -v s="${BASH_REMATCH[1]}" -v n=$count 'BEGIN { printf "%.6f", s / n }')
}

live=() replay=() ratios=()
for ((r = 1; r <= repeat; ++r)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  # The order alternates, so that a load that rises or falls through the
  # runs does not always favour the same side.
  if (( r % 2 )); then
    time_live $r; live+=("$per_frame")
    time_replay $r; replay+=("$per_frame")
  else
    time_replay $r; replay+=("$per_frame")
    time_live $r; live+=("$per_frame")
  fi
  ratios+=("$(awk -v a="${live[-1]}" -v b="${replay[-1]}" 'BEGIN { printf "%.4f", a / b }')")
  printf 'run %d: live %.1f ms per frame, replay %.1f ms, ratio %.3f (load average %s before, %s after)\n' "$r" \
    "$(awk -v s="${live[-1]}" 'BEGIN { print s * 1000 }')" "$(awk -v s="${replay[-1]}" 'BEGIN { print s * 1000 }')" \
    "${ratios[-1]}" "$load" "$(cut -d' ' -f1 /proc/loadavg)"
done

# The replay's own frame numbers: present LAST is the file's last frame.
replay replay-shot --screenshots $((kWarmUp + count)) --screenshot-dir "$work" --screenshot-prefix replay \
  "$capture_file"
live_shot=$(printf 'captures/frame-%05d.png' "$last")
replay_shot=replay_frame_$((kWarmUp + count)).bmp
[[ -s $live_shot && -s $replay_shot ]] || fail "no picture of present $last from the live run or the replay"
differing=$(compare -metric AE -fuzz "$kPixelFuzz" "$live_shot" "$replay_shot" null: 2>&1 || true)
pixels=$(identify -format '%[fx:w*h]' "$live_shot")
[[ $differing =~ ^[0-9.]+(e\+?[0-9]+)?$ ]] || fail "the pictures of present $last cannot be compared: $differing"
echo "present $last: $differing of $pixels pixels differ between live and replay (beyond $kPixelFuzz)"
awk -v d="$differing" -v n="$pixels" -v m=$kMaxDiffering 'BEGIN { exit !(d <= n * m) }' ||
  fail "the replay does not show what the live run showed"

live_median=$(printf '%s\n' "${live[@]}" | median)
replay_median=$(printf '%s\n' "${replay[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
printf 'median: live %.1f ms per frame, replay %.1f ms per frame\n' \
  "$(awk -v s="$live_median" 'BEGIN { print s * 1000 }')" "$(awk -v s="$replay_median" 'BEGIN { print s * 1000 }')"
printf 'per-frame ratio live/replay, median of the runs: %.3fx (target <= %sx)\n' "$ratio" "$kTarget"
(( replay_crashes == 0 )) || echo "replays that crashed and ran again: $replay_crashes"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
