#!/usr/bin/env bash
# The backup's new name on the Linux disk before "patched succesfully":
# quillane-cli.exe --all --backup under strace, the process and the Wine
# server both traced (the server does the rename, the process the flush).
# The folder's fsync must follow the rename of the copy to ff6.smc.BAK, and
# the message must follow both. Called by scripts/test-win32 once Wine runs
# (scripts/wine-env sets WINE and WINESERVER):
#   tests/win32/durability_steps.sh BUILD
set -euo pipefail

build="$1"
work="$build/wine-tests/durability"

# shellcheck source=scripts/lib/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/steps.sh"

command -v strace >/dev/null || fail "strace is missing"
rm -rf "$work"
mkdir -p "$work/folder"
"$WINE" "$build/tools/make_image.exe" "$work/folder/ff6.smc" </dev/null >/dev/null 2>&1 ||
  fail "make_image.exe failed"
folder="$(cd "$work/folder" && pwd -P)"

# The Wine server of this prefix, among those other prefixes may have running:
# it works in a folder Wine names after the prefix's device and inode.
server_folder="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
server=""
for pid in $(pgrep -x 'wineserver(32|64)?' || true); do
  if [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$server_folder" ]]; then server="$pid"; fi
done
[[ -n "$server" ]] || fail "no Wine server of $WINEPREFIX to trace"
strace -f -tt -y -e trace=rename,renameat,renameat2 -p "$server" -o "$work/server.log" 2>/dev/null &
tracer=$!
sleep 1 # strace attached
(cd "$folder" && strace -f -tt -y -e trace=fsync,fdatasync,write -o "$work/process.log" \
  "$WINE" "$build/quillane-cli.exe" --all --backup ff6.smc) >"$work/out" 2>&1 </dev/null ||
  { kill "$tracer"; fail "quillane-cli.exe failed: $(cat "$work/out")"; }
sleep 0.5
kill "$tracer" 2>/dev/null || true
wait "$tracer" 2>/dev/null || true

# The time of day (HH:MM:SS.micro) of the first line that matches, as a number.
first_time() { # LOG PATTERN
  grep -E "$2" "$1" | head -1 | awk '{print $2}' | awk -F: '{printf "%.6f\n", $1*3600+$2*60+$3}'
}
renamed="$(first_time "$work/server.log" "rename.*ff6\\.smc\\.BAK\\.tmp-[^\"]*\".*ff6\\.smc\\.BAK\"")"
[[ -n "$renamed" ]] || fail "no rename to ff6.smc.BAK in the server's trace: $(cat "$work/server.log")"
flushed="$(first_time "$work/process.log" "fsync\\([0-9]+<$folder>\\)")"
[[ -n "$flushed" ]] || fail "the folder was never flushed: $(grep fsync "$work/process.log")"
told="$(first_time "$work/process.log" "write\\(.*patched succesfully")"
[[ -n "$told" ]] || fail "no success message in the trace: $(cat "$work/out")"
awk -v r="$renamed" -v f="$flushed" -v t="$told" 'BEGIN { exit !(r < f && f < t) }' ||
  fail "out of order: renamed at $renamed, folder flushed at $flushed, told at $told"
echo "The backup was renamed, its folder flushed, and only then was success shown"
