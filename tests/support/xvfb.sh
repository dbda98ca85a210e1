# shellcheck shell=bash
# An X server of the caller's own, for the scripts that run programs or
# suites on a display no other test shares. Source it.
#
# The server picks a free display number itself (-displayfd), so parallel
# runs never race for one. It runs from /, outside any run's working folder
# (tests/support/processes.sh counts only the run's own processes).

xvfb_pid=""
xvfb_display=""

# xvfb_start SIZE LOG [KEEP_WAITING]: starts Xvfb with one screen of SIZE
# (WxH), its output in LOG; sets xvfb_pid and xvfb_display (":N"). Returns 1
# when the server ends, or the command KEEP_WAITING fails, before it gives
# its number.
xvfb_start() {
  local size=$1 log=$2 keep_waiting=${3:-true} fifo fd number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/corvadel-xvfb.XXXXXX")
  mkfifo "$fifo" || return 1
  # Opened both ways, the fifo never blocks an open; the server's end is its
  # descriptor 3.
  exec {fd}<> "$fifo"
  (cd / && exec Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3> "$fifo" > "$log" 2>&1) &
  xvfb_pid=$!
  until read -r -t 1 -u "$fd" number; do
    kill -0 "$xvfb_pid" 2> /dev/null && $keep_waiting || break
  done
  exec {fd}<&-
  rm -f "$fifo"
  if [[ ! $number =~ ^[0-9]+$ ]]; then
    xvfb_stop
    return 1
  fi
  xvfb_display=":$number"
}

# xvfb_stop: stops the server, if one runs.
xvfb_stop() {
  [[ -n $xvfb_pid ]] || return 0
  kill "$xvfb_pid" 2> /dev/null || true
  wait "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=""
}
