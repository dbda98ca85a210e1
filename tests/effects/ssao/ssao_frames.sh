#!/usr/bin/env bash
# Captured frames of part 1 with SSAO, on a 1920x1080 display of their own,
# with the validation layer on and the presents unpaced. Present 30 runs with the default
# settings (SSAO on) and must show the lit scene and the sky; then the
# settings file, every default but "Graphics/SSAO/Debug Draw" on, is read
# through "Load Settings" with the keys, and a present after that must show
# the occlusion in grey. Nothing may report a fault on the standard error.
#
# usage: ssao_frames.sh PROGRAM TREE_DUMP ASSETS FRAME_CHECK DEBUG_CHECK
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../../e2e/lib.sh"

program=$1
tree_dump=$2
assets=$3
frame_check=$4
debug_check=$5

readonly kLitPresent=30
E2E_LAST_CAPTURE=400
E2E_KEEP=${CORVADEL_SSAO_KEEP:-}
E2E_KEEP_FILES='checked-*.png'

e2e_enter_work ssao
# The frame check reads 1920x1080 frames: the maximised window's size.
e2e_own_display 1920x1080

e2e_link_assets "$assets"
e2e_dump_tree "$tree_dump" tree.txt
awk '{ line = $0; sub(/\r$/, "", line) }
     line ~ /^ *\+ / { group = line }
     group ~ /\+ SSAO \.\.\.$/ && line ~ /^ *Debug Draw:  off$/ { sub(/off/, "on"); changed = 1 }
     { print }
     END { exit changed ? 0 : 1 }' tree.txt > settings.txt || e2e_fail "no SSAO debug setting in the tree"

# The fixed placement seed keeps the sky well clear of the checks' limits
# (the instances cover some of it).
e2e_start_captured "$program"

e2e_wait_for_present $kLitPresent
cp "$(e2e_capture $kLitPresent)" checked-lit.png
e2e_find_window

e2e_go_to tree.txt "Load Settings"
e2e_load_and_capture settings.txt checked-debug.png
debug=$applied
echo "settings read in present $debug at the latest; debug view checked at present $debug"
e2e_stop || e2e_fail "the stopped program left processes"

faults=$(e2e_fault_count)
[[ "$faults" == 0 ]] || e2e_fail "$faults fault lines on the standard error"
"$frame_check" "$assets" checked-lit.png $kLitPresent || e2e_fail "present $kLitPresent does not show the scene and the sky"
"$debug_check" checked-debug.png || e2e_fail "present $debug does not show the occlusion"
echo "PASS"
