#!/usr/bin/env bash
# Whole-timeline soak: each chosen program plays all its presents headless,
# with the validation layer on and without the wait for the vertical blank,
# through the CTest runs of label "timeline" (tests/e2e/run_timeline.sh).
# Each run must end by itself with exit code 0 after present 22212, write
# nothing on the standard error, show the scene in one frame of each part,
# and keep its resident memory within 1% of present 10,000's from there on
# (before it, the memory steps up where content is first drawn). No process
# of the program may be left once its run is over.
#
# Per program it prints the records: the exit code, the presents, the wall
# time, the resident memory every 1,000 presents and its growth over the
# whole run (a figure, not judged); with --keep they stay
# in DIR/<program>/ (records.txt, presents.txt with a line per present, the
# program's output and the checked frames).
#
# usage: timeline_soak.sh [--build DIR] [--keep DIR] [PROGRAM...]
#   PROGRAM: corvadel-lite, corvadel or corvadel-sync1 (default: all three,
#            one after another)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
keep=""

usage() { sed -n '/^# usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while (($#)); do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) break ;;
  esac
done
programs=("$@")
(( ${#programs[@]} )) || programs=(corvadel-lite corvadel corvadel-sync1)
for program in "${programs[@]}"; do
  case $program in
    corvadel-lite | corvadel | corvadel-sync1) ;;
    *) echo "unknown program $program" >&2; usage >&2; exit 2 ;;
  esac
done
[[ -f $build/CTestTestfile.cmake ]] || { echo "no build in $build (build first)" >&2; exit 2; }

# Each run makes its work folder in a folder of the soak's (TMPDIR) and
# removes it when done; what is still running in it after the run is left
# over (tests/support/processes.sh).
source "$repo/tests/support/processes.sh"
runs=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-soak-runs.XXXXXX")
scratch=""
if [[ -z $keep ]]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-soak.XXXXXX")
  keep=$scratch
fi
trap 'run_stop "$runs"; rm -rf "$runs" ${scratch:+"$scratch"}' EXIT
mkdir -p "$keep"
keep=$(cd "$keep" && pwd)

failed=()
for program in "${programs[@]}"; do
  echo "== $program (started $(date '+%F %T'), load average $(cut -d' ' -f1-3 /proc/loadavg))"
  dir=$keep/$program
  rm -rf "$dir"
  set +e
  CORVADEL_TIMELINE_KEEP=$dir TMPDIR=$runs ctest --test-dir "$build" -L timeline -R "^e2e\\.${program}\\.timeline\$" \
    --output-on-failure > "$keep/$program-ctest.txt" 2>&1
  status=$?
  set -e
  if [[ -s $dir/records.txt ]]; then
    cat "$dir/records.txt"
  fi
  if (( status != 0 )); then
    grep -E '^(FAIL|stderr):' "$keep/$program-ctest.txt" | head -n 20 || true
  fi
  if ! run_check_none_left "$runs" 2>&1; then
    echo "processes of $program still ran after its run"
    status=1
  fi
  (( status == 0 )) || failed+=("$program")
  echo "== $program: $( ((status == 0)) && echo PASS || echo FAIL) (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done

(( ${#failed[@]} == 0 )) || { echo "failed: ${failed[*]}"; exit 1; }
