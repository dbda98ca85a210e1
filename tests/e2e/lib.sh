# Shared steps of the end-to-end scripts that drive a running program with
# the keys and watch its presents. Source it after `set -euo pipefail`.
#
# The program is started with every present up to E2E_LAST_CAPTURE captured
# into captures/: a capture file is the signal that a present happened, so
# the scripts wait on frames, never on the clock. The keyboard is sampled
# once per frame, so a key is held until frames have seen it.
#
# Every wait ends on its signal, on the end of the program, or at the run's
# deadline: E2E_TIMEOUT (the test's own CTest timeout) after the start, less
# the time to stop and report. A slow machine makes a run long, not failed.
#
# e2e_launch sets `pid` to the program's process; the caller may define
# e2e_on_fail to print more of its own state. The run's processes are those
# in its working folder (tests/support/processes.sh).

source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

: "${E2E_LAST_CAPTURE:=2000}"
: "${E2E_TIMEOUT:=1800}"
readonly e2e_report_time=60
e2e_deadline=$((SECONDS + E2E_TIMEOUT - e2e_report_time))

# Seconds left until the deadline, at least 1 (for `timeout` and `read -t`).
e2e_remaining() {
  local left=$((e2e_deadline - SECONDS))
  echo $((left > 1 ? left : 1))
}
e2e_in_time() { ((SECONDS < e2e_deadline)); }
e2e_in_time_text="within the test's ${E2E_TIMEOUT}s"

e2e_fail() {
  echo "FAIL: $*" >&2
  [[ -f stdout.txt ]] && sed 's/^/stdout: /' stdout.txt >&2
  [[ -f stderr.txt ]] && sed 's/^/stderr: /' stderr.txt | head -n 50 >&2
  if declare -F e2e_on_fail > /dev/null; then e2e_on_fail >&2; fi
  exit 1
}

# Makes a fresh working folder, enters it, and on exit stops the program and
# the display and removes the folder. With E2E_KEEP set to a folder, the
# program's output and the files named by E2E_KEEP_FILES (globs) are copied
# there first.
pid=""
e2e_enter_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-$1.XXXXXX")
  trap e2e_cleanup EXIT
  cd "$work"
}
e2e_cleanup() {
  local status=$?
  e2e_stop || status=1
  xvfb_stop
  if [[ -n "${E2E_KEEP:-}" ]]; then
    mkdir -p "$E2E_KEEP"
    local f
    for f in "$work"/std*.txt ${E2E_KEEP_FILES:-}; do
      [[ -e $f ]] && cp "$f" "$E2E_KEEP"/
    done
  fi
  cd /
  rm -rf "$work"
  exit "$status"
}

# The run's own X display of SIZE (WxH), whatever display the test itself
# runs under, or none: frames come at the size the checks expect, and no
# other test's window takes the focus (tests/support/xvfb.sh).
e2e_own_display() {
  if ! xvfb_start "$1" "$work/xvfb.txt" e2e_in_time; then
    e2e_in_time || e2e_fail "Xvfb gave no display number $e2e_in_time_text"
    sed 's/^/xvfb: /' "$work/xvfb.txt" >&2
    e2e_fail "Xvfb did not start"
  fi
  export DISPLAY=$xvfb_display
  unset XAUTHORITY
}

# Starts a command in the background with its output in stdout.txt and
# stderr.txt; sets pid. The subshell execs it (env execs the program in
# turn), so pid is the program itself and stopping pid stops it.
e2e_launch() {
  (exec "$@" > stdout.txt 2> stderr.txt) &
  pid=$!
}

# Stops the program if it still runs and checks that nothing of the run is
# left. Fails the run when something was.
e2e_stop() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
  [[ -n ${work:-} ]] || return 0
  run_check_none_left "$work"
}

# Waits for the program to end by itself; sets status to its exit status.
status=""
e2e_wait_for_exit() {
  local why=$1
  while kill -0 "$pid" 2>/dev/null; do
    e2e_in_time || e2e_fail "the program did not end $e2e_in_time_text after $why"
    sleep 0.1
  done
  set +e
  wait "$pid"
  status=$?
  set -e
  pid=""
  run_check_none_left "$work" || e2e_fail "the ended program left processes"
}

# Links the program's models, textures and music from ASSETS into the
# working folder.
e2e_link_assets() {
  ln -s "$1/Models" Models
  ln -s "$1/Textures" Textures
  ln -s "$1/drovenstepz.mp3" drovenstepz.mp3
}

