#!/usr/bin/env bash
# memory_check.sh on made-up present logs: which runs it passes and fails.
#
# usage: memory_check_test.sh MEMORY_CHECK
set -euo pipefail

check=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-memory-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A log of PRESENTS lines whose resident size is the awk expression KB of
# the present number p.
make_log() {
  awk -v n="$1" "BEGIN { for (p = 1; p <= n; ++p) printf \"%d %d %d\\n\", p, p * 16666667, $2 }"
}

# name | presents | resident kB of present p | expected exit status
cases=(
  "flat|3000|500000|0"
  "start-up growth before the baseline|3000|p < 1000 ? 300000 + p * 200 : 500000|0"
  "1.9% by the last present|2500|p <= 1000 ? 500000 : 509500|0"
  "2.1% at the last present only|2500|p < 2500 ? 500000 : 510500|1"
  "a peak at a sample that falls back|3000|p == 2000 ? 511000 : 500000|1"
  "a peak between samples|3000|p == 1500 ? 600000 : 500000|0"
  "a slow leak of 6 kB a frame|22212|500000 + p * 6|1"
  "shrinking|3000|600000 - p * 10|0"
  "fewer than 1000 presents|999|500000|1"
  "no resident size at a sample|3000|p == 2000 ? -1 : 500000|1"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name presents kb expected <<< "$entry"
  make_log "$presents" "$kb" > "$work/log.txt"
  set +e
  bash "$check" "$work/log.txt" > "$work/out.txt" 2>&1
  status=$?
  set -e
  if (( (status != 0) != (expected != 0) )); then
    echo "FAIL: $name: exit $status, expected $expected" >&2
    sed 's/^/  /' "$work/out.txt" >&2
    failures=$((failures + 1))
  fi
done

# The records: a sample at every 1,000 presents and one at the last.
make_log 2500 500000 > "$work/log.txt"
bash "$check" "$work/log.txt" > "$work/out.txt"
samples=$(grep -c '^  present' "$work/out.txt")
if (( samples != 3 )) || ! grep -q 'present   2500:' "$work/out.txt"; then
  echo "FAIL: the samples of 2500 presents are not those of 1000, 2000 and 2500:" >&2
  cat "$work/out.txt" >&2
  failures=$((failures + 1))
fi

# A torn last line (the program killed while writing) is not a present.
{ make_log 2000 500000; printf '2001 3'; } > "$work/log.txt"
if bash "$check" "$work/log.txt" > /dev/null 2>&1; then
  echo "FAIL: a torn line passed" >&2
  failures=$((failures + 1))
fi

(( failures == 0 )) && echo "PASS"
exit $(( failures != 0 ))
