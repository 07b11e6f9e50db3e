#!/usr/bin/env bash
# Step "keyboard" of scripts/test-win32: the real Quillane.exe, driven from
# the keyboard. The window appears where designed; "Patch!", Yes, OK patches
# ff6.smc in its working folder with all fixes and leaves ff6.smc.BAK; a
# second run keeps that clean backup; About; an image picked with
# "Find ROM..." patched without a backup.
#   tests/win32/keyboard_steps.sh BUILD WORK
# BUILD is the build folder whose programs run under Wine, WORK the folder
# of the test image original.smc and expected.smc, what patching it with all
# fixes gives (scripts/test-win32 makes both); Wine, its server and the X
# display run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- Quillane.exe, driven from the keyboard"
mkdir -p "$work/gui"
cp "$work/original.smc" "$work/gui/ff6.smc"
rm -f "$work/gui/ff6.smc.BAK" "$work/gui/second.smc"
start_quillane "$work/gui"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "$X,$Y ${WIDTH}x$HEIGHT" == "445,182 286x464" ]] ||
  fail "window at $X,$Y ${WIDTH}x$HEIGHT, designed at 445,182 286x464"
sleep 1 # let it paint before the picture
in_vm || import -window "$window" "$work/quillane-windows.png"

# The focus starts on "All available fixes"; three tabs reach "Patch!".
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Tab Tab Tab space
answer_and_close y

cmp "$work/gui/ff6.smc" "$work/expected.smc" || fail "ff6.smc is not the expected image"
cmp "$work/gui/ff6.smc.BAK" "$work/original.smc" || fail "ff6.smc.BAK is not the original"
left="$(cd "$work/gui" && echo *)"
[[ "$left" == "ff6.smc ff6.smc.BAK" ]] || fail "unexpected files left: $left"

# "Patch!" again, Yes again: the image is patched already, so the backup,
# which holds the clean image, is kept and the result is the same.
xdotool windowfocus --sync "$window"
xdotool key space
answer_and_close y
cmp "$work/gui/ff6.smc" "$work/expected.smc" || fail "a second run changed the result"
cmp "$work/gui/ff6.smc.BAK" "$work/original.smc" || fail "a second backup replaced the clean one"

# About, one tab further on, is the system's box captioned "Quillane".
xdotool windowfocus --sync "$window"
xdotool key Tab space
wait_for_window '^Quillane$' 30 >/dev/null
xdotool key Return
wait_until_gone '^Quillane$'

# "Find ROM..." (two tabs back) picks another image, which the next run
# patches, answered No: no backup.
cp "$work/original.smc" "$work/gui/second.smc"
xdotool windowfocus --sync "$window"
xdotool key --delay 100 shift+Tab shift+Tab space
wait_for_window '^Open$' 30 >/dev/null
xdotool type --delay 50 second.smc
xdotool key Return
wait_until_gone '^Open$'
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Tab space
answer_and_close n
cmp "$work/gui/second.smc" "$work/expected.smc" || fail "second.smc is not the expected image"
[[ ! -e "$work/gui/second.smc.BAK" ]] || fail "a backup was made after No"

close_quillane
echo "Quillane.exe patched ff6.smc and left its backup"
