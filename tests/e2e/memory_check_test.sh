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
  "flat|12000|500000|0"
  "warm-up steps before present 10,000|12000|p < 5700 ? 600000 : p < 9100 ? 650000 : 780000|0"
  "0.9% by the last present|12500|p <= 10000 ? 500000 : 504500|0"
  "1.1% at the last present only|12500|p < 12500 ? 500000 : 505500|1"
  "a peak at a sample that falls back|13000|p == 11000 ? 506000 : 500000|1"
  "a peak between samples|13000|p == 11500 ? 600000 : 500000|0"
  "a slow leak of 1 kB a frame|22212|500000 + p|1"
  "shrinking|12000|600000 - p * 5|0"
  "fewer than 10,000 presents|9999|500000|1"
  "no resident size at a sample|12000|p == 11000 ? -1 : 500000|1"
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

# The records: a sample at every 1,000 presents and one at the last, and the
# growth over the whole run as a figure that does not fail the run: 500,000
# kB at present 1,000 and 550,000 kB at the last is +10.00%.
make_log 12500 "p < 5000 ? 500000 : 550000" > "$work/log.txt"
if ! bash "$check" "$work/log.txt" > "$work/out.txt"; then
  echo "FAIL: growth before present 10,000 failed the run:" >&2
  cat "$work/out.txt" >&2
  failures=$((failures + 1))
fi
samples=$(grep -c '^  present' "$work/out.txt")
if (( samples != 13 )) || ! grep -q 'present  12500:   550000 kB' "$work/out.txt" ||
  ! grep -q '^memory over the whole run: +10.00% from present 1000 to present 12500$' "$work/out.txt"; then
  echo "FAIL: the records of 12500 presents are not the samples of 1000 to 12000 and 12500 and the whole run's growth:" >&2
  cat "$work/out.txt" >&2
  failures=$((failures + 1))
fi

# A torn last line (the program killed while writing) is not a present.
{ make_log 12000 500000; printf '12001 3'; } > "$work/log.txt"
if bash "$check" "$work/log.txt" > /dev/null 2>&1; then
  echo "FAIL: a torn line passed" >&2
  failures=$((failures + 1))
fi

(( failures == 0 )) && echo "PASS"
exit $(( failures != 0 ))
