#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test through CTest. Tests
# that need a display get one from Xvfb. The whole-timeline runs (label
# "timeline", hours each on a CPU device) and the shuffled run of the GPU
# suites (label "shuffled_gpu") are left out; the README says how to run them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cd build
# Every Vulkan process in the tests runs with the validation layer, and any
# message from it fails that process.
export CORVADEL_VK_VALIDATION=1
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is dropped (XOpenDisplay fails, and
# SDL falls back to its offscreen driver). Tests come and go all the time.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE "timeline|shuffled_gpu" "$@"