# Writes the settings tree of the program's code, every setting at its
# default, with the dump tool TREE_DUMP into the file OUT.
e2e_dump_tree() {
  local tree_dump=$1 out=$2
  mkdir dump
  (cd dump && "$tree_dump" > /dev/null) || e2e_fail "the tree dump failed"
  [[ -s dump/engineTuning.txt ]] || e2e_fail "the tree dump wrote no engineTuning.txt"
  mv dump/engineTuning.txt "$out"
  rmdir dump
}

# Starts PROGRAM with the validation layer on, the presents unpaced, no
# sound, the placement seed fixed (the demo places its instances from the
# clock; a fixed one keeps the frames the same from run to run) and every
# watched present captured; sets pid.
: "${E2E_FIXED_TIME:=1800000000}"
e2e_start_captured() {
  mkdir -p captures
  e2e_launch env CORVADEL_VK_VALIDATION=1 CORVADEL_FAST_PRESENT=1 CORVADEL_MAX_ANISOTROPY=1 SDL_AUDIODRIVER=dummy \
    CORVADEL_FIXED_TIME="$E2E_FIXED_TIME" \
    CORVADEL_CAPTURE_DIR="$work/captures" CORVADEL_CAPTURE_FRAMES="$(e2e_capture_list)" \
    "$1"
}

# The value of CORVADEL_CAPTURE_FRAMES that captures every watched present.
e2e_capture_list() { seq -s, 1 "$E2E_LAST_CAPTURE"; }
e2e_capture() { printf 'captures/frame-%05d.png' "$1"; }

# seen: the newest present whose capture is complete. A capture file shows
# before its picture is written, so the next one tells. Captures behind it
# are removed to keep the folder small; seen never passes the limit, so the
# capture of the limit is kept.
seen=0
e2e_update_seen() {
  local limit=${1:-$E2E_LAST_CAPTURE}
  while (( seen < limit )) && [[ -e "$(e2e_capture $((seen + 2)))" ]]; do
    seen=$((seen + 1))
    (( seen <= 1 )) || rm -f "$(e2e_capture $((seen - 1)))"
  done
}

e2e_wait_for_present() {
  local present=$1
  (( present < E2E_LAST_CAPTURE )) ||
    e2e_fail "present $present is past the last watched present $E2E_LAST_CAPTURE"
  e2e_update_seen "$present"
  while (( seen < present )); do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before present $((present + 1))"
    e2e_in_time || e2e_fail "present $((present + 1)) not reached $e2e_in_time_text"
    sleep 0.05
    e2e_update_seen "$present"
  done
}

# Waits for the program's visible window; sets wid.
wid=""
e2e_find_window() {
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [[ -n "$wid" ]] || e2e_fail "no visible window"
}

# Gives the window the X focus; the X server moves it at once unless the
# window is gone, so only the deadline bounds the wait.
e2e_focus() {
  timeout "$(e2e_remaining)" xdotool windowfocus --sync "$wid" || e2e_fail "the window does not take the focus"
}

# Keys count only while the window has the focus, which is checked before
# each press. A frame after the focus change sees the new foreground window.
e2e_ensure_focus() {
  [[ "$(xdotool getwindowfocus 2>/dev/null || true)" == "$wid" ]] && return
  e2e_focus
  e2e_update_seen
  e2e_wait_for_present $((seen + 1))
}

# Holds a key down until `presents` (default 1) more presents are complete,
# then up until a frame has seen it up. A frame sees the keyboard as it was
# when the frame started, and frame n + 1 starts only after capture n shows.
# With the newest capture taken just before (_b) and just after (_a) each
# change of the key, frames down_b + 1 to up_a + 1 may have seen it down and
# frames down_a + 2 to up_b surely did: held_max and held_min frames.
held_min=0
held_max=0
e2e_hold() {
  local key=$1 presents=${2:-1} down_b down_a up_b up_a
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended while keys were pressed"
  e2e_ensure_focus
  e2e_update_seen; down_b=$((seen + 1))
  xdotool keydown "$key"
  e2e_update_seen; down_a=$((seen + 1))
  e2e_wait_for_present $((down_a + presents))
  e2e_update_seen; up_b=$((seen + 1))
  xdotool keyup "$key"
  e2e_update_seen; up_a=$((seen + 1))
  e2e_wait_for_present $((up_a + 1))
  held_min=$((up_b - down_a - 1))
  held_max=$((up_a - down_b + 1))
}

