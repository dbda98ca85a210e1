#!/usr/bin/env bash
# The resident memory of a whole-timeline run, from its present log
# (CORVADEL_PRESENT_LOG, "<present> <steady ns> <VmRSS kB>" per line): prints
# it every 1,000 presents and at the last one, and fails unless every sample
# after present 10,000 stays within 1% of the one at present 10,000. Before
# it the memory steps up where content is first drawn (on lavapipe the
# rasterizer's shader variants, and freed heap that the C library keeps);
# from there on no new content appears, so growth is a leak. A run of fewer
# presents cannot be judged and fails too. Leaks themselves are judged by the
# leak check (tests/leaks); the growth over the whole run, from present 1,000
# to the last, is printed as a figure only.
#
# usage: memory_check.sh LOG
set -euo pipefail

readonly kStep=1000
readonly kBase=10000
readonly kLimit=1.01

log=$1
[[ -r $log ]] || { echo "FAIL: no present log $log" >&2; exit 1; }

awk -v step=$kStep -v baseAt=$kBase -v limit=$kLimit '
  function sample(present, kb) {
    if (kb !~ /^[0-9]+$/ || kb <= 0) { bad = "present " present " has no resident size"; return }
    printf "  present %6d: %8d kB\n", present, kb
    if (present == step) first = kb
    if (present == baseAt) base = kb
    else if (present > baseAt && kb > high) { high = kb; highAt = present }
  }
  NF != 3 { bad = "line " NR " is not a present line"; next }
  $1 % step == 0 { sample($1, $3) }
  { last = $1; lastKb = $3 }
  END {
    if (last % step) sample(last, lastKb)
    if (bad != "") { print "FAIL: " bad " in the log"; exit 1 }
    if (base == "") { print "FAIL: " (last + 0) " presents, fewer than " baseAt ": the memory is not judged"; exit 1 }
    printf "memory over the whole run: %+.2f%% from present %d to present %d\n", (lastKb / first - 1) * 100, step, last
    if (high == "") { high = base; highAt = baseAt }
    verdict = high <= base * limit ? "within" : "beyond"
    printf "memory: %+.2f%% at present %d over present %d, %s the %.0f%% limit\n", (high / base - 1) * 100, highAt,
      baseAt, verdict, (limit - 1) * 100
    exit verdict != "within"
  }' "$log"
