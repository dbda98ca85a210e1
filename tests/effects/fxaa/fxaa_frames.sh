#!/usr/bin/env bash
# Captured frames of part 1 with FXAA, on a 1920x1080 display of their own,
# with the validation layer on and the presents unpaced. Start-up switches FXAA off; a settings
# file with the values start-up leaves but FXAA and "Graphics/AA/FXAA/Debug"
# on is read through "Load Settings" with the keys, and a present after that
# must show the debug view: the grey luma with the queued pixels in FXAA's
# debug colours, which only FXAA with its debug view draws. Then the same
# file with the debug view off is read, and a present after that must show
# the lit scene and the sky, which the debug view does not: each load shows
# by its frame that it took effect, the first that FXAA is on. Nothing may
# report a fault on the standard error.
#
# usage: fxaa_frames.sh PROGRAM TREE_DUMP ASSETS FRAME_CHECK DEBUG_CHECK
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/../../e2e/lib.sh"

program=$1
tree_dump=$2
assets=$3
frame_check=$4
debug_check=$5

readonly kStartPresent=30
E2E_LAST_CAPTURE=400
E2E_KEEP=${CORVADEL_FXAA_KEEP:-}
E2E_KEEP_FILES='checked-*.png'

e2e_enter_work fxaa
# The frame check reads 1920x1080 frames: the maximised window's size.
e2e_own_display 1920x1080

e2e_link_assets "$assets"
e2e_dump_tree "$tree_dump" tree.txt

# The tree holds the code's defaults; start-up turns temporal AA and motion
# blur on, so the file keeps them on. The changes are GROUP:SETTING:VALUE,
# separated by semicolons.
readonly kStartUp="TAA:Enable:on;Motion Blur:Enable:on"
write_settings() {
  awk -v changes="$1" '
    BEGIN { n = split(changes, list, ";"); for (i = 1; i <= n; ++i) { split(list[i], f, ":"); want[f[1] ":" f[2]] = f[3] } }
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^ *\+ / { group = line; sub(/^ *\+ /, "", group); sub(/ \.\.\.$/, "", group) }
    line !~ /^ *\+ / {
      name = line; sub(/^ */, "", name); sub(/:  .*$/, "", name)
      key = group ":" name
      if (key in want) { sub(/:  [^\r]*/, ":  " want[key]); done[key] = 1 }
    }
    { print }
    END { for (k in want) if (!(k in done)) exit 1 }' tree.txt > settings.txt || e2e_fail "not all of $1 in the tree"
}
write_settings "$kStartUp;FXAA:Enable:on;FXAA:Debug:on"

e2e_start_captured "$program"

e2e_wait_for_present $kStartPresent
e2e_find_window

# Loads the file and captures a present that ran with it.
load_and_capture() {
  local name=$1
  e2e_load_and_capture settings.txt "checked-$name.png"
  echo "settings read in present $applied at the latest; checked-$name.png is present $applied"
}

e2e_go_to tree.txt "Load Settings"
load_and_capture debug
write_settings "$kStartUp;FXAA:Enable:on"
load_and_capture fxaa
fxaa_present=$applied
e2e_stop || e2e_fail "the stopped program left processes"

faults=$(e2e_fault_count)
[[ "$faults" == 0 ]] || e2e_fail "$faults fault lines on the standard error"
"$debug_check" checked-debug.png || e2e_fail "the debug view shows no FXAA debug colours"
"$frame_check" "$assets" checked-fxaa.png "$fxaa_present" ||
  e2e_fail "present $fxaa_present with FXAA does not show the scene and the sky"
echo "PASS"
