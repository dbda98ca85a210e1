# shellcheck shell=bash
# The processes of a run, for the scripts that start programs and must leave
# nothing running after them. Source it.
#
# A run's processes are those whose working folder is the run's folder or
# lies in it: every run starts its program there, and whatever the program
# starts inherits the folder, wherever it sits in the process tree and in
# whatever process group or session (one that moves elsewhere on purpose is
# not followed). A helper the script keeps running beside the program, such
# as a display server, starts elsewhere (cd /). The folder is matched by the path
# the kernel reports, which still holds once the folder is removed (it then
# reads "PATH (deleted)"): a caller can look after the run has cleaned up,
# under a folder the run's own folder was made in.

# Seconds that the stopped processes get to end on SIGTERM before they are
# killed. Only a guard: the verdict of a run never depends on it.
: "${processes_term_grace:=10}"

# run_processes DIR: the ids of the run's processes, one a line, but the
# shell that asks and its ancestors (a script checks from inside the run's
# folder). A process that has ended has no folder, so it does not count
# before it is reaped. Call it directly or as $(run_processes DIR), not as
# part of a pipeline, whose other commands would run in the caller's folder.
run_processes() {
  local dir links link id stat ancestors=" "
  dir=$(cd "$1" 2>/dev/null && pwd -P) || dir=$1
  id=$BASHPID
  while ((id > 1)) && read -r stat 2>/dev/null < "/proc/$id/stat"; do
    ancestors+="$id "
    # The parent's id follows the state, after the name in parentheses.
    read -r _ id _ <<< "${stat##*) }"
  done
  # find itself runs from / so as not to be counted.
  links=$(cd / && exec find /proc/[0-9]*/cwd -maxdepth 0 \
    \( -lname "$dir" -o -lname "$dir/*" -o -lname "$dir (deleted)" \) 2>/dev/null) || true
  for link in $links; do
    id=${link#/proc/}
    id=${id%/cwd}
    [[ $ancestors == *" $id "* ]] || echo "$id"
  done
  return 0
}

# run_stop DIR: ends the run's processes: SIGTERM, then SIGKILL for those
# still there after the grace; returns once none is left.
run_stop() {
  local dir=$1 left end=$((SECONDS + processes_term_grace))
  left=$(run_processes "$dir")
  [[ -n $left ]] || return 0
  # shellcheck disable=SC2086 # one id a word
  kill -TERM $left 2>/dev/null || true
  while left=$(run_processes "$dir") && [[ -n $left ]]; do
    if ((SECONDS >= end)); then
      # shellcheck disable=SC2086
      kill -KILL $left 2>/dev/null || true
    fi
    sleep 0.05
  done
}

# run_check_none_left DIR: fails (status 1) when the run left processes,
# after naming each (id and command line) on the standard error and
# stopping them.
run_check_none_left() {
  local dir=$1 left id
  left=$(run_processes "$dir")
  [[ -z $left ]] && return 0
  echo "processes left after the run: ${left//$'\n'/ }" >&2
  for id in $left; do
    echo "left: $id $(tr '\0' ' ' < "/proc/$id/cmdline" 2>/dev/null)" >&2
  done
  run_stop "$dir"
  return 1
}
