#!/usr/bin/env bash
# Step "window" of scripts/test-win32: Quillane.exe driven as a person
# would, and its captions in a Wine prefix without Wine's fonts.
#   1. "Find ROM...", into the folder sub, Cancel: "Patch!" (No, OK) then
#      patches ff6.smc of the folder the program started in, not sub's
#   2. a read-only ff6.smc, "Patch!": the error box names the file it could
#      not open, with no question first (the run opens the image before it
#      asks), the file stays as it was, and the window patches it once it
#      may be written
#   3. every caption fits its control where "MS Sans Serif" is missing
#   tests/win32/window_steps.sh BUILD WORK
# BUILD is the build folder whose programs run under Wine, WORK the folder
# of the test image original.smc and expected.smc, what patching it with all
# fixes gives (scripts/test-win32 makes both); Wine, its server and the X
# display run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- Quillane.exe: Find ROM..., a folder down, Cancel, Patch!"
steps="$work/steps"
mkdir -p "$steps/sub"
cp "$work/original.smc" "$steps/ff6.smc"
cp "$work/original.smc" "$steps/sub/ff6.smc"
# The dialog may open in the folder it was used in last; the whole path of
# sub takes it there from anywhere.
sub="$("$WINE" winepath -w "$steps/sub" 2>/dev/null | tr -d '\r')"
start_quillane "$steps"
xdotool windowfocus --sync "$window"
# The focus starts on "All available fixes"; two tabs reach "Find ROM...".
xdotool key --delay 100 Tab Tab space
wait_for_window '^Open$' 30 >/dev/null
# A folder's path and Enter open that folder in the dialog.
xdotool type --delay 50 "$sub"
xdotool key Return
sleep 1
# Cancel; a first Escape may only close the list of names the box offers.
for _ in 1 2 3; do
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || break
  xdotool key Escape
  sleep 1
done
wait_until_gone '^Open$'
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Tab space
answer_and_close n
cmp "$steps/sub/ff6.smc" "$work/original.smc" || fail "sub/ff6.smc was patched"
cmp "$steps/ff6.smc" "$work/expected.smc" || fail "ff6.smc of the start folder is not the expected image"
close_quillane
echo "The relative path named the start folder's file after the dialog was cancelled elsewhere"

echo "-- Quillane.exe: a read-only image, Patch!: the error, then the window goes on"
locked="$tmp/read-only"
mkdir -p "$locked"
cp "$work/original.smc" "$locked/ff6.smc"
chmod a-w "$locked/ff6.smc"
# Root writes whatever the mode says; the immutable flag holds root back too
# (step_end clears it should the step fail).
if ((EUID == 0)); then chattr +i "$locked/ff6.smc"; fi
# Wine's trace of its message boxes tells the text the box shows.
WINEDEBUG=trace+msgbox start_quillane "$locked" "$tmp/boxes"
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Tab Tab Tab space
wait_for_window '^Error$' 120 >/dev/null
grep -q 'MSGBOX_OnInit L"Patch unsuccessful: Cannot open file ff6.smc: [^"][^"]*"$' "$tmp/boxes" ||
  fail "the error box for a read-only image said: $(grep -a MSGBOX_OnInit "$tmp/boxes" | tail -n1)"
xdotool key Return
wait_until_gone '^Error$'
cmp "$locked/ff6.smc" "$work/original.smc" || fail "the read-only image was changed"
if ((EUID == 0)); then chattr -i "$locked/ff6.smc"; fi
chmod u+w "$locked/ff6.smc"
xdotool windowfocus --sync "$window"
xdotool key space # the focus is back on "Patch!"
answer_and_close n
cmp "$locked/ff6.smc" "$work/expected.smc" || fail "the image was not patched after the error"
xdotool windowfocus --sync "$window"
xdotool key alt+F4
for _ in $(seq $((100 * patience))); do
  kill -0 "$gui_pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$gui_pid" 2>/dev/null && fail "Quillane.exe did not end when its window closed"
wait "$gui_pid" || fail "Quillane.exe ended with status $? after the error"
gui_pid=""
echo "The error was shown and the window patched the image afterwards"

echo "-- The captions without Wine's fonts"
# A copy of the prefix, made once, with Wine's fonts taken out again: the
# system then stands another face in for "MS Sans Serif".
fontless="$build/wine-fontless"
if [[ ! -f "$fontless/.quillane-fontless" ]]; then
  rm -rf "$fontless"
  cp -a "$WINEPREFIX" "$fontless"
  for font in /usr/share/wine/fonts/*; do
    rm -f "$fontless/drive_c/windows/Fonts/$(basename "$font")"
  done
  touch "$fontless/.quillane-fontless"
fi
(cd "$build/tests" &&
  WINEPREFIX="$fontless" "$WINE" ./quillane_window_tests.exe --gtest_filter='*CaptionFits*') \
  >"$tmp/fontless" 2>&1 || true
WINEPREFIX="$fontless" "$WINESERVER" -k 2>/dev/null || true
grep "font:" "$tmp/fontless" || true
grep -q '\[  PASSED  \] 1 test' "$tmp/fontless" ||
  fail "captions without Wine's fonts: $(cat "$tmp/fontless")"
