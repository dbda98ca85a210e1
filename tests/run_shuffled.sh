#!/usr/bin/env bash
# Runs each Google Test binary given as an argument twice over in a shuffled
# order, so that a test which reads what another left behind fails. The seed
# changes from run to run and is printed; CORVADEL_SHUFFLE_SEED (1 to 99999)
# repeats a run. Each binary runs in its own folder, as CTest runs its tests.
set -uo pipefail

seed=${CORVADEL_SHUFFLE_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 99999 + 1 ))}
echo "shuffle seed: $seed"

failed=()
for binary in "$@"; do
  log=$(mktemp)
  if (cd "$(dirname "$binary")" && "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_random_seed="$seed" \
        --gtest_brief=1) >"$log" 2>&1; then
    echo "passed: $(basename "$binary")"
  else
    echo "FAILED: $(basename "$binary") (seed $seed)"
    tail -n 40 "$log"
    failed+=("$(basename "$binary")")
  fi
  rm -f "$log"
done

if ((${#failed[@]})); then
  echo "failed with seed $seed: ${failed[*]}"
  echo "again: CORVADEL_SHUFFLE_SEED=$seed ctest -R order.shuffled_suites --output-on-failure"
  exit 1
fi
echo "all ${#} binaries passed with seed $seed"
