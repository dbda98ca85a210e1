#!/bin/sh
# Runs one fuzz target over its seed corpus. New inputs go to a scratch
# folder, so the generated seeds stay as they are; crash, leak and timeout
# inputs go to the artifact folder, which outlives the run so that a failure
# can be replayed.
# Usage: run_fuzzer.sh <fuzzer> <seed dir> <artifact dir> <libFuzzer options...>
set -eu
fuzzer=$1
seeds=$2
artifacts=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$seeds" "$artifacts"
status=0
"$fuzzer" -artifact_prefix="$artifacts/" "$@" "$scratch" "$seeds" || status=$?
if [ "$status" -ne 0 ]; then
    echo "fuzz: $(basename "$fuzzer") failed; the failing input is kept in $artifacts/"
    echo "fuzz: replay with: $fuzzer $artifacts/<file>"
    ls -l "$artifacts"
fi
exit "$status"
