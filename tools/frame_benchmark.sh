#!/usr/bin/env bash
# Frame benchmark: corvadel-lite live against a replay of its own Vulkan
# calls, which runs the same frames with no Direct3D 12 layer and no engine
# in between.
#
#   1. A run under the capture layer of gfxreconstruct records presents
#      FIRST - 2 to LAST (part 1, the default settings; presents go through
#      the window's Vulkan swap chain) into a trimmed capture file, and is
#      stopped.
#   2. Then, REPEAT times in turn, a live run without the capture layer and
#      a replay of the capture by gfxrecon-replay (--sync, see replay()).
#      Both load the present clock layer (tools/present_clock), which logs
#      the wall clock and the process's CPU time (all threads, user and
#      system) as each Vulkan present returns. Each side is measured from
#      the present before FIRST to present LAST, LAST - FIRST + 1 frames.
#      The replay's first two frames are not measured: the first frames
#      after the capture's state is loaded carry the device's first-use
#      costs, which the live run paid long before FIRST.
#   3. One more replay, not measured, takes a screenshot of present LAST; it
#      must show what the first live run's capture knob wrote for it, or the
#      replay did not do the live work. (That capture is made inside the
#      first live run's measured range, so it counts against the live side.)
#   4. It prints each pair's CPU and wall time per frame with their ratios,
#      then the medians and the lowest, the median and the highest pair's
#      CPU ratio. On lavapipe the device's work is CPU work in the same
#      process, so the CPU time is the figure that holds still on a shared
#      machine; the wall time moves with its load. It exits 1 when the median
#      CPU ratio is above the target.
#
# Every run has the same environment: no validation layer, the pinned clock
# the demo seeds its placement with, silent audio, and no wait for the
# emulated vertical blank (the replay has none; the frames stay those of a
# paced run). Samplers keep the engine's anisotropy, as run.sh does, unless
# --max-anisotropy caps it. Each run is stopped by its process id, and no
# process of it may outlive the run.
#
# Runs on an X display, e.g.:
#   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" tools/frame_benchmark.sh
#
# usage: frame_benchmark.sh [--build DIR] [--frames FIRST-LAST] [--repeat N]
#                           [--max-anisotropy N] [--keep DIR]
set -euo pipefail

readonly kFixedTime=1800000000
readonly kTarget=1.10        # live CPU per frame at most this times the replay's
readonly kStallTimeout=1800  # seconds a run may go without a new present
readonly kWarmUp=2           # replayed frames before the measured ones
readonly kReplayAttempts=5   # tries of a replay that crashed
readonly kPixelFuzz=2%       # a pixel of the two pictures differs beyond this
readonly kMaxDiffering=0.001 # share of the pixels that may differ

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
# Two of the frames' cycles of eight presents, whose costs repeat.
frames=11-26
repeat=5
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
replayer=$(command -v gfxrecon-replay) || fail "gfxrecon-replay is missing (Debian package gfxreconstruct)"
replayer=$(readlink -f "$replayer")
command -v cc > /dev/null || fail "no C compiler (cc) for the present clock layer"
program=$build/corvadel-lite
assets=$build/assets
[[ -x $program && -d $assets/Models ]] || fail "no corvadel-lite and assets in $build (build first)"
program=$(readlink -f "$program")

work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-bench.XXXXXX")
work=$(cd "$work" && pwd -P)
pid=""

# Every run starts in the work directory, so its processes are those there
# (tests/support/processes.sh), this shell aside.
source "$repo/tests/support/processes.sh"

# Ends the run in the background by its own process id; its figures are
# already in its logs, so it gets no chance to finish the frame it is in.
stop_run() {
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  pid=""
}

# After a run: no process of it may be left to compete with the next.
check_ended() {
  run_check_none_left "$work" || fail "$1: processes outlived the run"
}

