#!/usr/bin/env bash
# Step "cli-folder" of scripts/test-win32: quillane-cli.exe patches an image
# in a folder whose name lies outside the ANSI code page, with a backup and
# without.
#   tests/win32/cli_folder_steps.sh BUILD WORK
# BUILD is the build folder whose programs run under Wine, WORK the folder
# of the test image original.smc and expected.smc, what patching it with all
# fixes gives (scripts/test-win32 makes both); Wine, its server and the X
# display run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- quillane-cli.exe in a folder with a non-ASCII name"
folder="Квиллейн 鳥の詩"
rm -rf "$work/cli"
mkdir -p "$work/cli/$folder"
cp "$work/original.smc" "$work/cli/$folder/ff6.smc"
(cd "$work/cli" && "$WINE" "$build/quillane-cli.exe" --all --backup "$folder/ff6.smc") >"$tmp/out" ||
  fail "quillane-cli.exe failed: $(cat "$tmp/out")"
[[ "$(tr -d '\r' <"$tmp/out")" == "$folder/ff6.smc patched succesfully" ]] ||
  fail "quillane-cli.exe said: $(cat "$tmp/out")"
cmp "$work/cli/$folder/ff6.smc" "$work/expected.smc" || fail "the image is not the expected one"
cmp "$work/cli/$folder/ff6.smc.BAK" "$work/original.smc" || fail "the backup is not the original"
cp "$work/original.smc" "$work/cli/$folder/second.smc"
(cd "$work/cli" && "$WINE" "$build/quillane-cli.exe" --all --no-backup "$folder/second.smc") >"$tmp/out" ||
  fail "quillane-cli.exe --no-backup failed: $(cat "$tmp/out")"
cmp "$work/cli/$folder/second.smc" "$work/expected.smc" || fail "second.smc is not the expected image"
[[ ! -e "$work/cli/$folder/second.smc.BAK" ]] || fail "a backup was made with --no-backup"
echo "quillane-cli.exe patched $folder/ff6.smc with a backup and $folder/second.smc without"
