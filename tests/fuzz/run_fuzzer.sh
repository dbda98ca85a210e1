#!/bin/sh
# Runs one fuzz target over its seed corpus. New inputs go to a scratch
# folder, so the generated seeds stay as they are.
# Usage: run_fuzzer.sh <fuzzer> <seed dir> <libFuzzer options...>
set -eu
fuzzer=$1
seeds=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvadel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$seeds"
"$fuzzer" -artifact_prefix="$scratch/" "$@" "$scratch" "$seeds"
