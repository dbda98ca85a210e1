#!/usr/bin/env bash
# Runs each Google Test binary given as an argument twice over in a shuffled
# order, so that a test which reads what another left behind fails. The seed
# changes from run to run and is printed; CORVADEL_SHUFFLE_SEED (1 to 99999)
# repeats a run. Each binary runs in its own folder, as CTest runs its tests.
#
# The binaries after --display=own each run on an X display of their own
# (Xvfb, 1920x1080), so that no other test moves their focus or pointer;
# those after --display=none with no display; those before either (or after
# --display=inherit) on the display of the run, if any.
#
# usage: run_shuffled.sh [BINARY | --display=inherit|own|none]...
set -uo pipefail

seed=${CORVADEL_SHUFFLE_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 99999 + 1 ))}
echo "shuffle seed: $seed"

# An X server of its own for one binary, stopped after it.
source "$(dirname "$0")/support/xvfb.sh"
trap xvfb_stop EXIT

mode=inherit
count=0
failed=()
for binary in "$@"; do
  case $binary in
    --display=inherit | --display=own | --display=none) mode=${binary#--display=}; continue ;;
    --*) echo "unknown option $binary" >&2; exit 2 ;;
  esac
  count=$((count + 1))
  name=$(basename "$binary")
  [[ $mode == inherit ]] || name+=" (display: $mode)"
  env=()
  case $mode in
    own)
      if ! xvfb_start 1920x1080 /dev/null; then
        echo "FAILED: $name: no X display of its own"
        failed+=("$name")
        continue
      fi
      env=(-u XAUTHORITY DISPLAY="$xvfb_display")
      ;;
    none) env=(-u DISPLAY) ;;
  esac
  log=$(mktemp)
  if (cd "$(dirname "$binary")" && env "${env[@]}" "$binary" --gtest_shuffle --gtest_repeat=2 \
        --gtest_random_seed="$seed" --gtest_brief=1) >"$log" 2>&1; then
    echo "passed: $name"
  else
    echo "FAILED: $name (seed $seed)"
    tail -n 40 "$log"
    failed+=("$name")
  fi
  rm -f "$log"
  xvfb_stop
done

if ((${#failed[@]})); then
  echo "failed with seed $seed: ${failed[*]}"
  echo "again: CORVADEL_SHUFFLE_SEED=$seed ctest -R order.shuffled_suites --output-on-failure"
  exit 1
fi
echo "all $count binaries passed with seed $seed"
