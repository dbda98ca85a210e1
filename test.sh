#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test through CTest. Tests
# that need a display get one from Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cd build
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure -j"$(nproc)" --timeout 900 "$@"
