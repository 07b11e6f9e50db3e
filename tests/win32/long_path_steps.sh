#!/usr/bin/env bash
# Step "long-path" of scripts/test-win32: an image whose whole path is 300
# characters long, past the 260 of a plain Windows path, patched with its
# backup beside it
#   1. by quillane-cli.exe, given the whole path
#   2. by Quillane.exe, the path typed into its box
# (quillane_window_tests drops such a file onto the window. Wine's own
# open-file dialog fails on a path this long, so "Find ROM..." is not
# driven to one here.)
#   tests/win32/long_path_steps.sh BUILD WORK
# BUILD is the build folder whose programs run under Wine, WORK the folder
# of the test image original.smc and expected.smc, what patching it with all
# fixes gives (scripts/test-win32 makes both); Wine, its server and the X
# display run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

# The Windows path of a Unix path inside $long: winepath gives at most 260
# characters, so it is asked only for $long itself.
windows_path() {
  local inside="${1#"$long"}"
  echo "$("$WINE" winepath -w "$long" 2>/dev/null | tr -d '\r')${inside//\//\\}"
}

# Makes, under the folder $1, folders whose Windows path together with
# "\ff6.smc" is $2 characters long, and prints the last one's Unix path.
make_long_folder() {
  local folder="$1" windows part
  windows="$(windows_path "$folder")"
  part="$(printf 'd%.0s' $(seq 60))"
  while ((${#windows} + 1 + ${#part} + 1 + 8 < $2)); do
    folder="$folder/$part"
    windows="$windows\\$part"
  done
  part="$(printf 'e%.0s' $(seq $(($2 - ${#windows} - 1 - 8))))"
  mkdir -p "$folder/$part"
  echo "$folder/$part"
}

# The names in folder $1, on one line.
names_in() {
  # shellcheck disable=SC2012 # the names are the step's own
  ls -A "$1" | tr '\n' ' '
}

long="$work/long"
rm -rf "$long"
mkdir -p "$long"
folder="$(make_long_folder "$long" 300)"
image="$(windows_path "$folder")\\ff6.smc"
((${#image} == 300)) || fail "the long path is ${#image} characters long, not 300"

echo "-- quillane-cli.exe on an image whose path is 300 characters long"
cp "$work/original.smc" "$folder/ff6.smc"
# Standard error holds the note that the image is not one the patches are made for.
(cd "$long" && "$WINE" "$build/quillane-cli.exe" --all --backup "$image") >"$tmp/out" 2>"$tmp/err" ||
  fail "quillane-cli.exe failed on the long path: $(cat "$tmp/out" "$tmp/err")"
[[ "$(tr -d '\r' <"$tmp/out")" == "$image patched succesfully" ]] ||
  fail "quillane-cli.exe said: $(cat "$tmp/out")"
cmp "$folder/ff6.smc" "$work/expected.smc" || fail "the long-path image is not the expected one"
cmp "$folder/ff6.smc.BAK" "$work/original.smc" || fail "the long-path backup is not the original"
[[ "$(names_in "$folder")" == "ff6.smc ff6.smc.BAK " ]] || fail "left beside it: $(names_in "$folder")"

echo "-- Quillane.exe: a path of 300 characters typed into the box, Patch!, Yes"
cp "$work/original.smc" "$folder/ff6.smc"
rm "$folder/ff6.smc.BAK"
start_quillane "$long"
xdotool windowfocus --sync "$window"
# One tab from "All available fixes" reaches the box, whose text it selects.
xdotool key Tab
xdotool type --delay 5 "$image"
xdotool key --delay 100 Tab Tab space
answer_and_close y
cmp "$folder/ff6.smc" "$work/expected.smc" || fail "the typed long path's image is not the expected one"
cmp "$folder/ff6.smc.BAK" "$work/original.smc" || fail "the typed long path's backup is not the original"
[[ "$(names_in "$folder")" == "ff6.smc ff6.smc.BAK " ]] || fail "left beside it: $(names_in "$folder")"

close_quillane
rm -rf "$long"
echo "A path of 300 characters patched from the command line and from the window"
