#!/usr/bin/env bash
# Installs what is missing, builds, makes the stand-in assets and runs corvadel.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cd build/assets
exec ../corvadel
