#!/usr/bin/env bash
# The resident memory of a run, from its present log (CORVADEL_PRESENT_LOG,
# "<present> <steady ns> <VmRSS kB>" per line): prints it every 1,000
# presents and at the last one, and fails unless every sample after present
# 1,000 stays within 2% of the one at present 1,000. Start-up and the caches
# the first frames fill come before that baseline; a run of fewer presents
# cannot be judged and fails too.
#
# usage: memory_check.sh LOG
set -euo pipefail

readonly kStep=1000
readonly kLimit=1.02

log=$1
[[ -r $log ]] || { echo "FAIL: no present log $log" >&2; exit 1; }

awk -v step=$kStep -v limit=$kLimit '
  function sample(present, kb) {
    if (kb !~ /^[0-9]+$/ || kb <= 0) { bad = "present " present " has no resident size"; return }
    printf "  present %6d: %8d kB\n", present, kb
    if (present == step) base = kb
    else if (present > step && kb > high) { high = kb; highAt = present }
  }
  NF != 3 { bad = "line " NR " is not a present line"; next }
  $1 % step == 0 { sample($1, $3) }
  { last = $1; lastKb = $3 }
  END {
    if (last % step) sample(last, lastKb)
    if (bad != "") { print "FAIL: " bad " in the log"; exit 1 }
    if (base == "") { print "FAIL: " (last + 0) " presents, fewer than " step ": the memory is not judged"; exit 1 }
    if (high == "") { high = base; highAt = step }
    growth = (high / base - 1) * 100
    verdict = high <= base * limit ? "within" : "beyond"
    printf "memory: %+.2f%% at present %d over present %d, %s the %.0f%% limit\n", growth, highAt, step, verdict,
      (limit - 1) * 100
    exit verdict != "within"
  }' "$log"