# Taps a key COUNT (default 1) times: xdotool holds each tap 10 ms and
# leaves 10 ms between taps (with less, SDL takes a release and the next
# press for the key's auto-repeat). A hold steps on every frame that sees it
# once its hold time passes the first repeat (0.2 s), and with "Timing/VSync"
# off that time is the frames' real time. A tap steps once: the input layer
# hands every read one change of a key, so frames slower than the tap see it
# on one frame, and quicker ones hold it no longer than the tap. Returns once
# frames have read every change (two a tap, from frame down_a + 2 on).
e2e_tap() {
  local key=$1 count=${2:-1} taps=() down_a n
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended while keys were pressed"
  e2e_ensure_focus
  for ((n = 0; n < count; ++n)); do taps+=("$key"); done
  xdotool key --delay 20 "${taps[@]}"
  e2e_update_seen; down_a=$((seen + 1))
  e2e_wait_for_present $((down_a + 1 + 2 * count))
}

# Walks the settings cursor to a setting by name, planned from a saved tree
# (cursor.json keeps the cursor between plans): by holds, or with --taps by
# taps, a run of one key at a time (e2e_tap).
e2e_nav="python3 $(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e_settings" && pwd)/settings_nav.py"
e2e_go_to() {
  local taps=""
  if [[ $1 == --taps ]]; then taps=1; shift; fi
  local tree=$1 path=$2 keys key run="" count=0
  keys=$($e2e_nav plan "$tree" cursor.json "$path") || e2e_fail "cannot plan the way to \"$path\""
  if [[ -z $taps ]]; then
    for key in $keys; do e2e_hold "$key"; done
    return
  fi
  for key in $keys ""; do
    if [[ $key == "$run" ]]; then count=$((count + 1)); continue; fi
    if [[ -n $run ]]; then e2e_tap "$run" $count; fi
    run=$key; count=1
  done
}

# Writes the program's settings to engineTuning.txt through "Save Settings"
# (the cursor on it). The frame that saves writes the whole file; every frame
# that may have seen Return is done once e2e_hold returns, so the file is
# there by then or Return met another setting.
e2e_save_settings() {
  rm -f engineTuning.txt
  e2e_hold Return
  (( held_min >= 1 )) || e2e_fail "no frame surely saw Return on \"Save Settings\""
  [[ -e engineTuning.txt ]] || e2e_fail "Return wrote no engineTuning.txt: the cursor was not on \"Save Settings\""
  [[ -s engineTuning.txt ]] || e2e_fail "\"Save Settings\" wrote an empty engineTuning.txt"
}

# The value text of the setting at PATH ("Timing/VSync") in the settings
# file FILE.
e2e_value_of() {
  local file=$1 path=$2
  $e2e_nav value "$file" "$path" || e2e_fail "no line for \"$path\" in $file"
}

# Reads the settings file SETTINGS into the program through "Load Settings"
# (the cursor on it) and sets `applied` to a present that ran with it. When
# the press reaches a frame depends on the machine, so the file is offered
# through a fifo: its writer ends when the program opens it, in the frame
# that loads it, after the capture of the frame before showed. A frame
# applies the settings it loads, so the present after the newest capture
# then ran with them.
applied=0
e2e_load_settings() {
  local settings=$1 writer
  rm -f engineTuning.txt
  mkfifo engineTuning.txt
  (exec cat "$settings" > engineTuning.txt) &
  writer=$!
  e2e_hold Return
  while kill -0 "$writer" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before it read the settings"
    e2e_in_time || e2e_fail "the program did not read the settings file $e2e_in_time_text"
    sleep 0.05
  done
  wait "$writer" || e2e_fail "the settings could not be written"
  e2e_update_seen
  applied=$((seen + 2))
  rm -f engineTuning.txt
}

# Reads SETTINGS as e2e_load_settings does and copies the capture of the
# present `applied`, which ran with them, to OUT.
e2e_load_and_capture() {
  local settings=$1 out=$2
  e2e_load_settings "$settings"
  (( applied + 1 <= E2E_LAST_CAPTURE )) || e2e_fail "the settings were loaded only by present $applied"
  e2e_wait_for_present "$applied"
  cp "$(e2e_capture "$applied")" "$out"
}

# Fault lines on the standard error: validation messages start with
# "Vulkan", refused pipelines and root signatures with "D3D12".
e2e_fault_count() { grep -cE '^(Vulkan|D3D12)' "${1:-stderr.txt}" || true; }