finish() {
  local status=$?
  [[ -n "$pid" ]] && stop_run
  run_check_none_left "$work" || true
  if [[ -n "$keep" ]]; then
    mkdir -p "$keep"
    cp "$work"/*.txt "$work"/captures/*.png "$work"/*.bmp "$keep"/ 2> /dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$work"
ln -s "$assets/Models" Models
ln -s "$assets/Textures" Textures
ln -s "$assets/drovenstepz.mp3" drovenstepz.mp3

mkdir layer
cc -O2 -shared -fPIC -o layer/libpresent_clock.so "$repo/tools/present_clock/present_clock.c" -lpthread ||
  fail "cannot build the present clock layer"
cp "$repo/tools/present_clock/VkLayer_corvadel_present_clock.json" layer/

settings=(CORVADEL_FIXED_TIME=$kFixedTime CORVADEL_FAST_PRESENT=1 SDL_AUDIODRIVER=dummy)
unset_knobs=(-u CORVADEL_VK_VALIDATION -u CORVADEL_CAPTURE_DIR -u CORVADEL_CAPTURE_FRAMES -u VK_INSTANCE_LAYERS
  -u VK_LAYER_PATH -u CORVADEL_PRESENT_LOG -u CORVADEL_PRESENT_CLOCK)
if [[ -n $anisotropy ]]; then
  settings+=(CORVADEL_MAX_ANISOTROPY=$anisotropy)
else
  unset_knobs+=(-u CORVADEL_MAX_ANISOTROPY)
fi
clocked=(VK_LAYER_PATH="$work/layer" VK_INSTANCE_LAYERS=VK_LAYER_CORVADEL_present_clock)

# Starts run NAME: [NAME=VALUE...] COMMAND [ARGS...] in the background, with
# its output in NAME-stdout.txt and NAME-stderr.txt and its present clock
# log (if it loads the layer) in NAME-clock.txt. The subshell execs env,
# which execs the command, so pid is the command's own.
start_run() {
  local name=$1
  shift
  rm -f "$name-clock.txt"
  (exec env "${unset_knobs[@]}" "${settings[@]}" CORVADEL_PRESENT_CLOCK="$work/$name-clock.txt" "$@" \
    > "$name-stdout.txt" 2> "$name-stderr.txt") &
  pid=$!
}

# The number of the latest present in a clock log; 0 before the first.
latest_present() { [[ -s $1 ]] && tail -n 1 "$1" | cut -d' ' -f1 || echo 0; }

# Watches run NAME until present N is in its clock log, DONE_PATTERN is in
# its standard output, or (with neither) it ends by itself. Fails if it ends
# before, or goes kStallTimeout seconds without a new present.
watch_run() {
  local name=$1 n=$2 done_pattern=$3 seen=0 changed now
  changed=$(date +%s)
  while :; do
    if [[ -n $done_pattern ]]; then
      grep -q "$done_pattern" "$name-stdout.txt" && return 0
    elif (( n > 0 && $(latest_present "$name-clock.txt") >= n )); then
      return 0
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
      (( n == 0 )) && [[ -z $done_pattern ]] && return 0
      sed 's/^/stderr: /' "$name-stderr.txt" | head -n 20 >&2
      fail "$name: the run ended at present $(latest_present "$name-clock.txt")"
    fi
    now=$(latest_present "$name-clock.txt")
    if (( now != seen )); then
      seen=$now
      changed=$(date +%s)
    fi
    (( $(date +%s) - changed < kStallTimeout )) || fail "$name: no present for ${kStallTimeout}s after present $seen"
    sleep 0.2
  done
}

# Runs the program as run NAME until present N (or DONE_PATTERN, N = 0) with
# extra variables (NAME=VALUE...), then stops it.
run_program() {
  local name=$1 n=$2 done_pattern=$3
  shift 3
  start_run "$name" "$@" "$program"
  watch_run "$name" "$n" "$done_pattern"
  stop_run
  check_ended "$name"
  if grep -qE '^(Vulkan|D3D12|DXGI)' "$name-stderr.txt"; then
    sed 's/^/stderr: /' "$name-stderr.txt" | head -n 20 >&2
    fail "$name: faults on the standard error"
  fi
}

# gfxrecon-replay as run NAME with [NAME=VALUE...] -- ARGS, to its end.
# It runs with --sync, a queue wait after each submission: the program
# waits for its fences in slices (vkWaitSemaphores with a timeout, called
# again on VK_TIMEOUT) and the replay makes the same calls, so without it a
# wait that timed out only in the replay lets the replay run on before the
# device is done. On a loaded machine that crashed lavapipe's queue thread on
# almost every try. The device's work stays the same, so its CPU time does;
# the replay's wall time loses the overlap of the host and the device. A
# crash is still run again, and counted.
replay_crashes=0
replay() {
  local name=$1 attempt status vars=()
  shift
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  for ((attempt = 1; attempt <= kReplayAttempts; ++attempt)); do
    start_run "$name" "${vars[@]}" "$replayer" --sync "$@"
    watch_run "$name" 0 ""
    set +e
    wait "$pid"
    status=$?
    set -e
    pid=""
    check_ended "$name"
    (( status == 0 )) && return 0
    (( status == 128 + 11 )) || break
    replay_crashes=$((replay_crashes + 1))
  done
  tail -n 20 "$name-stdout.txt" "$name-stderr.txt" >&2
  fail "$name: gfxrecon-replay failed (exit status $status)"
}

# "<CPU seconds> <wall seconds>" per frame in clock log FILE from the return
# of present A to that of present B.
clock_span() {
  awk -v a="$2" -v b="$3" -v n=$count '$1 == a { wa = $2; ca = $3 } $1 == b { wb = $2; cb = $3 }
    END { if (wa == "" || wb == "") exit 1; printf "%.6f %.6f\n", (cb - ca) / 1e9 / n, (wb - wa) / 1e9 / n }' "$1"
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
# CPU and wall seconds per frame of live run R, into cpu and wall.
time_live() {
  local r=$1 figures
  # The capture is on disk before the present it shows returns.
  if (( r == 1 )); then
    run_program live$r "$last" "" "${clocked[@]}" CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$last"
  else
    run_program live$r "$last" "" "${clocked[@]}"
  fi
  figures=$(clock_span "live$r-clock.txt" $((first - 1)) "$last") || fail "live$r: presents missing from the clock log"
  read -r cpu wall <<< "$figures"
}

# CPU and wall seconds per frame of replay R over the same presents.
time_replay() {
  local r=$1 figures presents
  replay replay$r "${clocked[@]}" -- "$capture_file"
  # The replay numbers the frames of the file from 1.
  presents=$(latest_present "replay$r-clock.txt")
  (( presents == kWarmUp + count )) || fail "replay$r: $presents presents, not the file's $((kWarmUp + count))"
  figures=$(clock_span "replay$r-clock.txt" "$kWarmUp" "$presents") || fail "replay$r: presents missing from the clock log"
  read -r cpu wall <<< "$figures"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

live_cpu=() replay_cpu=() cpu_ratios=() live_wall=() replay_wall=() wall_ratios=()
for ((r = 1; r <= repeat; ++r)); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  # The order alternates, so that a load that rises or falls through the
  # runs does not always favour the same side.
  if (( r % 2 )); then
    time_live $r; live_cpu+=("$cpu"); live_wall+=("$wall")
    time_replay $r; replay_cpu+=("$cpu"); replay_wall+=("$wall")
    order="live first"
  else
    time_replay $r; replay_cpu+=("$cpu"); replay_wall+=("$wall")
    time_live $r; live_cpu+=("$cpu"); live_wall+=("$wall")
    order="replay first"
  fi
  cpu_ratios+=("$(ratio "${live_cpu[-1]}" "${replay_cpu[-1]}")")
  wall_ratios+=("$(ratio "${live_wall[-1]}" "${replay_wall[-1]}")")
  printf 'pair %d (%s): CPU per frame live %.3f s, replay %.3f s, ratio %.3f;' "$r" "$order" \
    "${live_cpu[-1]}" "${replay_cpu[-1]}" "${cpu_ratios[-1]}"
  printf ' wall per frame live %.3f s, replay %.3f s, ratio %.3f (load average %s before, %s after)\n' \
    "${live_wall[-1]}" "${replay_wall[-1]}" "${wall_ratios[-1]}" "$load" "$(cut -d' ' -f1 /proc/loadavg)"
done

# The replay's own frame numbers: present LAST is the file's last frame.
replay replay-shot -- --screenshots $((kWarmUp + count)) --screenshot-dir "$work" --screenshot-prefix replay \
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

med() { printf '%s\n' "$@" | median; }
cpu_ratio=$(med "${cpu_ratios[@]}")
read -r low high <<< "$(printf '%s\n' "${cpu_ratios[@]}" | sort -g | sed -n '1p; $p' | tr '\n' ' ')"
printf 'median CPU per frame: live %.3f s, replay %.3f s\n' "$(med "${live_cpu[@]}")" "$(med "${replay_cpu[@]}")"
printf 'median wall per frame: live %.3f s, replay %.3f s; wall ratio, median of the pairs: %.3fx\n' \
  "$(med "${live_wall[@]}")" "$(med "${replay_wall[@]}")" "$(med "${wall_ratios[@]}")"
printf 'CPU ratio live/replay of the %d pairs: lowest %.3f, median %.3fx, highest %.3f (target: median <= %sx)\n' \
  "$repeat" "$low" "$cpu_ratio" "$high" "$kTarget"
(( replay_crashes == 0 )) || echo "replays that crashed and ran again: $replay_crashes"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v r="$cpu_ratio" -v t=$kTarget 'BEGIN { exit !(r <= t) }' || fail "the median CPU ratio ${cpu_ratio}x is above the target ${kTarget}x"
echo "PASS"
